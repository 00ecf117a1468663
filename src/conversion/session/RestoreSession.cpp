#include "RestoreSession.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "conversion/LogTable.h"
#include "conversion/Preparation.h"
#include "conversion/proof/BackupCheck.h"
#include "conversion/proof/ContentDigest.h"
#include "conversion/proof/TableNames.h"
#include "conversion/proof/Verification.h"
#include "conversion/session/ReportedBackup.h"
#include "database/Statement.h"
#include "database/WalFilesGuard.h"
#include "platform/DateTime.h"
#include "platform/DurableFile.h"
#include "platform/Utf8Path.h"

namespace gs {

RestoreObserver::~RestoreObserver() = default;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Outcome = RestoreResult::Outcome;
using Verdict = proof::BackupCheck::Verdict;

constexpr char kNothingRestored[] = " Nothing was restored.";
constexpr char kAborted[] = "Restore aborted by the user;";

// What a name that is not a regular file names, for "X is a folder".
std::string WhatItIs(const fs::file_status& status) {
    switch (status.type()) {
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::fifo:
            return "a named pipe (FIFO)";
        case fs::file_type::socket:
            return "a socket";
        case fs::file_type::block:
        case fs::file_type::character:
            return "a device";
        default:
            return "not a regular file";
    }
}

std::string QueryText(sqlite3* db, const std::string& sql) {
    db::Statement select(db, sql);
    return select && select.step() == SQLITE_ROW ? select.columnText(0) : std::string();
}

int64_t RowCount(sqlite3* db, const std::string& table) {
    db::Statement count(db, "SELECT count(*) FROM " + QuoteName(table) + ";");
    return count && count.step() == SQLITE_ROW ? count.columnInt64(0) : 0;
}

// One sentence a table: how many of its rows differ and how many it holds.
std::vector<std::string> Changes(const proof::ProofResult& proof, sqlite3* db, sqlite3* backup) {
    std::map<std::string, std::pair<int64_t, bool>> byTable;  // rows named, anything else
    for (const proof::Difference& d : proof.differences) {
        auto& [rows, other] = byTable[d.table];
        if (d.rowid)
            ++rows;
        else
            other = true;
    }
    std::vector<std::string> changes;
    for (const auto& [table, seen] : byTable) {
        if (table == "sqlite_master") {
            changes.emplace_back("The tables' design changed.");
            continue;
        }
        std::string sentence = table + ": ";
        if (seen.first > 0)
            sentence +=
                std::to_string(seen.first) + (seen.first == 1 ? " row differs" : " rows differ");
        else
            sentence += "changed";
        sentence += " (" + std::to_string(RowCount(db, table)) + " rows now, " +
                    std::to_string(RowCount(backup, table)) + " in the backup).";
        changes.push_back(sentence);
    }
    if (static_cast<int64_t>(proof.differences.size()) < proof.differenceCount)
        changes.push_back("And more: " + std::to_string(proof.differenceCount) +
                          " differences in all.");
    return changes;
}

// A backup file open for reading; the guard, made first and gone last,
// tidies away the -wal and -shm files reading a WAL file leaves.
struct OpenBackup {
    std::string path;
    std::unique_ptr<db::WalFilesGuard> guard;
    db::UniqueConnection db;
};

class Restore {
public:
    Restore(const RestoreRequest& request, RestoreObserver& observer, std::stop_token stop)
        : m_request(request), m_observer(observer), m_stop(std::move(stop)) {}

    RestoreResult Run() {
        if (Stopped()) return Untouched(Outcome::Aborted, kAborted);
        if (std::optional<RestoreResult> missing = FindFile()) return *missing;
        std::vector<std::string> candidates;
        if (std::optional<RestoreResult> none = FindCandidates(candidates)) return *none;
        if (std::optional<RestoreResult> locked = TakeLock()) return *locked;
        At("locked");

        sqlite3* db = m_database.get();
        const bool logged = HasConversionLogRow(db);
        if (!IsAlreadyConverted(db) && !logged)
            return End(Outcome::Refused,
                       "The database is not marked as converted, so there is no "
                       "conversion to undo." +
                           std::string(kNothingRestored));
        if (!logged)
            return End(Outcome::Refused,
                       "The database is marked as converted, but its Log names no conversion by "
                       "QEL Gramshift, so neither its backup nor the unit to undo can be told." +
                           std::string(kNothingRestored));
        const std::string journalMode = QueryText(db, "PRAGMA journal_mode;");

        proof::BackupCheck check;
        if (std::optional<RestoreResult> refused = ChooseBackup(candidates, check)) return *refused;
        sqlite3* backup = m_backup.db.get();
        m_result.backupPath = m_backup.path;

        bool changedSince = false;
        if (std::optional<RestoreResult> refused = ProveNothingLost(check, changedSince))
            return *refused;
        At("checked");

        const proof::ContentDigest backupContent =
            proof::DigestContent(backup, [this] { return Stopped(); });
        const proof::ContentDigest before = proof::DigestContent(db, [this] { return Stopped(); });
        if (Stopped()) return Untouched(Outcome::Aborted, kAborted);
        if (!backupContent.ok)
            return End(Outcome::Refused, "The backup " + m_backup.path + " cannot be read whole (" +
                                             backupContent.error + ")." + kNothingRestored);
        if (!before.ok)
            return End(Outcome::Failed, "The database cannot be read whole (" + before.error +
                                            ")." + kNothingRestored);

        if (changedSince) {
            if (std::optional<RestoreResult> failed = KeepAsItIs()) return *failed;
            At("kept");
        }
        if (std::optional<RestoreResult> stopped = CopyBackupIn(before)) return *stopped;
        At("copied");

        // The backup's header may name another journal mode than the database
        // has (a WAL file's backup made by an earlier version, a mode changed
        // since the conversion): the database keeps its own.
        if (QueryText(db, "PRAGMA journal_mode;") != journalMode)
            (void)db::Exec(db, "PRAGMA journal_mode = " + journalMode + ";");
        m_observer.StatusLine("Checking the restored database against the backup...");
        const proof::ContentDigest after = proof::DigestContent(db);
        if (!after.SameAs(backupContent)) {
            return End(Outcome::Failed, "The backup was copied into " + Named() +
                                            ", but the database does not read as "
                                            "the backup does afterwards (" +
                                            (after.ok ? "its content differs" : after.error) +
                                            "). Check it with verify before it is used.");
        }
        std::string message = "The backup " + m_backup.path + " was restored: " + Named() +
                              " is as it was before the conversion.";
        if (!m_result.keptAs.empty())
            message += " The database as it was is kept as " + m_result.keptAs + ".";
        return End(Outcome::Restored, message);
    }

private:
    bool Stopped() const { return m_stop.stop_requested(); }
    void At(const char* moment) const {
        if (m_request.atMoment) m_request.atMoment(moment);
    }

    RestoreResult End(Outcome outcome, std::string message) {
        m_result.outcome = outcome;
        m_result.message = std::move(message);
        return m_result;
    }

    // Ends a run that has written nothing into the database.
    RestoreResult Untouched(Outcome outcome, const std::string& start) {
        return End(outcome, start + " nothing was restored, and the database was not changed.");
    }

    // The database as named; through a link, with the file it leads to.
    std::string Named() const {
        return m_fileText == m_request.path
                   ? m_request.path
                   : m_request.path + " (the file " + m_fileText + " it links to)";
    }

    // Every wait of the run is announced once, however many waits it has.
    LockWait Wait() {
        return {m_request.lockWait, [this] { return Stopped(); },
                [this] {
                    if (!m_announced.exchange(true)) m_observer.WaitingForLock();
                },
                Clock::now() + m_request.lockWait};
    }

    // The file the database is: a link is followed, and its target restored in place.
    std::optional<RestoreResult> FindFile() {
        const fs::path given = platform::PathFromUtf8(m_request.path);
        std::error_code ec;
        const fs::file_status status = fs::status(given, ec);
        if (!fs::exists(status))
            return End(Outcome::Missing, "There is no database at " + m_request.path + ".");
        if (!fs::is_regular_file(status))
            return End(Outcome::Missing,
                       m_request.path + " is " + WhatItIs(status) + ", not a database.");
        const fs::path file = fs::canonical(given, ec);
        m_file = ec ? given : file;
        // Through a link, the file it leads to is opened and named.
        m_fileText = fs::is_symlink(fs::symlink_status(given, ec)) ? platform::Utf8FromPath(m_file)
                                                                   : m_request.path;
        if (const std::string problem = db::SideFileProblem(m_fileText); !problem.empty())
            return End(Outcome::Missing,
                       "The database cannot be opened safely: " + problem + "." + kNothingRestored);
        return std::nullopt;
    }

    // The files that may be the backup. Those that cannot be, whatever they
    // hold (the database itself, a folder, a pipe), are refused before
    // anything is opened: reading a pipe would wait for ever.
    std::optional<RestoreResult> FindCandidates(std::vector<std::string>& usable) {
        std::vector<std::string> named;
        if (!m_request.backupPath.empty()) {
            std::error_code ec;
            if (!fs::exists(fs::status(platform::PathFromUtf8(m_request.backupPath), ec)))
                return End(Outcome::Missing, "There is no backup to restore: " +
                                                 m_request.backupPath + " does not exist.");
            named.push_back(m_request.backupPath);
        } else {
            named = BackupCandidates(m_request.path);
            // The report knows which file the conversion made, whatever its name now.
            const ReportedBackup reported = FindReportedBackup(m_request.path, named);
            if (!reported.line.empty()) m_observer.StatusLine(reported.line);
            if (!reported.found.empty()) PutFirst(named, reported.found);
            if (named.empty())
                return End(Outcome::Missing, "There is no backup of " + m_request.path +
                                                 " to restore: " + BackupPathFor(m_request.path) +
                                                 " does not exist.");
        }
        for (const std::string& candidate : named) {
            std::error_code ec;
            const fs::path file = platform::PathFromUtf8(candidate);
            const fs::file_status status = fs::status(file, ec);
            std::string why;
            if (!fs::is_regular_file(status))
                why = "is " + WhatItIs(status) + ", not a backup file";
            else if (fs::equivalent(file, m_file, ec))
                why = "is the database itself";
            else if (const std::string problem = db::SideFileProblem(candidate); !problem.empty())
                why = "cannot be opened safely: " + problem;
            if (why.empty()) {
                usable.push_back(candidate);
                continue;
            }
            m_result.backupPath = candidate;
            m_rejected.push_back("The backup " + candidate + " " + why + ".");
            // A named backup that is not a file at all is a mistake in the command.
            if (!m_request.backupPath.empty() && !fs::is_regular_file(status))
                return End(Outcome::Missing, m_rejected.back() + kNothingRestored);
        }
        if (usable.empty()) return NoBackupOfThisDatabase();
        return std::nullopt;
    }

    std::optional<RestoreResult> NoBackupOfThisDatabase() {
        if (m_rejected.size() == 1)
            return End(Outcome::Refused, m_rejected.front() + kNothingRestored);
        m_result.details = m_rejected;
        m_result.backupPath.clear();
        return End(Outcome::Refused, "None of the files beside the database is its backup." +
                                         std::string(kNothingRestored));
    }

    // The database's exclusive lock, held from here until the run ends (the
    // connection's locking mode keeps it between transactions): no other
    // program reads or writes the file between the checks and the copy.
    // Taking it rolls back what a crashed program left in a journal.
    std::optional<RestoreResult> TakeLock() {
        std::string error;
        m_database = db::OpenConnection(m_fileText, SQLITE_OPEN_READWRITE, &error);
        if (!m_database)
            return End(Outcome::Failed,
                       "The database cannot be opened (" + error + ")." + kNothingRestored);
        const LockWait wait = Wait();
        db::SetLockWait(m_database, wait);
        if (db::Result set = db::Exec(m_database.get(), "PRAGMA locking_mode = EXCLUSIVE;"); !set)
            return End(Outcome::Failed,
                       "The database cannot be locked (" + set.message + ")." + kNothingRestored);
        // In WAL mode the lock is refused while any other program has the file
        // open, without the busy handler being asked: the wait is made here.
        db::LockWaiter waiter(wait);
        for (int tries = 0;; ++tries) {
            const db::Result taken = db::Exec(m_database.get(), "BEGIN EXCLUSIVE; COMMIT;");
            if (taken) return std::nullopt;
            if (!taken.busy())
                return End(Outcome::Failed, "The database cannot be locked (" + taken.message +
                                                ")." + kNothingRestored);
            if (!waiter.KeepWaiting(tries)) break;
        }
        if (Stopped()) return Untouched(Outcome::Aborted, kAborted);
        return End(Outcome::Locked,
                   "The database is in use by another program." + std::string(kNothingRestored));
    }

    // The first candidate that is this database's sound, unconverted backup.
    std::optional<RestoreResult> ChooseBackup(const std::vector<std::string>& candidates,
                                              proof::BackupCheck& chosen) {
        for (const std::string& candidate : candidates) {
            if (Stopped()) break;
            m_observer.StatusLine("Checking the backup " + candidate + "...");
            OpenBackup backup{candidate, std::make_unique<db::WalFilesGuard>(candidate), {}};
            std::string error;
            backup.db = db::OpenConnection(candidate, SQLITE_OPEN_READONLY, &error);
            proof::BackupCheck check;
            if (!backup.db) {
                check.reason = "cannot be opened (" + error + ")";
            } else {
                db::SetLockWait(backup.db, Wait());
                // One read transaction from the checks to the end of the copy:
                // the backup cannot change in between.
                (void)db::Exec(backup.db.get(), "BEGIN;");
                check = proof::CheckBackup(m_database.get(), backup.db.get(),
                                           [this] { return Stopped(); });
            }
            if (Stopped()) break;
            if (check.verdict == Verdict::Belongs) {
                m_backup = std::move(backup);
                chosen = check;
                return std::nullopt;
            }
            m_result.backupPath = candidate;
            m_rejected.push_back("The backup " + candidate + " " + check.reason + ".");
        }
        if (Stopped()) return Untouched(Outcome::Aborted, kAborted);
        return NoBackupOfThisDatabase();
    }

    // The database must be exactly the backup plus its one conversion, in the
    // unit the conversion's Log row names; else it was changed since, which
    // only a forced restore overrides (`changedSince` then tells).
    std::optional<RestoreResult> ProveNothingLost(const proof::BackupCheck& check,
                                                  bool& changedSince) {
        m_observer.StatusLine("Comparing the database with the backup...");
        sqlite3* db = m_database.get();
        sqlite3* backup = m_backup.db.get();
        proof::ProofOptions options;
        options.listLimit = 1000;
        options.stopRequested = [this] { return Stopped(); };
        const proof::ProofResult proven = proof::Prove({db, backup}, check.unit, options);
        if (Stopped() || proven.stopped) return Untouched(Outcome::Aborted, kAborted);
        if (proven.ok()) return std::nullopt;
        // A Log without rows tells nothing; then a backup most of whose rows
        // differ from the database's is another database's.
        if (!check.logDecides && proven.differenceCount * 2 > proven.rowsChecked)
            return End(Outcome::Refused,
                       "The backup " + m_backup.path +
                           " is not this database's backup: "
                           "its Log holds no row to tell by, and most of its rows differ "
                           "from the database's." +
                           kNothingRestored);
        m_result.details = Changes(proven, db, backup);
        if (!m_request.force)
            return End(Outcome::Changed,
                       "The database was changed since its conversion, and restoring "
                       "the backup would lose those changes." +
                           std::string(kNothingRestored));
        changedSince = true;
        return std::nullopt;
    }

    // Before a forced restore: the database as it is, under a name of its own.
    std::optional<RestoreResult> KeepAsItIs() {
        const std::string kept = BeforeRestoreName(m_request.path, std::time(nullptr));
        m_observer.StatusLine("Keeping the database as it is as " + kept + "...");
        std::string error;
        bool locked = false;
        if (!CopyDatabaseToFile(m_database.get(), kept + ".partial", error, Wait(), &locked) ||
            !platform::ReplaceFileFlushed(kept + ".partial", kept, error)) {
            std::error_code ec;
            fs::remove(platform::PathFromUtf8(kept + ".partial"), ec);
            if (Stopped()) return Untouched(Outcome::Aborted, kAborted);
            return End(Outcome::Failed, "The database as it is could not be kept (" + error +
                                            "), so it was not replaced." + kNothingRestored);
        }
        m_result.keptAs = kept;
        return std::nullopt;
    }

    // A copy kept for a restore that did not happen holds what the database still holds.
    void DropKeptCopy() {
        if (m_result.keptAs.empty()) return;
        std::error_code ec;
        fs::remove(platform::PathFromUtf8(m_result.keptAs), ec);
        m_result.keptAs.clear();
    }

    // The backup's pages into the database file through the database's own
    // connection: one write transaction with its journal, so a crash at any
    // moment leaves the file converted or restored, and the file keeps its
    // identity, links, owner and permissions. A copy that does not end is
    // rolled back; the content then tells whether the file is as it was.
    std::optional<RestoreResult> CopyBackupIn(const proof::ContentDigest& before) {
        m_observer.StatusLine("Putting the backup back into the database...");
        sqlite3_backup* copy =
            sqlite3_backup_init(m_database.get(), "main", m_backup.db.get(), "main");
        if (copy == nullptr) {
            const std::string why = db::ErrorText(m_database.get());
            DropKeptCopy();
            return End(Outcome::Failed, "The backup could not be put back (" + why +
                                            "); the database was not changed.");
        }
        bool locked = false;
        // A megabyte a step (of 4 KB pages), so a stop is heard at once.
        const int rc = CopyPagesToEnd(
            copy, Wait(), locked, [this] { At("copy-step"); }, 256);
        sqlite3_backup_finish(copy);
        if (rc == SQLITE_DONE) return std::nullopt;

        const bool unchanged = proof::DigestContent(m_database.get()).SameAs(before);
        // Otherwise the kept copy may be all that is left of the database as it was.
        if (unchanged) DropKeptCopy();
        std::string state = unchanged
                                ? "the database was not changed."
                                : "the database does not read as it did before: check it with "
                                  "verify before it is used.";
        if (!m_result.keptAs.empty())
            state += " The database as it was is kept as " + m_result.keptAs + ".";
        if (rc == SQLITE_INTERRUPT)
            return End(Outcome::Aborted, std::string(kAborted) + " " + state);
        const std::string why = locked ? "another program held the backup" : sqlite3_errstr(rc);
        return End(Outcome::Failed, "The backup could not be put back (" + why + "); " + state);
    }

    const RestoreRequest& m_request;
    RestoreObserver& m_observer;
    std::stop_token m_stop;
    std::atomic<bool> m_announced{false};
    fs::path m_file;                      // the database file itself
    std::string m_fileText;               // the same, UTF-8
    std::vector<std::string> m_rejected;  // why each file refused is not the backup
    RestoreResult m_result;
    OpenBackup m_backup;
    db::UniqueConnection m_database;  // closed first: the last moment of its lock
};

}  // namespace

std::string BeforeRestoreName(const std::string& path, std::time_t when) {
    std::tm local{};
    char stamp[32] = "00000000-000000";
    if (platform::LocalTime(when, local)) {
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
    const std::string base = path + ".before-restore-" + stamp;
    const auto taken = [](const std::string& name) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(platform::PathFromUtf8(name), ec)) ||
               fs::exists(fs::symlink_status(platform::PathFromUtf8(name + ".partial"), ec));
    };
    std::string name = base;
    for (int n = 2; taken(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

RestoreResult RunRestore(const RestoreRequest& request, RestoreObserver& observer,
                         std::stop_token stop) {
    try {
        return Restore(request, observer, std::move(stop)).Run();
    } catch (const std::exception& e) {
        RestoreResult result;
        result.outcome = Outcome::Failed;
        result.message = std::string("The restore stopped on an unexpected error: ") + e.what();
        return result;
    }
}

}  // namespace gs
