#pragma once
// The window's one kind of worker: engine work it must not wait for on its
// own thread (preparing a file, a conversion, a restore). Shaped so that
// waiting for it can never deadlock: the job never waits for the window (it
// reports by queued calls only), and the window waits for it only when it
// destroys it, from its event loop or its own destructor.

#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace gs::app {

class BackgroundJob {
public:
    // What the work may use from its own thread.
    class Channel {
    public:
        // The window asked the job to stop; engine waits should end at once.
        bool StopRequested() const { return m_stop.stop_requested(); }
        // The same, for an engine session that takes a stop token.
        std::stop_token StopToken() const { return m_stop.get_token(); }
        // Runs `call` on the receiver's thread later, unless the job is gone by then.
        void Post(std::function<void()> call);

    private:
        friend class BackgroundJob;
        Channel(QObject& receiver, std::shared_ptr<bool> discarded)
            : m_receiver(receiver), m_discarded(std::move(discarded)) {}
        QObject& m_receiver;
        std::shared_ptr<bool> m_discarded;  // read and written on the receiver's thread only
        std::stop_source m_stop;
    };

    using Work = std::function<void(Channel&)>;

    // Starts `work` on a new thread at once. When it has returned, `finished`
    // runs on `receiver`'s thread, from its event loop, unless the job was
    // destroyed first. `receiver` must outlive the job.
    BackgroundJob(QObject& receiver, Work work, std::function<void()> finished);
    // Asks the work to stop and waits for its thread. Safe from `finished`.
    ~BackgroundJob();

    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    void RequestStop() { m_channel.m_stop.request_stop(); }
    bool StopRequested() const { return m_channel.StopRequested(); }

private:
    std::shared_ptr<bool> m_discarded;
    Channel m_channel;
    std::thread m_thread;
};

}  // namespace gs::app
