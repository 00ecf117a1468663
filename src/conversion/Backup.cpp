#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "Preparation.h"
#include "database/Statement.h"

namespace gs {

std::string BackupPathFor(const std::string& databasePath) {
    const std::filesystem::path directory = std::filesystem::path(databasePath).parent_path();
    return (directory / kBackupFileName).string();
}

namespace {

bool IsLockResult(int rc) {
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Copies everything in one step. The backup API reports another program's
// lock without always asking the busy handler, so the wait is repeated here,
// bounded and cancellable as `wait` says; time the source's own handler
// already spent waiting counts against the same limit.
int CopyAll(sqlite3_backup* backup, const LockWait& wait, bool& locked) {
    using Clock = std::chrono::steady_clock;
    bool waiting = false;
    Clock::time_point began{};
    for (int tries = 0;; ++tries) {
        const auto before = Clock::now();
        const int rc = sqlite3_backup_step(backup, -1);
        if (!IsLockResult(rc)) return rc;
        if (!waiting) {
            waiting = true;
            began = before;
        }
        const bool stop = wait.stopRequested && wait.stopRequested();
        if (stop || Clock::now() - began >= wait.limit) {
            locked = true;
            return rc;
        }
        // A busy handler that was asked gives up only at the limit or on a
        // stop, both handled above: the wait begins here, unannounced so far.
        if (tries == 0 && wait.onWaiting) wait.onWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(tries < 20 ? 1 : 5));
    }
}

}  // namespace

bool MakeBackup(sqlite3* source, const std::string& backupPath, std::string& error,
                const LockWait& wait, bool* locked) {
    namespace fs = std::filesystem;
    bool lockedOut = false;
    if (locked != nullptr) *locked = false;
    if (source == nullptr) {
        error = "no open database to copy";
        return false;
    }
    // Copy into a scratch file first: a copy that fails half-way must not
    // replace a good backup from an earlier run.
    const std::string partial = backupPath + ".partial";
    std::error_code ec;
    fs::remove(partial, ec);

    bool copied = false;
    {
        db::UniqueConnection target =
            db::OpenConnection(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
        if (!target) {
            error = "cannot create " + partial + ": " + error;
        } else if (sqlite3_backup* backup =
                       sqlite3_backup_init(target.get(), "main", source, "main")) {
            const int step = CopyAll(backup, wait, lockedOut);
            sqlite3_backup_finish(backup);
            copied = step == SQLITE_DONE;
            if (!copied) error = lockedOut ? sqlite3_errstr(step) : sqlite3_errmsg(target.get());
        } else {
            error = sqlite3_errmsg(target.get());
        }
    }
    if (copied) {
        fs::rename(partial, backupPath, ec);
        if (!ec) return true;
        error = "cannot replace " + backupPath + ": " + ec.message();
    }
    fs::remove(partial, ec);
    if (locked != nullptr) *locked = lockedOut;
    return false;
}

}  // namespace gs
