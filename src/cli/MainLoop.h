#pragma once
// The command line's main thread as a loop: calls handed over by a worker wait
// in a queue until the thread that created the loop runs them (RunUntil or
// ProcessPending). Handing a call over never waits for it to run.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace gs::cli {

class MainLoop {
public:
    // The calling thread becomes the main thread.
    MainLoop();
    ~MainLoop();

    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Queues `call` for the main thread and returns at once (also on the
    // main thread itself).
    void Post(std::function<void()> call);

    // Main thread only. Waits up to `wait` for a call, then runs every queued
    // call (also those queued meanwhile); true when at least one ran. An
    // exception thrown by a posted call leaves here; the rest stay queued.
    bool ProcessPending(std::chrono::milliseconds wait);
    // Main thread only. Runs queued calls until `done` returns true; `done` is
    // checked after every batch and at least every `pollInterval`, so it may
    // also watch state that changes without a queued call.
    void RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds pollInterval = std::chrono::milliseconds(20));

    bool IsMainThread() const { return std::this_thread::get_id() == m_mainThread; }

private:
    const std::thread::id m_mainThread;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::function<void()>> m_queue;
};

}  // namespace gs::cli
