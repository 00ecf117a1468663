/*
 * Tells the user on the error stream that a command is waiting for a lock. The callback built by
 * Wait prints at once on the creating thread; on another thread it only raises a shared counter,
 * which Flush later turns into printed lines.
 */
#include "LockNotices.h"

#include <cmath>
#include <sstream>

namespace gs::cli {

std::string WaitingText(std::chrono::milliseconds limit) {
    std::ostringstream seconds;
    // Whole seconds print without a fraction: 30000 gives "30", 1500 gives "1.5".
    if (limit.count() % 1000 == 0)
        seconds << limit.count() / 1000;
    else
        seconds << static_cast<double>(limit.count()) / 1000.0;
    return "The database is in use by another program; waiting up to " + seconds.str() + " s...";
}

std::chrono::milliseconds WaitFromSeconds(double seconds) {
    // Written as a negation so that NaN also ends up as no wait.
    if (!(seconds > 0.0)) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

LockNotices::LockNotices(std::ostream& err, std::chrono::milliseconds limit)
    : m_err(err), m_limit(limit), m_printer(std::this_thread::get_id()) {}

LockWait LockNotices::Wait(std::function<bool()> stopRequested) const {
    return {m_limit, std::move(stopRequested), [this] {
                if (std::this_thread::get_id() == m_printer)
                    Announce();
                else
                    ++*m_pending;  // the streams belong to the printing thread
            }};
}

void LockNotices::Flush(const std::function<void()>& beforePrint) {
    // Takes the count and resets it in one step, so a notice added during printing stays for the
    // next Flush.
    for (int n = m_pending->exchange(0); n > 0; --n) {
        if (beforePrint) beforePrint();
        Announce();
    }
}

void LockNotices::Announce() const {
    m_err << WaitingText(m_limit) << std::endl;
}

}  // namespace gs::cli
