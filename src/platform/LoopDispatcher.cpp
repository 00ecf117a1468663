/*
 * Other threads append closures to one mutex-guarded deque and signal m_queued; the main thread
 * pops them front first and runs each with the mutex released. Invoke wraps its call with a done
 * flag and an exception slot, both written under that mutex, and sleeps on m_ran until its own
 * flag is set. Invoke on the main thread skips the queue, so it can overtake calls already waiting
 * there.
 */
#include "LoopDispatcher.h"

#include <exception>

namespace gs::platform {

LoopDispatcher::LoopDispatcher() : m_mainThread(std::this_thread::get_id()) {}

LoopDispatcher::~LoopDispatcher() = default;

void LoopDispatcher::Invoke(const std::function<void()>& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    // The caller waits, so the hand-over state can live on its stack.
    struct HandOver {
        bool done = false;
        std::exception_ptr error;
    } handOver;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.emplace_back([this, &call, &handOver] {
        std::exception_ptr error;
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        handOver.error = error;
        handOver.done = true;
        // All waiting Invoke callers share m_ran, so each must wake and check its own flag.
        m_ran.notify_all();
    });
    m_queued.notify_one();
    m_ran.wait(lock, [&handOver] { return handOver.done; });
    if (handOver.error) std::rethrow_exception(handOver.error);
}

void LoopDispatcher::Post(std::function<void()> call) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_queue.push_back(std::move(call));
    }
    m_queued.notify_one();
}

bool LoopDispatcher::ProcessPending(std::chrono::milliseconds wait) {
    bool ranAny = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queued.wait_for(lock, wait, [this] { return !m_queue.empty(); });
    while (!m_queue.empty()) {
        std::function<void()> call = std::move(m_queue.front());
        m_queue.pop_front();
        // A running call may Post, and Invoke's wrapper locks m_mutex itself; holding it here
        // would deadlock.
        lock.unlock();
        ranAny = true;
        call();
        lock.lock();
    }
    return ranAny;
}

void LoopDispatcher::RunUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds pollInterval) {
    while (!done()) ProcessPending(pollInterval);
}

}  // namespace gs::platform
