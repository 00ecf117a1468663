/*
 * Runs calls on the thread that owns m_context. Invoke waits for the call and hands its exception
 * back to the caller, while Post queues it and returns.
 */
#include "QtDispatcher.h"

#include <QThread>

#include <exception>

namespace gs::app {

QtDispatcher::QtDispatcher() = default;

void QtDispatcher::Invoke(const std::function<void()>& call) {
    // A blocking queued call to one's own thread would wait for itself forever, so here the call
    // runs directly.
    if (QThread::currentThread() == m_context.thread()) {
        call();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        &m_context,
        [&call, &failure] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

void QtDispatcher::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(
        &m_context,
        [call = std::move(call)] {
            try {
                call();
            } catch (...) {
                // A posted call has nobody to report to; the event loop must go on.
            }
        },
        Qt::QueuedConnection);
}

}  // namespace gs::app
