#include "Thread.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace gs::platform {

namespace {

// Best effort: a worker that cannot be lowered still runs, just at normal priority.
void LowerCurrentThreadPriority() {
#if defined(_WIN32)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(__linux__)
    // On Linux the nice value is per thread when addressed by its thread id.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) return;
    (void)setpriority(PRIO_PROCESS, tid, current + 1);
#endif
}

}  // namespace

TThread::TThread(bool createSuspended, Dispatcher& dispatcher) : m_dispatcher(dispatcher) {
    // Starting here would run Execute before the derived object exists.
    if (!createSuspended)
        throw std::invalid_argument("TThread must be created suspended and started with Resume");
}

TThread::~TThread() {
    Terminate();
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();  // freed from its own thread: the thread function returns right after
    else
        m_thread.join();
}

void TThread::Resume() {
    if (m_bStarted) return;
    m_bStarted = true;
    m_thread = std::thread([this] { Run(); });
}

void TThread::WaitFor() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void TThread::Synchronize(const std::function<void()>& call) {
    m_dispatcher.Invoke(call);
}

void TThread::Run() {
    if (!Terminated()) {
        if (m_priority == ThreadPriority::Lower) LowerCurrentThreadPriority();
        try {
            Execute();
        } catch (...) {
            // A thread body that throws ends the thread, never the process.
        }
    }
    try {
        m_dispatcher.Invoke([this] {
            if (OnTerminate) OnTerminate();
        });
    } catch (...) {
    }
    // Read everything still needed before Finished: from then on the owner may
    // destroy this object.
    const bool freeSelf = FreeOnTerminate;
    Dispatcher& dispatcher = m_dispatcher;
    m_bFinished.store(true);
    if (freeSelf) dispatcher.Post([this] { delete this; });
}

}  // namespace gs::platform
