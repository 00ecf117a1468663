#pragma once
// What would make a conversion fail, looked at before the backup and the
// conversion write anything: room beside the database for the backup and
// for the rollback journal, a write lock that can be taken, and a folder that
// may be written. Each problem is one plain sentence.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/LockWait.h"

namespace gs {

// How the pre-flight asks the system; tests replace parts of it.
struct PreFlightSystem {
    // Bytes free for this program in `folder`; nullopt with `error` set when
    // it cannot be told. Default: std::filesystem::space.
    std::function<std::optional<uintmax_t>(const std::string& folder, std::string& error)>
        freeSpace;
    // Empty when a new file can be made in `folder`; otherwise why not.
    // Default: asks the system (on Windows, makes and removes a probe file).
    std::function<std::string(const std::string& folder)> folderWritable;
};

struct PreFlightCheck {
    enum class Kind { BackupSpace, JournalSpace, Folder, Lock };
    Kind kind;
    bool ok = true;
    std::string sentence;  // what was found, or the problem when !ok
    // Could not be told (the free space of a share that does not say): it
    // stops nothing, and is never shown as passed.
    bool unknown = false;
};

struct PreFlightReport {
    uintmax_t fileBytes = 0;
    uintmax_t journalBytes = 0;  // about the rollback journal's size
    // What the converted tables may grow by: a set's loads take twice the
    // bytes in grams, so the exercise tables can nearly double.
    uintmax_t growthBytes = 0;
    bool journalFromPages = false;  // from the tables' pages; false: the file size
    std::optional<uintmax_t> freeBytes;
    std::vector<PreFlightCheck> checks;
    bool locked = false;  // the lock check gave up waiting for another program

    bool ok() const;
    // The first problem's sentence; empty when all is well.
    std::string FirstProblem() const;
};

struct PreFlightOptions {
    bool backup = true;  // a backup will be written beside the database
    LockWait wait;       // for the write lock, bounded like every other wait
    PreFlightSystem system;
    // Estimate the journal from the tables' pages even where the whole
    // file's size fits in the free space (tests; a closer figure).
    bool exactJournal = false;
};

// Looks at the database at `path` (UTF-8) without changing it; the lock is
// probed by taking and giving back the write lock.
PreFlightReport CheckBeforeConversion(const std::string& path, const PreFlightOptions& options);

// The folder check alone, for when a file is chosen: "" when the database's
// folder may be written, else the pre-flight's sentence saying it may not.
std::string FolderProblem(const std::string& path, const PreFlightSystem& system = {});

// The same checks for a conversion that already holds the write lock on
// `db`, the database at `path`: only whether the file may be written is asked
// of the connection.
PreFlightReport CheckUnderLock(sqlite3* db, const std::string& path,
                               const PreFlightOptions& options);

// "12.3 MB", "512 bytes": a size for a sentence.
std::string DescribeBytes(uintmax_t bytes);

}  // namespace gs
