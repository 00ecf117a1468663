#pragma once
// One restore of one file, whole: the database's lock, finding and checking
// its backup, the proof that nothing was entered since the conversion, the
// copy of the backup into the database file in place (one transaction of the
// database's own, so a crash leaves the converted or the restored file), and
// the check that the database then reads as the backup does. The front ends
// ask the person before it starts and show what it reports and its result.

#include <chrono>
#include <ctime>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "database/LockWait.h"

namespace gs {

struct RestoreRequest {
    std::string path;        // the database as the person named it (UTF-8); a link is followed
    std::string backupPath;  // empty: this database's backup, looked for beside it
    // Restore even though the database was changed since its conversion,
    // after keeping it as it is under a name of its own. Nothing else is overridden.
    bool force = false;
    // The most the run waits for another program's lock on the database, and
    // again on the backup.
    std::chrono::milliseconds lockWait = kDefaultLockWait;
    // Called at the run's named moments, for the tests: "locked", "checked",
    // "kept", "copy-step" (after each step of the copy but the last) and "copied".
    std::function<void(const char*)> atMoment;
};

// What a run says while it runs. Every call comes on the run's thread and
// must return at once: a front end queues what it shows.
class RestoreObserver {
public:
    virtual ~RestoreObserver();
    // One line of what the run is doing.
    virtual void StatusLine(const std::string& text) = 0;
    // A wait for another program's lock began.
    virtual void WaitingForLock() = 0;
};

struct RestoreResult {
    enum class Outcome {
        Restored,  // the database reads as the backup does, checked
        Changed,   // refused: the database was changed since its conversion (force would restore)
        Refused,   // refused whatever the flags: no conversion to undo, no sound backup of this
                   // database
        Missing,   // no such database or backup, or it is not a regular file
        Locked,    // another program held the database (or the backup) past the wait
        Aborted,   // a stop request ended it; `message` says whether the file is unchanged
        Failed,    // it could not be done; `message` says what became of the file
    };
    Outcome outcome = Outcome::Failed;
    std::string message;  // one or two plain sentences
    // Changed: what changed, a sentence a table. Refused: why each file
    // found beside the database is not its backup, a sentence each.
    std::vector<std::string> details;
    std::string backupPath;  // the backup used, or the one a refusal is about
    std::string keptAs;      // where a forced restore kept the database as it was
};

// Runs the whole restore on the calling thread. A stop request through
// `stop` is honoured in every wait and between the steps of the copy, which
// it rolls back. Never throws.
RestoreResult RunRestore(const RestoreRequest& request, RestoreObserver& observer,
                         std::stop_token stop);

// "qel.s3db.before-restore-20261216-113000" beside `path`, for `when`
// (local time); a number is added when that name is taken.
std::string BeforeRestoreName(const std::string& path, std::time_t when);

}  // namespace gs
