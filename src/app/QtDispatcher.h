#pragma once
// The Qt event loop as the engine's main thread.

#include <QObject>

#include "platform/Dispatcher.h"

namespace gs::app {

class QtDispatcher : public platform::Dispatcher {
public:
    // The constructing thread (the GUI thread) becomes the main thread.
    QtDispatcher();

    // From another thread: a blocking queued call, served by whatever event
    // loop the main thread runs (also a modal box's). An exception thrown by
    // `call` is thrown again in the caller, never into the event loop.
    void Invoke(const std::function<void()>& call) override;
    void Post(std::function<void()> call) override;

private:
    QObject m_context;  // lives in the main thread; receives the queued calls
};

}  // namespace gs::app
