#pragma once
// Putting the backup back over a converted database: only when the proof
// shows the database is still exactly the backup plus its one conversion (so
// nothing entered since is lost), or when forced, after keeping the current
// file under a name of its own. The replacement is one rename of a flushed
// copy, made while holding the database's lock.

#include <functional>
#include <string>
#include <vector>

#include "database/LockWait.h"

namespace gs::proof {

struct RestoreOptions {
    std::string path;        // the database (UTF-8)
    std::string backupPath;  // empty: the backup a conversion makes beside it
    bool force = false;      // restore even when the database changed since
    LockWait wait;
    // Called between chunks of the file copies; tests slow them down with it.
    std::function<void()> betweenChunks;
};

struct RestoreResult {
    enum class Outcome { Restored, Refused, Locked, Failed, NoBackup };
    Outcome outcome = Outcome::Failed;
    std::string message;               // one or two plain sentences
    std::vector<std::string> changes;  // what changed since the conversion, a sentence a table
    std::string keptAs;                // where a forced restore kept the current file
    std::string backupPath;
};

RestoreResult RestoreBackup(const RestoreOptions& options);

// "qel.s3db.before-restore-20261216-113000" beside `path`, for `when`
// (local time); a number is added when that name is taken.
std::string BeforeRestoreName(const std::string& path, std::time_t when);

}  // namespace gs::proof
