/*
 * Runs one conversion on its own thread: Start launches it, the observer passes the run's
 * callbacks on as signals, and the result is stored before finished() goes out.
 */
#include "ConversionRun.h"

#include <utility>

namespace gs::app {

// Turns the run's reports into signals; emitted on the worker's thread, they
// are queued to the window's.
class ConversionRun::Observer : public gs::SessionObserver {
public:
    explicit Observer(ConversionRun& run) : m_run(run) {}
    void Progress(const gs::ConversionProgress& p) override {
        emit m_run.progress(p.position, p.maximum, p.startTime, p.proving);
    }
    void StatusLine(const std::string& text) override {
        emit m_run.statusLine(QString::fromStdString(text));
    }
    void EngineError(const std::string& text) override {
        emit m_run.engineError(QString::fromStdString(text));
    }
    void WaitingForLock() override { emit m_run.waitingForLock(); }

private:
    ConversionRun& m_run;
};

ConversionRun::ConversionRun(gs::ConversionRequest request) : m_request(std::move(request)) {}

ConversionRun::~ConversionRun() {
    // Asked first, as the join alone would wait for the whole conversion. A run never started has
    // no thread to join.
    m_stop.request_stop();
    if (m_thread.joinable()) m_thread.join();
}

void ConversionRun::Start() {
    m_thread = std::jthread([this] {
        Observer observer(*this);
        // Must precede finished(): the window reads the result without a lock once that signal
        // arrives.
        m_result = gs::RunConversion(m_request, observer, m_stop.get_token());
        emit finished();
    });
}

}  // namespace gs::app
