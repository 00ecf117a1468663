#pragma once
// A worker thread in the manner the engine needs: created suspended, started
// once, asked to stop through a flag it polls, talking to the main thread only
// through Synchronize, and announcing its end with OnTerminate on the main thread.

#include <atomic>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "Dispatcher.h"

namespace gs::platform {

// The base of the few exceptions the engine throws on purpose.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

enum class ThreadPriority { Normal, Lower };

class TThread {
public:
    // `dispatcher` is the main thread; it must outlive the thread.
    // `createSuspended` must be true: a thread started by this constructor would
    // run Execute before the derived object is built. False throws
    // std::invalid_argument; start the thread with Resume.
    TThread(bool createSuspended, Dispatcher& dispatcher);
    // Waits for the thread if it is still running (Terminate is raised first).
    // Must not run while the thread waits in Synchronize for the destroying
    // thread; front ends free their worker from OnTerminate via FreeOnTerminate
    // or after WaitFor.
    virtual ~TThread();

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a suspended thread; does nothing on one already started.
    void Resume();
    // Raises the stop flag; the thread decides when to look at it.
    void Terminate() { m_bTerminated.store(true); }
    bool Terminated() const { return m_bTerminated.load(); }
    // Blocks until Execute and OnTerminate have run. Not from the main thread
    // while the worker may call Synchronize (use the dispatcher's own loop).
    void WaitFor();
    bool Finished() const { return m_bFinished.load(); }

    void SetPriority(ThreadPriority priority) { m_priority = priority; }
    // When set, the object deletes itself on the main thread after OnTerminate.
    // Set it before Resume, and keep no pointer to the object afterwards.
    bool FreeOnTerminate = false;
    // Runs on the main thread after Execute returned (or was skipped because
    // Terminate came first).
    std::function<void()> OnTerminate;

protected:
    virtual void Execute() = 0;
    // Runs `call` on the main thread and waits for it.
    void Synchronize(const std::function<void()>& call);
    Dispatcher& MainThread() { return m_dispatcher; }

private:
    void Run();

    Dispatcher& m_dispatcher;
    std::thread m_thread;
    std::atomic<bool> m_bTerminated{false};
    std::atomic<bool> m_bFinished{false};
    bool m_bStarted = false;
    ThreadPriority m_priority = ThreadPriority::Normal;
};

}  // namespace gs::platform
