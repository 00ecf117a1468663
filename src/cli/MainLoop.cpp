/*
 * Passes calls from any thread to the main thread through a queue guarded by one mutex; Post adds
 * at the back and ProcessPending runs from the front.
 */
#include "MainLoop.h"

namespace gs::cli {

MainLoop::MainLoop() : m_mainThread(std::this_thread::get_id()) {}

MainLoop::~MainLoop() = default;

void MainLoop::Post(std::function<void()> call) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_queue.push_back(std::move(call));
    }
    m_queued.notify_one();
}

bool MainLoop::ProcessPending(std::chrono::milliseconds wait) {
    bool ranAny = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queued.wait_for(lock, wait, [this] { return !m_queue.empty(); });
    while (!m_queue.empty()) {
        std::function<void()> call = std::move(m_queue.front());
        m_queue.pop_front();
        // The lock is released while the call runs, because a call that itself used Post would
        // otherwise deadlock.
        lock.unlock();
        ranAny = true;
        call();
        lock.lock();
    }
    return ranAny;
}

void MainLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds pollInterval) {
    while (!done()) ProcessPending(pollInterval);
}

}  // namespace gs::cli
