#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Preparation.h"
#include "database/Statement.h"
#include "database/StreamingVfs.h"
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
    if (!platform::LocalTime(std::chrono::system_clock::to_time_t(when), local))
        return "00000000-000000";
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
    fs::path candidate =
        backup.parent_path() / platform::PathFromUtf8(stem + "." + stamp + extension);
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
        candidate = backup.parent_path() / platform::PathFromUtf8(stem + "." + stamp + "-" +
                                                                  std::to_string(n) + extension);
    return candidate;
}

}  // namespace

std::string BackupPathFor(const std::string& databasePath) {
    const fs::path directory = platform::PathFromUtf8(databasePath).parent_path();
    // One separator throughout: on Windows a path given with '/' would
    // otherwise be shown as "folder/sub\qel_db_backup_.qel.s3db".
    return platform::Utf8FromPath((directory / kBackupFileName).make_preferred());
}

namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The time stamp and number of an earlier backup's name as FreeEarlierName
// makes it ("qel_db_backup_.qel.20261216-072438-2.s3db"), or nullopt.
std::optional<std::pair<std::string, int>> EarlierBackupStamp(const std::string& name) {
    const std::string backup = kBackupFileName;
    const size_t dot = backup.rfind('.');
    const std::string stem = backup.substr(0, dot + 1), extension = backup.substr(dot);
    if (name.size() <= stem.size() + extension.size() ||
        !SameNameIgnoringCase(name.substr(0, stem.size()), stem) ||
        !SameNameIgnoringCase(name.substr(name.size() - extension.size()), extension))
        return std::nullopt;
    const std::string middle =
        name.substr(stem.size(), name.size() - stem.size() - extension.size());
    // "YYYYMMDD-HHMMSS", then "-N" when that name was taken.
    if (middle.size() < 15 || !AllDigits(middle.substr(0, 8)) || middle[8] != '-' ||
        !AllDigits(middle.substr(9, 6)))
        return std::nullopt;
    if (middle.size() == 15) return std::pair{middle, 1};
    if (middle[15] != '-' || !AllDigits(middle.substr(16)) || middle.size() > 20)
        return std::nullopt;
    return std::pair{middle.substr(0, 15), std::stoi(middle.substr(16))};
}

// The backup's own name in `folder` (empty: the current one), then the
// earlier backups renamed aside there, newest first; only names that exist.
void AddBackupsIn(const fs::path& folder, std::vector<std::string>& found) {
    std::error_code ec;
    const auto add = [&found](const fs::path& file) {
        std::error_code sameEc;
        for (const std::string& known : found)
            if (fs::equivalent(platform::PathFromUtf8(known), file, sameEc)) return;
        found.push_back(platform::Utf8FromPath(file));
    };
    if (fs::exists(fs::symlink_status(folder / kBackupFileName, ec))) add(folder / kBackupFileName);
    std::vector<std::pair<std::pair<std::string, int>, fs::path>> earlier;
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    for (fs::directory_iterator entry(listed, ec), end; !ec && entry != end; entry.increment(ec)) {
        const fs::path name = entry->path().filename();
        if (auto stamp = EarlierBackupStamp(platform::Utf8FromPath(name)))
            earlier.emplace_back(*stamp, folder / name);
    }
    std::sort(earlier.begin(), earlier.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [stamp, file] : earlier) add(file);
}

}  // namespace

std::vector<std::string> BackupCandidates(const std::string& databasePath) {
    std::vector<std::string> found;
    const fs::path given = platform::PathFromUtf8(databasePath);
    AddBackupsIn(given.parent_path(), found);
    // A database reached through a link: its backup may also lie beside the file itself.
    std::error_code ec;
    const fs::path target = fs::canonical(given, ec);
    const fs::path folder = given.has_parent_path() ? given.parent_path() : fs::path(".");
    if (!ec && !fs::equivalent(target.parent_path(), folder, ec))
        AddBackupsIn(target.parent_path(), found);
    return found;
}

namespace {

bool IsLockResult(int rc) {
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

}  // namespace

// A few pages a step, so a stop request is heard within moments even on a
// large file. The backup API reports another program's lock without always
// asking the busy handler, so the wait is repeated here, bounded and
// cancellable as `wait` says; time the source's own handler already spent
// waiting counts against the same limit.
int CopyPagesToEnd(sqlite3_backup* backup, const LockWait& wait, bool& locked,
                   const std::function<void()>& afterStep, int pagesPerStep) {
    using Clock = std::chrono::steady_clock;
    bool waiting = false;
    Clock::time_point began{};
    for (int tries = 0;;) {
        const auto before = Clock::now();
        const int rc = sqlite3_backup_step(backup, pagesPerStep);
        const bool stop = wait.stopRequested && wait.stopRequested();
        if (rc == SQLITE_OK) {
            if (stop) return SQLITE_INTERRUPT;
            if (afterStep) afterStep();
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

bool IsBackupName(const std::string& databasePath) {
    return SameNameIgnoringCase(
        platform::Utf8FromPath(platform::PathFromUtf8(databasePath).filename()), kBackupFileName);
}

bool CopyDatabaseToFile(sqlite3* source, const std::string& target, std::string& error,
                        const LockWait& wait, bool* locked) {
    bool lockedOut = false;
    if (locked != nullptr) *locked = false;
    std::error_code ec;
    const fs::path targetPath = platform::PathFromUtf8(target);
    fs::remove(targetPath, ec);
    bool copied = false;
    {
        db::UniqueConnection copy =
            db::OpenConnection(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
        // The copy is synced at its end. Begun before the copy, which wants no
        // other call on its destination while it runs.
        const db::WriteOutScope writeOut(copy.get());
        if (!copy) {
            error = "cannot create " + target + ": " + error;
        } else if (sqlite3_backup* backup =
                       sqlite3_backup_init(copy.get(), "main", source, "main")) {
            const int step = CopyPagesToEnd(backup, wait, lockedOut);
            sqlite3_backup_finish(backup);
            copied = step == SQLITE_DONE;
            if (step == SQLITE_INTERRUPT)
                error = "stopped";
            else if (!copied)
                error = lockedOut ? sqlite3_errstr(step) : db::ErrorText(copy.get());
            // A copy of a WAL file carries the WAL mark in its header, and
            // every program that merely reads it would leave -wal and -shm
            // files beside it: the copy is a file of the plain rollback kind.
            if (copied) {
                if (const db::Result plain = db::Exec(copy.get(), "PRAGMA journal_mode = DELETE;");
                    !plain) {
                    copied = false;
                    error = plain.message;
                }
            }
        } else {
            error = db::ErrorText(copy.get());
        }
    }
    if (copied) return true;
    fs::remove(targetPath, ec);
    if (locked != nullptr) *locked = lockedOut;
    return false;
}

bool MakeBackup(sqlite3* source, const std::string& backupPath, std::string& error,
                const LockWait& wait, bool* locked, std::string* earlierName) {
    if (earlierName != nullptr) earlierName->clear();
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
    if (!CopyDatabaseToFile(source, partial, error, wait, locked)) return false;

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
        if (earlierName != nullptr && !earlier.empty())
            *earlierName = platform::Utf8FromPath(earlier);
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
