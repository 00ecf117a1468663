#include "ConversionSession.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "conversion/FileKind.h"
#include "conversion/LogTable.h"
#include "conversion/Preparation.h"
#include "conversion/proof/ExpectedDigests.h"
#include "conversion/proof/ProofBeforeCommit.h"
#include "conversion/session/BackgroundBackup.h"
#include "conversion/session/KeptRowDetails.h"
#include "database/QelDatabase.h"
#include "database/Statement.h"
#include "platform/Utf8Path.h"

namespace gs {

const char kConvertedBeforeText[] =
    "The database's Log says QEL Gramshift converted it before, although it is not marked as "
    "converted: converting it again would multiply every load once more.";

SessionObserver::~SessionObserver() = default;

namespace {

using Clock = std::chrono::steady_clock;

// The converter's observer: the front end's, with the stop token as its
// stop; it keeps what the report will say.
class Relay : public ConversionObserver {
public:
    Relay(SessionObserver& observer, std::stop_token stop, ConversionRecord& record)
        : m_observer(observer), m_stop(std::move(stop)), m_record(record) {}
    void Progress(const ConversionProgress& progress) override { m_observer.Progress(progress); }
    void StatusLine(const std::string& text) override {
        m_record.actions.push_back(text);
        m_observer.StatusLine(text);
    }
    void EngineError(const std::string& text) override { m_observer.EngineError(text); }
    bool StopRequested() const override { return m_stop.stop_requested(); }
    void RowKept(const char* table, int64_t rowid, bool partly,
                 const std::string& reason) override {
        m_record.keptRows.push_back(
            {table, rowid, partly, reason, std::nullopt, ColumnsNotNamed(table, reason)});
    }

private:
    SessionObserver& m_observer;
    std::stop_token m_stop;
    ConversionRecord& m_record;
};

class Session {
public:
    Session(const ConversionRequest& request, SessionObserver& observer,
            const std::stop_token& stop)
        : m_request(request),
          m_observer(observer),
          m_stop(stop),
          m_relay(observer, stop, m_record),
          m_backupPath(BackupPathFor(request.path)) {}

    ConversionResult Run() {
        const auto began = Clock::now();
        if (m_stop.stop_requested()) return Ended(ConversionOutcome::Aborted);
        // Chosen a while ago, perhaps: what is there now decides.
        if (const FileKind kind = IdentifyFile(m_request.path); kind == FileKind::Missing)
            return Failed("The database is no longer at " + m_request.path +
                          ": it was moved or deleted after it was chosen.");
        else if (kind == FileKind::Folder || kind == FileKind::NotRegular)
            return Failed(DescribeFoundInstead(kind, m_request.path) + ".");

        // Every wait before the first write shares one limit.
        m_database.SetLockWait(Wait(Clock::now() + m_request.lockWait));
        if (const db::Result opened = m_database.OpenFile(m_request.path.c_str()); !opened)
            return Failed("The database cannot be opened (" + opened.message + ").");
        // Pages written before COMMIT would need the exclusive lock a reader
        // can hold off for the whole wait, once per spill: changes stay in
        // memory until COMMIT, where one bounded wait decides.
        (void)db::Exec(m_database.GetHandle(), "PRAGMA cache_spill = OFF;");

        RunConverter();
        // The file is let go before the report is written: its page buffers
        // go back to the system meanwhile.
        m_database.Close();

        const bool committed = m_result.outcome == ConversionOutcome::Completed;
        bool backupMade = false;
        if (m_backup) {
            // Failed on its own, not because the run ended first and stopped it.
            const bool backupFailed = m_backup->failed() && !m_stop.stop_requested();
            // The digest reads the backup: it lets go of it before it is withdrawn
            // (Windows renames no open file), and is wanted only for a report.
            if (!committed) m_backup->Stop();
            const BackgroundBackupResult& backup = m_backup->Copied();
            backupMade = backup.made;
            if (backupMade && !committed) WithdrawBackup(m_backupPath, backup.earlierName);
            if (backupFailed && !committed) {
                m_result.outcome = ConversionOutcome::Failed;
                m_result.failure = backup.locked ? FailureKind::Locked : FailureKind::Backup;
                m_result.reason = BackupFailure(backup);
            }
            if (committed) m_backupDigest = m_backup->Digest();
        }
        if (committed && backupMade) {
            m_result.backupPath = m_backupPath;
            m_result.proven = true;
        }
        if (committed && m_request.writeReport) {
            m_record.seconds = std::chrono::duration<double>(Clock::now() - began).count();
            WriteReport();
        }
        return m_result;
    }

private:
    void RunConverter() {
        Converter converter(m_database, m_request.unit, m_request.expectedRows);
        ConversionOptions options;
        options.progressInterval = m_request.progressInterval;
        options.afterLock = [this](sqlite3* db, ConversionObserver&) { return AfterLock(db); };
        options.betweenPasses = [this]() -> std::optional<StepRefusal> {
            if (!m_backup || !m_backup->failed() || m_stop.stop_requested()) return std::nullopt;
            const BackgroundBackupResult& backup = m_backup->Copied();
            return StepRefusal{backup.locked ? FailureKind::Locked : FailureKind::Backup,
                               BackupFailure(backup)};
        };
        options.beforeCommit = [this](sqlite3* db, ConversionObserver& observer) {
            return BeforeCommit(db, observer);
        };
        converter.Run(m_relay, options);

        m_result.outcome = converter.Outcome();
        m_result.rowsDone = converter.RowsDone();
        if (m_result.outcome == ConversionOutcome::Failed) {
            m_result.failure = converter.Failure();
            m_result.reason = converter.FailureReason();
        }
        m_record.rowsPerTable = converter.RowsPerPass();
    }

    void WriteReport() {
        std::error_code ec;
        const std::filesystem::path absolute =
            platform::AbsolutePath(platform::PathFromUtf8(m_request.path), ec);
        m_record.databasePath = ec ? m_request.path : platform::Utf8FromPath(absolute);
        m_record.finishedAt = LocalTimeText();
        m_record.unit = UnitName(m_request.unit);
        m_record.unitSource = m_request.unitSource;
        m_record.backupPath = m_result.backupPath;
        if (m_record.backupPath && !ec)
            m_record.backupPath = platform::Utf8FromPath(absolute.parent_path() / kBackupFileName);
        m_record.proven = m_result.proven;
        // Taken again there if it could not be taken beside the passes.
        if (m_backupDigest) m_record.backupSha256 = *m_backupDigest;
        m_result.report = WriteConversionReport(m_record, m_result.reportError);
    }

    LockWait Wait(Clock::time_point deadline) {
        return {m_request.lockWait, [stop = m_stop] { return stop.stop_requested(); },
                [this] { m_observer.WaitingForLock(); }, deadline};
    }

    ConversionResult Ended(ConversionOutcome outcome) {
        m_result.outcome = outcome;
        return m_result;
    }

    ConversionResult Failed(std::string reason) {
        m_result.failure = FailureKind::Engine;
        m_result.reason = std::move(reason);
        return Ended(ConversionOutcome::Failed);
    }

    static std::string BackupFailure(const BackgroundBackupResult& backup) {
        return "The backup could not be made (" + backup.error + ").";
    }

    // Under the write lock, with the marker unset: what must hold before the
    // first write, and the backup of exactly what is about to be converted
    // begun beside the passes.
    std::optional<StepRefusal> AfterLock(sqlite3* db) {
        if (const std::vector<std::string> problems = LogTableProblems(db); !problems.empty())
            return StepRefusal{
                FailureKind::Engine,
                "The conversion could not be recorded in Log: " + problems.front() + "."};
        if (!m_request.convertAgain) {
            bool logged = false;
            if (const db::Result read = FindConversionLogRow(db, logged); !read)
                return StepRefusal{FailureKind::Engine,
                                   "The database's Log could not be read (" + read.message + ")."};
            if (logged) return StepRefusal{FailureKind::ConvertedBefore, kConvertedBeforeText};
        }

        const PreFlightReport checks =
            CheckUnderLock(db, m_request.path, {m_request.backup, {}, m_request.system});
        m_result.preFlight = checks.checks;
        if (!checks.ok()) return StepRefusal{FailureKind::PreFlight, checks.FirstProblem()};
        if (!m_request.backup) return std::nullopt;

        // The engine copies nothing from a connection inside a write
        // transaction, so the copy reads through a second connection; the
        // lock held here keeps every other writer out until the conversion
        // ends, and the conversion writes nothing to the file before COMMIT
        // (cache_spill is off), so the copy is exactly what is converted.
        m_observer.StatusLine("Making the backup " + m_backupPath + "...");
        // What the converted tables must hold is digested from the backup
        // meanwhile: the proof then reads the backup's rows no more.
        m_backup.emplace(
            m_request.path, m_backupPath, Wait(Clock::now() + m_request.lockWait),
            [this](const std::stop_token& stop) {
                m_expected =
                    proof::DigestExpectedTables(m_backupPath, m_request.unit, m_digestKey, stop);
            },
            m_request.writeReport, m_stop);
        return std::nullopt;
    }

    std::optional<std::string> BeforeCommit(sqlite3* db, ConversionObserver& observer) {
        if (m_backup) {
            const proof::DigestsBeside beside{m_digestKey,
                                              [this]() -> std::optional<std::string> {
                                                  const BackgroundBackupResult& backup =
                                                      m_backup->Followed();
                                                  if (!backup.made) return BackupFailure(backup);
                                                  return std::nullopt;
                                              },
                                              &m_expected};
            if (std::optional<std::string> refused =
                    proof::ProofStep(m_backupPath, m_request.unit, &beside)(db, observer))
                return refused;
        }
        // Inside the transaction: the names as they are committed.
        if (m_request.writeReport) AddRowNames(db, m_record.keptRows);
        // COMMIT may wait for readers to finish: once more at most the limit.
        m_database.SetLockWait(Wait(Clock::now() + m_request.lockWait));
        return std::nullopt;
    }

    const ConversionRequest& m_request;
    SessionObserver& m_observer;
    std::stop_token m_stop;
    ConversionRecord m_record;  // before the relay, which fills it
    Relay m_relay;
    const std::string m_backupPath;
    CQelDatabase_SQLite m_database{kDatabaseObjectName};
    ConversionResult m_result;
    std::optional<std::string> m_backupDigest;
    const proof::DigestKey m_digestKey = proof::DigestKey::Random();  // both sides' digests
    proof::ExpectedDigests m_expected;         // m_backup's until it has followed the copy
    std::optional<BackgroundBackup> m_backup;  // last: stopped and joined first
};

}  // namespace

ConversionResult RunConversion(const ConversionRequest& request, SessionObserver& observer,
                               const std::stop_token& stop) {
    try {
        return Session(request, observer, stop).Run();
    } catch (const std::exception& e) {
        ConversionResult result;
        result.outcome = ConversionOutcome::Failed;
        result.reason = std::string("The conversion stopped on an unexpected error: ") + e.what();
        return result;
    }
}

}  // namespace gs
