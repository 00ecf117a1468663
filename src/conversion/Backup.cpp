#include <filesystem>
#include <system_error>

#include "Preparation.h"
#include "database/Statement.h"
#include "platform/Utf8Path.h"

namespace gs {

std::string BackupPathFor(const std::string& databasePath) {
    const std::filesystem::path directory = platform::PathFromUtf8(databasePath).parent_path();
    return platform::Utf8FromPath(directory / kBackupFileName);
}

bool MakeBackup(sqlite3* source, const std::string& backupPath, std::string& error) {
    namespace fs = std::filesystem;
    if (source == nullptr) {
        error = "no open database to copy";
        return false;
    }
    // Copy into a scratch file first: a copy that fails half-way must not
    // replace a good backup from an earlier run.
    const std::string partial = backupPath + ".partial";
    std::error_code ec;
    fs::remove(platform::PathFromUtf8(partial), ec);

    bool copied = false;
    {
        db::UniqueConnection target =
            db::OpenConnection(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
        if (!target) {
            error = "cannot create " + partial + ": " + error;
        } else if (sqlite3_backup* backup =
                       sqlite3_backup_init(target.get(), "main", source, "main")) {
            const int step = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            copied = step == SQLITE_DONE;
            if (!copied) error = sqlite3_errmsg(target.get());
        } else {
            error = sqlite3_errmsg(target.get());
        }
    }
    if (copied) {
        fs::rename(platform::PathFromUtf8(partial), platform::PathFromUtf8(backupPath), ec);
        if (!ec) return true;
        error = "cannot replace " + backupPath + ": " + ec.message();
    }
    fs::remove(platform::PathFromUtf8(partial), ec);
    return false;
}

}  // namespace gs
