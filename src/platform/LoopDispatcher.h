#pragma once
// A main thread without a toolkit: calls handed over by other threads wait in a
// queue until the thread that created the dispatcher runs them from its own
// loop (RunUntil or ProcessPending). Used by the command line and the tests.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "Dispatcher.h"

namespace gs::platform {

class LoopDispatcher : public Dispatcher {
public:
    // The calling thread becomes the main thread.
    LoopDispatcher();
    ~LoopDispatcher() override;

    LoopDispatcher(const LoopDispatcher&) = delete;
    LoopDispatcher& operator=(const LoopDispatcher&) = delete;

    // Blocks until the main thread has run `call`; an exception thrown by it is
    // thrown again here. On the main thread it runs at once.
    void Invoke(const std::function<void()>& call) override;
    void Post(std::function<void()> call) override;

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
    std::condition_variable m_ran;
    std::deque<std::function<void()>> m_queue;
};

}  // namespace gs::platform
