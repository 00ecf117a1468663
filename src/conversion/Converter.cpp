// The conversion from BEGIN to COMMIT. The passes are in Passes.cpp (one
// statement each in SetBasedPass.cpp), the Log row and the "gram" marker in
// CompletionRecords.cpp.

#include "Converter.h"

#include <exception>

#include "LoadUnits.h"
#include "PassTable.h"
#include "Preparation.h"
#include "database/StreamingVfs.h"
#include "database/Transaction.h"
#include "platform/DateTime.h"

namespace gs {

ConversionObserver::~ConversionObserver() = default;

void ConversionObserver::RowKept(const char* /*table*/, int64_t /*rowid*/, bool /*partly*/,
                                 const std::string& /*reason*/) {}

Converter::Converter(CaQelDatabase& database, Unit unit, int32_t totalRows)
    : m_database(database), m_unit(unit), m_nTotalRows(totalRows) {}

Converter::~Converter() = default;

void Converter::Run(ConversionObserver& observer, const ConversionOptions& options) {
    m_pObserver = &observer;
    m_options = options;
    m_nLockGiveUpsBefore = LockWaitsGivenUp();
    try {
        Convert();
    } catch (const std::exception& e) {
        EndAfterException(e.what());
    } catch (...) {
        EndAfterException("an unknown error");
    }
}

void Converter::Convert() {
    m_dStartTime = platform::Now();
    // The gram rule knows kilograms and pounds only; any other code would be
    // taken for pounds. The front ends ask the user first; this is the last guard.
    if (m_unit != Unit::Kilograms && m_unit != Unit::Pounds) {
        Fail("The conversion needs the unit of the stored loads: kg or lb.");
        Conclude(nullptr, false);
        return;
    }
    m_database.SetCacheSize(20000);
    // The journal fills during the passes and the file at the commit; both
    // go to the disk as they are written, not all in the commit's syncs.
    const db::WriteOutScope writeOut(Handle());
    // Immediate, so the write lock is taken here, where the busy handler waits
    // for another writer. A deferred transaction would ask for it at the first
    // UPDATE, already reading, and the engine then gives up at once. Leaving
    // this function any way but through a successful commit rolls it back.
    db::Transaction transaction(Handle());
    if (!transaction.ok()) {
        Fail("The conversion could not begin: " + transaction.begun().message);
        Conclude(nullptr, false);
        return;
    }

    // Another run may have converted the file since it was prepared; only
    // inside the write lock is the answer final.
    UnitMarker marker;
    if (const db::Result read = ReadUnitMarker(Handle(), marker); !read) {
        Fail("The database's settings could not be read (" + read.message + ").");
        Conclude(&transaction, false);
        return;
    }
    if (marker.IsGram()) {
        m_failure = FailureKind::AlreadyConverted;
        Fail("Database has already been converted!");
        AddStatusLine(m_strFailureReason);
        Conclude(&transaction, false);
        return;
    }

    if (m_options.afterLock) {
        if (const std::optional<StepRefusal> refused =
                m_options.afterLock(Handle(), *m_pObserver)) {
            if (Stopping()) {
                m_bAborted = true;
                AddStatusLine("Aborted by user");
            } else {
                Fail(refused->reason);
                m_failure = refused->kind;
            }
            Conclude(&transaction, false);
            return;
        }
    }

    {
        // The passes read every page of their tables, mostly in the file's
        // order: in runs, not a system call a page.
        const db::ReadAheadScope readAhead(Handle());
        for (const ConversionPass& pass : kPasses) {
            RunPass(pass);
            if (m_bAborted || m_bFailed) break;
            if (!m_options.betweenPasses) continue;
            if (const std::optional<StepRefusal> refused = m_options.betweenPasses()) {
                Fail(refused->reason);
                m_failure = refused->kind;
                break;
            }
        }
    }

    // The records go into the same transaction as the loads: a file must
    // never be left converted but unmarked, or a second run would convert it again.
    const bool committed =
        !m_bAborted && !m_bFailed && WriteCompletionRecordsAndCommit(transaction);
    Conclude(&transaction, committed);
}

bool Converter::WriteCompletionRecordsAndCommit(db::Transaction& transaction) {
    // An I/O error or a full disk can make the engine roll the whole
    // transaction back on its own. A record written after that would commit by
    // itself and mark an unconverted file as converted, so every write checks
    // that the transaction is still there.
    if (!InTransaction() || !WriteLogRecord() || !MarkUnitAsGram() || !InTransaction())
        return false;
    UnitMarker marker;
    if (const db::Result read = ReadUnitMarker(Handle(), marker); !read) {
        Fail("The database could not be marked as converted: " + read.message);
        return false;
    }
    if (!marker.IsGram()) {
        Fail("The database could not be marked as converted: QelDBSettings reads \"" +
             marker.value + "\" after \"gram\" was written.");
        return false;
    }
    if (m_options.beforeCommit) {
        FlushProgress();
        if (const std::optional<std::string> refused =
                m_options.beforeCommit(Handle(), *m_pObserver)) {
            if (Stopping()) {
                m_bAborted = true;
                AddStatusLine("Aborted by user");
            } else {
                Fail(*refused);
            }
            return false;
        }
        if (!InTransaction()) return false;
    }
    // The last moment a stop request is taken for certain; one that comes
    // while the commit waits for a lock still ends that wait.
    if (Stopping()) {
        m_bAborted = true;
        AddStatusLine("Aborted by user");
        return false;
    }
    const db::Result commit = transaction.Commit();
    if (!commit) Fail("The conversion could not be committed: " + commit.message);
    return commit.ok();
}

void Converter::Conclude(db::Transaction* transaction, bool committed) {
    if (committed) {
        m_outcome = ConversionOutcome::Completed;
        AddStatusLine("Conversion finished successfully.");
        return;
    }
    // A stop request that ended a lock wait made the statement fail: that is
    // the user's stop, not an engine failure.
    const bool waitGivenUp = LockWaitsGivenUp() != m_nLockGiveUpsBefore;
    const bool aborted = m_bAborted || (m_bFailed && waitGivenUp && Stopping());
    if (aborted) {
        m_bStopAccepted = true;
        m_outcome = ConversionOutcome::Aborted;
    } else {
        if (m_failure == FailureKind::Engine && waitGivenUp) m_failure = FailureKind::Locked;
        m_outcome = ConversionOutcome::Failed;
    }
    if (transaction != nullptr) {
        AddStatusLine("Canceling changes.");
        transaction->Rollback();
    }
}

void Converter::EndAfterException(const std::string& what) {
    // A commit that succeeded stays the outcome, whatever a control did after it.
    if (m_outcome == ConversionOutcome::Completed) return;
    // Anything else was rolled back as the exception left Convert.
    m_bFailed = false;
    Fail("The conversion stopped on an unexpected error: " + what);
    m_failure = FailureKind::Engine;
    m_outcome = ConversionOutcome::Failed;
    try {
        AddStatusLine("Canceling changes.");
    } catch (...) {
        // The observer that threw may throw again; the outcome is what counts.
    }
}

int Converter::LockWaitsGivenUp() const {
    const auto* database = dynamic_cast<const CQelDatabase_SQLite*>(&m_database);
    return database != nullptr ? database->LockWaitsGivenUp() : 0;
}

bool Converter::InTransaction() {
    if (sqlite3_get_autocommit(Handle()) == 0) return true;
    Fail("The database engine abandoned the conversion's transaction.");
    return false;
}

void Converter::Fail(const std::string& reason) {
    if (!m_bFailed) m_strFailureReason = reason;
    m_bFailed = true;
}

void Converter::ReportProgress() {
    m_bProgressPending = true;
    // A blocking hand-over per row would make the window the bottleneck, and
    // even reading the clock for every row costs about a per cent of the
    // conversion: it is read every few rows, well within one interval.
    constexpr int32_t kRowsPerClockReading = 32;
    const auto interval = m_options.progressInterval;
    if (interval.count() > 0 && ++m_nRowsSinceClock < kRowsPerClockReading) return;
    m_nRowsSinceClock = 0;
    if (std::chrono::steady_clock::now() - m_lastHandOver >= interval) FlushProgress();
}

void Converter::FlushProgress() {
    if (!m_bProgressPending) return;
    m_bProgressPending = false;
    m_pObserver->Progress({m_nRowsDone, m_nTotalRows, m_dStartTime});
    m_lastHandOver = std::chrono::steady_clock::now();
}

void Converter::AddStatusLine(const std::string& text) {
    // Progress first, so the window never shows a line ahead of its rows.
    FlushProgress();
    m_pObserver->StatusLine(text);
}

void Converter::ShowEngineError(int line, const std::string& engineMessage) {
    FlushProgress();
    m_pObserver->EngineError("ConvertThread:" + std::to_string(line) + " " + engineMessage);
}

}  // namespace gs
