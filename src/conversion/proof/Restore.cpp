#include "Restore.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "PassTables.h"
#include "Verification.h"
#include "conversion/LoadUnits.h"
#include "conversion/Preparation.h"
#include "database/Statement.h"
#include "platform/DateTime.h"
#include "platform/DurableFile.h"
#include "platform/Utf8Path.h"

namespace gs::proof {

namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(platform::PathFromUtf8(path), ec));
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(platform::PathFromUtf8(path), ec);
}

void Remove(const std::string& path) {
    std::error_code ec;
    fs::remove(platform::PathFromUtf8(path), ec);
}

std::string QueryText(sqlite3* db, const std::string& sql) {
    db::Statement select(db, sql);
    return select && select.step() == SQLITE_ROW ? select.columnText(0) : std::string();
}

int64_t RowCount(sqlite3* db, const std::string& table) {
    db::Statement count(db, "SELECT count(*) FROM " + QuoteName(table) + ";");
    return count && count.step() == SQLITE_ROW ? count.columnInt64(0) : 0;
}

// The proof of `db` (the database, read inside our lock) against the backup,
// in the unit the backup's settings give; both units when they give none we know.
ProofResult ProveAgainstBackup(sqlite3* db, sqlite3* backup) {
    std::string unitText;
    ReadLoadUnitSetting(backup, unitText, nullptr);
    const int32_t unit = DecideUnitCode(unitText);
    ProofOptions options;
    options.listLimit = 1000;
    if (unit != kUnitUnknown) return Prove({db, backup}, unit, options);
    ProofResult kilograms = Prove({db, backup}, kUnitKilograms, options);
    if (kilograms.ok()) return kilograms;
    ProofResult pounds = Prove({db, backup}, kUnitPounds, options);
    return pounds.ok() ? pounds : kilograms;
}

// One sentence a table: how many of its rows differ and how many it holds.
std::vector<std::string> Changes(const ProofResult& proof, sqlite3* db, sqlite3* backup) {
    std::map<std::string, std::pair<int64_t, bool>> byTable;  // rows named, anything else
    for (const Difference& d : proof.differences) {
        auto& [rows, other] = byTable[d.table];
        if (d.rowid)
            ++rows;
        else
            other = true;
    }
    std::vector<std::string> changes;
    for (const auto& [table, seen] : byTable) {
        if (table == "sqlite_master") {
            changes.push_back("The tables' design changed.");
            continue;
        }
        std::string sentence = table + ": ";
        if (seen.first > 0)
            sentence += std::to_string(seen.first) + (seen.first == 1 ? " row differs" : " rows differ");
        else
            sentence += "changed";
        sentence += " (" + std::to_string(RowCount(db, table)) + " rows now, " +
                    std::to_string(RowCount(backup, table)) + " in the backup).";
        changes.push_back(sentence);
    }
    if (static_cast<int64_t>(proof.differences.size()) < proof.differenceCount)
        changes.push_back("And more: " + std::to_string(proof.differenceCount) + " differences in all.");
    return changes;
}

RestoreResult Finish(RestoreResult result, RestoreResult::Outcome outcome, std::string message) {
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
}

}  // namespace

std::string BeforeRestoreName(const std::string& path, std::time_t when) {
    std::tm local{};
    char stamp[32] = "00000000-000000";
    if (platform::LocalTime(when, local)) {
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
    const std::string base = path + ".before-restore-" + stamp;
    std::string name = base;
    for (int n = 2; Exists(name) || Exists(name + ".partial"); ++n) name = base + "-" + std::to_string(n);
    return name;
}

RestoreResult RestoreBackup(const RestoreOptions& options) {
    using Outcome = RestoreResult::Outcome;
    RestoreResult result;
    const std::string& path = options.path;
    result.backupPath = options.backupPath.empty() ? BackupPathFor(path) : options.backupPath;
    if (!IsFile(path)) return Finish(result, Outcome::NoBackup, "There is no database at " + path + ".");
    if (!IsFile(result.backupPath)) {
        return Finish(result, Outcome::NoBackup,
                      "There is no backup to restore: " + result.backupPath + " does not exist.");
    }
    const auto failed = [&](const std::string& why) {
        return Finish(result, Outcome::Failed,
                      "The backup could not be restored (" + why + "); the database was not changed.");
    };

    std::string error;
    db::UniqueConnection db = db::OpenConnection(path, SQLITE_OPEN_READWRITE, &error);
    if (!db) return failed(error);
    db::SetLockWait(db, options.wait);
    const auto inUse = [&] {
        return db::LockWaitsGivenUp(db) > 0 || (sqlite3_errcode(db.get()) & 0xff) == SQLITE_BUSY;
    };
    const auto locked = [&] {
        return Finish(result, Outcome::Locked, "The database is in use by another program.");
    };
    // Nobody else writes until the file is replaced. Taking the lock reads the
    // file, which rolls back a change a crashed program left in a journal:
    // that journal can then never be applied to the restored file.
    const auto lock = [&] { return db::Exec(db.get(), "BEGIN EXCLUSIVE;"); };
    const auto release = [&db] { db::Exec(db.get(), "ROLLBACK;"); };
    if (!lock()) return inUse() ? locked() : failed(db::ErrorText(db.get()));

    db::UniqueConnection backup = db::OpenConnection(result.backupPath, SQLITE_OPEN_READONLY, &error);
    if (!backup) {
        release();
        return failed("the backup cannot be opened: " + error);
    }
    ProofResult proof;
    const auto refuse = [&]() -> std::optional<RestoreResult> {
        proof = ProveAgainstBackup(db.get(), backup.get());
        if (proof.ok()) return std::nullopt;
        result.changes = Changes(proof, db.get(), backup.get());
        if (options.force) return std::nullopt;
        release();
        if (!proof.markerFound) {
            return Finish(result, Outcome::Refused,
                          "The database is not marked as converted, so there is no conversion to "
                          "undo. Nothing was restored.");
        }
        return Finish(result, Outcome::Refused,
                      "The database was changed since its conversion, and restoring the backup "
                      "would lose those changes. Nothing was restored.");
    };
    if (auto refused = refuse()) return *refused;
    // A write-ahead log holds committed changes the file lacks, and would be
    // replayed into the restored file: once the restore is decided, it is
    // folded into the file and the file leaves that mode, and the proof is
    // made again on what the lock then holds.
    if (QueryText(db.get(), "PRAGMA journal_mode;") == "wal") {
        release();
        if (QueryText(db.get(), "PRAGMA journal_mode = DELETE;") != "delete")
            return inUse() ? locked() : failed(db::ErrorText(db.get()));
        if (!lock()) return inUse() ? locked() : failed(db::ErrorText(db.get()));
        if (auto refused = refuse()) return *refused;
    }
    backup.reset();

    // No journal is left beside the database: ours has written nothing, and
    // a stale one must not meet the restored file.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        if (Exists(path + suffix)) Remove(path + suffix);
    }
    if (!proof.ok()) {
        // Kept whole under its own name before anything replaces it.
        const std::string kept = BeforeRestoreName(path, std::time(nullptr));
        if (!platform::CopyFileFlushed(path, kept + ".partial", error, options.betweenChunks) ||
            !platform::ReplaceFileFlushed(kept + ".partial", kept, error)) {
            Remove(kept + ".partial");
            release();
            return failed("the current file could not be kept: " + error);
        }
        result.keptAs = kept;
    }
    const std::string incoming = path + ".restoring";
    if (!platform::CopyFileFlushed(result.backupPath, incoming, error, options.betweenChunks)) {
        Remove(incoming);
        release();
        return failed(error);
    }
#ifdef _WIN32
    // Windows will not replace a file that is open; the lock goes with it.
    release();
    db.reset();
#endif
    if (!platform::ReplaceFileFlushed(incoming, path, error)) {
        Remove(incoming);
        if (db) release();
        return failed(error);
    }
    // Our connection still holds the replaced file, and wrote nothing to it.
    if (db) release();
    db.reset();
    std::string message = "The backup was restored: " + path + " is as it was before the conversion.";
    if (!result.keptAs.empty()) message += " The database as it was is kept as " + result.keptAs + ".";
    return Finish(result, Outcome::Restored, message);
}

}  // namespace gs::proof
