#include "LockWait.h"

#include "EngineHooks.h"

#include <algorithm>
#include <thread>

#include "QelDatabase.h"

namespace gs::db {

bool LockWaiter::KeepWaiting(int count) {
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) {
        m_began = now;
        if (m_wait.onWaiting) m_wait.onWaiting();
    }
    const bool stop = m_wait.stopRequested && m_wait.stopRequested();
    const bool pastDeadline = m_wait.deadline && now >= *m_wait.deadline;
    if (stop || pastDeadline || now - m_began >= m_wait.limit) {
        ++m_giveUps;
        return false;
    }
    // Short sleeps at first, since most locks are held for moments; later ones
    // still notice a stop request well within a tenth of a second.
    const auto nap = std::chrono::milliseconds(count < 20 ? 1 : 5);
    auto left = m_wait.limit - std::chrono::duration_cast<std::chrono::milliseconds>(now - m_began);
    if (m_wait.deadline)
        left = std::min(
            left, std::chrono::duration_cast<std::chrono::milliseconds>(*m_wait.deadline - now));
    std::this_thread::sleep_for(std::min(nap, left));
    return true;
}

void InstallLockWaiter(sqlite3* db, LockWaiter* waiter) {
    if (db != nullptr) sqlite3_busy_handler(db, gs::db::BusyHandler, waiter);
}

}  // namespace gs::db
