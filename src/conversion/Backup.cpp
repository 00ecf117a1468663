#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "Preparation.h"
#include "database/Statement.h"
#include "platform/DateTime.h"
#include "platform/Utf8Path.h"

namespace gs {

namespace {

namespace fs = std::filesystem;

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// "20261216-072438": when the file was last written, in local time.
std::string TimeStamp(const fs::path& file) {
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(file, ec);
    const auto when = ec ? std::chrono::system_clock::now()
                         : std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                               fs::file_time_type::clock::to_sys(written));
    std::tm local{};
    if (!platform::LocalTime(std::chrono::system_clock::to_time_t(when), local)) return "00000000-000000";
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// A name beside `backup` that no file has: the stem, the time stamp, and a
// number when several backups were written within one second.
fs::path FreeEarlierName(const fs::path& backup) {
    const std::string stem = platform::Utf8FromPath(backup.stem());  // "qel_db_backup_.qel"
    const std::string stamp = TimeStamp(backup);
    const std::string extension = platform::Utf8FromPath(backup.extension());
    std::error_code ec;
    fs::path candidate = backup.parent_path() / platform::PathFromUtf8(stem + "." + stamp + extension);
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
        candidate = backup.parent_path() /
                    platform::PathFromUtf8(stem + "." + stamp + "-" + std::to_string(n) + extension);
    return candidate;
}

}  // namespace

std::string BackupPathFor(const std::string& databasePath) {
    const fs::path directory = platform::PathFromUtf8(databasePath).parent_path();
    return platform::Utf8FromPath(directory / kBackupFileName);
}

namespace {

bool IsLockResult(int rc) {
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Copies the file a few megabytes at a time, so a stop request is heard
// within moments even on a large file. The backup API reports another
// program's lock without always asking the busy handler, so the wait is
// repeated here, bounded and cancellable as `wait` says; time the source's
// own handler already spent waiting counts against the same limit.
int CopyAll(sqlite3_backup* backup, const LockWait& wait, bool& locked) {
    using Clock = std::chrono::steady_clock;
    constexpr int kPagesPerStep = 1024;
    bool waiting = false;
    Clock::time_point began{};
    for (int tries = 0;;) {
        const auto before = Clock::now();
        const int rc = sqlite3_backup_step(backup, kPagesPerStep);
        const bool stop = wait.stopRequested && wait.stopRequested();
        if (rc == SQLITE_OK) {
            if (stop) return SQLITE_INTERRUPT;
            continue;
        }
        if (!IsLockResult(rc)) return rc;
        if (!waiting) {
            waiting = true;
            began = before;
        }
        const bool pastDeadline = wait.deadline && Clock::now() >= *wait.deadline;
        if (stop || pastDeadline || Clock::now() - began >= wait.limit) {
            locked = true;
            return rc;
        }
        // A busy handler that was asked gives up only at the limit or on a
        // stop, both handled above: the wait begins here, unannounced so far.
        if (tries == 0 && wait.onWaiting) wait.onWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(tries < 20 ? 1 : 5));
        ++tries;
    }
}

}  // namespace

bool IsBackupName(const std::string& databasePath) {
    return SameNameIgnoringCase(platform::Utf8FromPath(platform::PathFromUtf8(databasePath).filename()),
                                kBackupFileName);
}

bool MakeBackup(sqlite3* source, const std::string& backupPath, std::string& error,
                const LockWait& wait, bool* locked, std::string* earlierName) {
    if (earlierName != nullptr) earlierName->clear();
    bool lockedOut = false;
    if (locked != nullptr) *locked = false;
    if (source == nullptr) {
        error = "no open database to copy";
        return false;
    }
    std::error_code ec;
    if (const char* file = sqlite3_db_filename(source, "main");
        file != nullptr &&
        fs::equivalent(platform::PathFromUtf8(file), platform::PathFromUtf8(backupPath), ec)) {
        error = "the database itself is " + backupPath;
        return false;
    }
    // Copy into a scratch file first: a copy that fails half-way must not
    // disturb a good backup from an earlier run.
    const std::string partial = backupPath + ".partial";
    const fs::path partialPath = platform::PathFromUtf8(partial);
    const fs::path backupFile = platform::PathFromUtf8(backupPath);
    fs::remove(partialPath, ec);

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
            if (step == SQLITE_INTERRUPT)
                error = "stopped";
            else if (!copied)
                error = lockedOut ? sqlite3_errstr(step) : db::ErrorText(target.get());
        } else {
            error = db::ErrorText(target.get());
        }
    }
    if (!copied) {
        fs::remove(partialPath, ec);
        if (locked != nullptr) *locked = lockedOut;
        return false;
    }

    // An earlier backup may be the only copy of another database in this
    // folder: it moves aside, never away. Renaming first also means the new
    // copy never has to replace a file, which Windows would refuse.
    fs::path earlier;
    const fs::file_status there = fs::symlink_status(backupFile, ec);
    if (fs::exists(there) && !fs::is_regular_file(there)) {
        error = "cannot replace " + backupPath + ": it is not a file";
        fs::remove(partialPath, ec);
        return false;
    }
    if (fs::exists(there)) {
        earlier = FreeEarlierName(backupFile);
        fs::rename(backupFile, earlier, ec);
        if (ec) {
            error = "cannot rename the earlier backup " + backupPath + ": " + ec.message();
            fs::remove(partialPath, ec);
            return false;
        }
    }
    fs::rename(partialPath, backupFile, ec);
    if (!ec) {
        if (earlierName != nullptr && !earlier.empty()) *earlierName = platform::Utf8FromPath(earlier);
        return true;
    }
    error = "cannot move the backup into place as " + backupPath + ": " + ec.message();
    fs::remove(partialPath, ec);
    if (!earlier.empty()) fs::rename(earlier, backupFile, ec);
    return false;
}

void WithdrawBackup(const std::string& backupPath, const std::string& earlierName) {
    std::error_code ec;
    const fs::path backupFile = platform::PathFromUtf8(backupPath);
    fs::remove(backupFile, ec);
    if (!earlierName.empty()) fs::rename(platform::PathFromUtf8(earlierName), backupFile, ec);
}

}  // namespace gs
