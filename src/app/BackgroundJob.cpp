#include "BackgroundJob.h"

namespace gs::app {

void BackgroundJob::Channel::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(
        &m_receiver,
        [discarded = m_discarded, call = std::move(call)] {
            if (!*discarded) call();
        },
        Qt::QueuedConnection);
}

BackgroundJob::BackgroundJob(QObject& receiver, Work work, std::function<void()> finished)
    : m_discarded(std::make_shared<bool>(false)), m_channel(receiver, m_discarded) {
    m_thread = std::thread([this, work = std::move(work), finished = std::move(finished)] {
        try {
            work(m_channel);
        } catch (...) {
            // The work reports its own failures; the window still hears that it ended.
        }
        m_channel.Post(finished);
    });
}

BackgroundJob::~BackgroundJob() {
    *m_discarded = true;  // a result already queued is for a job nobody waits for any more
    RequestStop();
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace gs::app
