#pragma once
// What the window learns about a chosen file, worked out off the window's
// thread, and the waits for another program's lock that this may meet.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conversion/PreFlight.h"
#include "conversion/Preparation.h"

namespace gs::app {

// Who may end a wait for another program's lock, and who hears that one began
// (called on the waiting thread).
struct LockWaitHooks {
    std::function<bool()> stopRequested;
    std::function<void()> onWaiting;
};

struct FileReport {
    gs::PreparedDatabase prepared;
    // Engine messages met on the way, in order (each is one box).
    std::vector<std::string> engineMessages;
    // A readable SQLite file none of whose converted tables exists: no client database.
    bool notClientDatabase = false;
    // For a file that exists but cannot be read: one plain sentence of what was found.
    std::string unreadableReason;
    // Set for a file that is no SQLite database, or an empty one; nothing was opened.
    std::string foundInstead;
    bool wrongPassword = false;  // also the SQLite engine's own view of such a file
    // Why the database's folder may not be written, for a file that could be
    // converted otherwise; "" when it may.
    std::string folderProblem;
    // Another program held the file until the wait gave up; nothing was read.
    bool locked = false;
    // The preparation ended because the window asked it to.
    bool stopped = false;
};

// The whole preparation of `path` for the window.
FileReport PrepareFile(const std::string& path, const LockWaitHooks& hooks,
                       const gs::PreFlightSystem& system = {});

LockWait ToLockWait(const LockWaitHooks& hooks);

// Lets go of a database object. Closing one writes to the file, and the last
// owner must not wait for another program's lock to do so (the window would
// freeze): the write is then skipped.
void ReleaseWithoutWaiting(std::shared_ptr<CQelDatabase_SQLite>& database);

// Sets the connection's lock wait for whatever runs on it next (backup,
// conversion); empty hooks put back the plain bounded wait.
void SetLockWaitHooks(CQelDatabase_SQLite& database, const LockWaitHooks& hooks);

}  // namespace gs::app
