#pragma once
// What the command line says while it waits for another program's lock, and
// when it gives up.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "database/LockWait.h"

namespace gs::cli {

inline constexpr char kInUseText[] = "The database is in use by another program.";

// "The database is in use by another program; waiting up to 30 s..."
std::string WaitingText(std::chrono::milliseconds limit);

// Seconds from the command line's --wait: whole milliseconds, never negative.
std::chrono::milliseconds WaitFromSeconds(double seconds);

class LockNotices {
public:
    // The thread that makes the object is the one that prints.
    LockNotices(std::ostream& err, std::chrono::milliseconds limit);

    // The lock wait for the command's connections. A wait on this thread is
    // announced at once; one on another thread (the worker) at the next Flush.
    // The object must outlive every connection that uses the result.
    LockWait Wait(std::function<bool()> stopRequested) const;

    // Prints the announcements other threads left; `beforePrint` runs first
    // when there is one (to clear a progress line).
    void Flush(const std::function<void()>& beforePrint = {});

private:
    void Announce() const;

    std::ostream& m_err;
    std::chrono::milliseconds m_limit;
    std::thread::id m_printer;
    std::shared_ptr<std::atomic<int>> m_pending = std::make_shared<std::atomic<int>>(0);
};

}  // namespace gs::cli
