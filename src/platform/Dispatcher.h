#pragma once
// The main thread as the engine sees it. Each front end implements this:
// the window with a blocking queued call into Qt's event loop, the command
// line with its own loop, tests with whatever they need to check.

#include <functional>

namespace gs::platform {

class Dispatcher {
public:
    virtual ~Dispatcher() = default;

    // Runs `call` on the main thread and returns when it has run. Called from
    // the main thread itself, it runs `call` at once.
    virtual void Invoke(const std::function<void()>& call) = 0;

    // Queues `call` to run on the main thread later and returns at once.
    virtual void Post(std::function<void()> call) = 0;
};

}  // namespace gs::platform
