#pragma once
// An engine session on a worker thread, from the command line: this thread
// prints what the worker queues on the loop, and a Ctrl-C (or SIGTERM)
// becomes the worker's stop request. The worker never waits for this thread;
// it is joined here, after the loop.

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

#include "Convert.h"
#include "MainLoop.h"

namespace gs::cli {

// Runs `work` to its end and returns what it returned. `onStop` runs once,
// on this thread, when the console asks to stop; `stopSaid` tells whether it did.
template <class Result>
Result RunOnWorker(MainLoop& loop, ConsoleIo& io,
                   const std::function<Result(std::stop_token)>& work,
                   const std::function<void()>& onStop, bool& stopSaid) {
    Result result;
    bool ended = false;
    std::stop_source stop;
    std::jthread worker([&] {
        result = work(stop.get_token());
        loop.Post([&ended] { ended = true; });
    });
    stopSaid = false;
    loop.RunUntil(
        [&] {
            if (!stopSaid && io.stopRequested && io.stopRequested()) {
                stopSaid = true;
                stop.request_stop();
                if (onStop) onStop();
            }
            return ended;
        },
        // Ctrl-C is noticed within this time even while the worker reports nothing.
        std::chrono::milliseconds(20));
    worker.join();
    return result;
}

}  // namespace gs::cli
