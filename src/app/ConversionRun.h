#pragma once
// One conversion on a worker thread, owned by the window. What the run
// reports reaches the window as queued signals; the worker never waits for the
// window. The owner asks it to stop, and waits for the thread only in the
// destructor, which the window runs from its event loop or its own destructor,
// never from inside a call the worker is waiting on (it waits on none).

#include <QObject>
#include <QString>

#include <stop_token>
#include <thread>

#include "conversion/session/ConversionSession.h"

namespace gs::app {

class ConversionRun : public QObject {
    Q_OBJECT

public:
    explicit ConversionRun(gs::ConversionRequest request);
    // Stops the run if it still runs and waits for its rollback.
    ~ConversionRun() override;

    void Start();
    void RequestStop() { m_stop.request_stop(); }
    bool StopRequested() const { return m_stop.stop_requested(); }
    const gs::ConversionRequest& Request() const { return m_request; }
    // Complete once finished() has been delivered.
    const gs::ConversionResult& Result() const { return m_result; }

signals:
    // position of maximum rows; `proving`: the rows are the proof's.
    void progress(int position, int maximum, double startTime, bool proving);
    void statusLine(const QString& text);
    void engineError(const QString& text);
    void waitingForLock();
    void finished();

private:
    class Observer;

    gs::ConversionRequest m_request;
    gs::ConversionResult m_result;
    std::stop_source m_stop;
    std::jthread m_thread;  // last: joined before the rest goes
};

}  // namespace gs::app
