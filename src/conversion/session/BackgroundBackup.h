#pragma once
// The backup copied, the work that needs it done (the proof's digests) and
// its SHA-256 taken, on a thread of its own while the passes run. Safe
// because the conversion writes nothing to the database file before COMMIT
// (its changes stay in memory) and holds the write lock from before the copy
// begins: the copy reads through a connection of its own, which sees the
// file as committed, exactly what is being converted. The conversion's
// COMMIT needs this reader gone: Copied() first.

#include <atomic>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "database/LockWait.h"
#include "platform/OneShotEvent.h"

namespace gs {

struct BackgroundBackupResult {
    bool made = false;
    bool locked = false;      // not made: another program's lock held the copy off
    std::string error;        // not made: why
    std::string earlierName;  // the name an earlier backup was given, if any
};

class BackgroundBackup {
public:
    // Work on the finished backup, on the same thread, given the stop token.
    using Follow = std::function<void(const std::stop_token&)>;

    // Starts copying the database at `databasePath` to `backupPath`; once it
    // is made, `follow` (when given) runs, then, with `digest`, its SHA-256
    // is taken. `wait` bounds any lock wait; its onWaiting is not called (the
    // run's observer is not this thread's). A stop through `runStop` stops it all.
    BackgroundBackup(std::string databasePath, std::string backupPath, LockWait wait, Follow follow,
                     bool digest, const std::stop_token& runStop);
    ~BackgroundBackup();  // stops the work and waits for it
    BackgroundBackup(const BackgroundBackup&) = delete;
    BackgroundBackup& operator=(const BackgroundBackup&) = delete;

    // The copy has ended without a backup; Copied() says why.
    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    // Waits for the copy to end; its reader is then closed.
    const BackgroundBackupResult& Copied();
    // Waits for the copy and `follow` to end (nothing follows a failed copy).
    const BackgroundBackupResult& Followed();
    // Waits for the digest (nullopt when not asked for, unread or stopped).
    const std::optional<std::string>& Digest();
    // Stops what is left and waits for it.
    void Stop();

private:
    void Work(const std::stop_token& stop);

    const std::string m_databasePath;
    const std::string m_backupPath;
    LockWait m_wait;
    const Follow m_follow;
    const bool m_digest;
    BackgroundBackupResult m_result;  // the thread's until m_copied
    platform::OneShotEvent m_copied;
    platform::OneShotEvent m_followed;
    std::atomic<bool> m_failed{false};
    std::optional<std::string> m_sha256;                     // the thread's until joined
    std::jthread m_thread;                                   // started once the rest is in place
    std::stop_callback<std::function<void()>> m_runStopped;  // before the thread goes
};

}  // namespace gs
