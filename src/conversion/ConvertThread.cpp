#include "ConvertThread.h"

#include <cmath>
#include <utility>

#include "LoadUnits.h"
#include "Preparation.h"
#include "database/Statement.h"
#include "database/Transaction.h"
#include "platform/DateTime.h"

ConversionAborted::~ConversionAborted() = default;

ConvertThread::ConvertThread(bool createSuspended, std::shared_ptr<CaQelDatabase> database,
                             int32_t totalRows, int32_t unitCode,
                             platform::Dispatcher& dispatcher)
    : platform::TThread(createSuspended, dispatcher),
      m_pDatabase(std::move(database)),
      m_nUnitCode(unitCode),
      m_nTotalRows(totalRows) {}

ConvertThread::~ConvertThread() = default;

// While the worker runs, a lock wait of its connection also ends on the
// worker's stop request (Abort, Ctrl-C); the front end's own wait comes back after.
class ConvertThread::StopOnTerminate {
public:
    explicit StopOnTerminate(ConvertThread& worker)
        : m_database(dynamic_cast<CQelDatabase_SQLite*>(worker.m_pDatabase.get())) {
        if (m_database == nullptr) return;
        m_saved = m_database->GetLockWait();
        LockWait wait = m_saved;
        // The front end's own stop becomes the worker's, so the worker sees it
        // as the stop it is, whichever of the two noticed it first.
        wait.stopRequested = [&worker, outer = m_saved.stopRequested] {
            if (!worker.Terminated() && outer && outer()) worker.Terminate();
            return worker.Terminated();
        };
        m_database->SetLockWait(std::move(wait));
    }
    ~StopOnTerminate() {
        if (m_database != nullptr) m_database->SetLockWait(std::move(m_saved));
    }
    StopOnTerminate(const StopOnTerminate&) = delete;
    StopOnTerminate& operator=(const StopOnTerminate&) = delete;

private:
    CQelDatabase_SQLite* m_database;
    LockWait m_saved;
};

void ConvertThread::Execute() {
    const StopOnTerminate stopScope(*this);
    m_nLockGiveUpsBefore = LockWaitsGivenUp();
    try {
        Convert();
    } catch (const std::exception& e) {
        EndAfterException(e.what());
    } catch (...) {
        EndAfterException("an unknown error");
    }
}

void ConvertThread::Convert() {
    m_dStartTime = platform::Now();
    // The gram rule knows kilograms and pounds only; any other code would be
    // taken for pounds. The front ends ask the user first; this is the last guard.
    if (m_nUnitCode != gs::kUnitKilograms && m_nUnitCode != gs::kUnitPounds) {
        Fail("The conversion needs the unit of the stored loads: kg or lb.");
        Conclude(nullptr, false);
        return;
    }
    m_pDatabase->SetCacheSize(20000);
    // Immediate, so the write lock is taken here, where the busy handler waits
    // for another writer. A deferred transaction would ask for it at the first
    // UPDATE, already reading, and the engine then gives up at once. Leaving
    // this function any way but through a successful commit rolls it back.
    gs::db::Transaction transaction(Handle());
    if (!transaction.ok()) {
        Fail("The conversion could not begin: " + transaction.begun().message);
        Conclude(nullptr, false);
        return;
    }

    // Another run may have converted the file since it was prepared; only
    // inside the write lock is the answer final.
    if (gs::IsAlreadyConverted(Handle())) {
        m_failure = FailureKind::AlreadyConverted;
        Fail("Database has already been converted!");
        AddStatusLine(m_strFailureReason);
        Conclude(&transaction, false);
        return;
    }

    using Pass = bool (ConvertThread::*)();
    static constexpr Pass kPasses[] = {
        &ConvertThread::ConvertTrExercs, &ConvertThread::ConvertHiExercs,
        &ConvertThread::ConvertP_MaxTest, &ConvertThread::ConvertSCTempl,
        &ConvertThread::ConvertTrProgs,  &ConvertThread::ConvertSpSet};
    for (const Pass pass : kPasses) {
        (this->*pass)();
        if (m_bAborted || m_bFailed) break;
    }

    // The records go into the same transaction as the loads: a file must
    // never be left converted but unmarked, or a second run would convert it again.
    const bool committed = !m_bAborted && !m_bFailed && WriteCompletionRecordsAndCommit(transaction);
    Conclude(&transaction, committed);
}

void ConvertThread::Conclude(gs::db::Transaction* transaction, bool committed) {
    if (committed) {
        m_outcome = ConversionOutcome::Completed;
        AddStatusLine("Conversion finished successfully.");
        return;
    }
    // A stop request that ended a lock wait made the statement fail: that is
    // the user's stop, not an engine failure.
    const bool waitGivenUp = LockWaitsGivenUp() != m_nLockGiveUpsBefore;
    const bool aborted = m_bAborted || (m_bFailed && waitGivenUp && Terminated());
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

void ConvertThread::EndAfterException(const std::string& what) {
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
        // The control that threw may throw again; the outcome is what counts.
    }
}

int ConvertThread::LockWaitsGivenUp() const {
    const auto* database = dynamic_cast<const CQelDatabase_SQLite*>(m_pDatabase.get());
    return database != nullptr ? database->LockWaitsGivenUp() : 0;
}

bool ConvertThread::WriteCompletionRecordsAndCommit(gs::db::Transaction& transaction) {
    // An I/O error or a full disk can make the engine roll the whole
    // transaction back on its own. A record written after that would commit by
    // itself and mark an unconverted file as converted, so every write checks
    // that the transaction is still there.
    if (!InTransaction() || !WriteLogRecord() || !MarkUnitAsGram() || !InTransaction())
        return false;
    std::string marker;
    if (!ReadUnitMarker(marker)) {
        Fail(std::string("The database could not be marked as converted: ") +
             gs::db::ErrorText(Handle()));
        return false;
    }
    if (marker != gs::kGramMarker) {
        Fail("The database could not be marked as converted: QelDBSettings reads \"" + marker +
             "\" after \"gram\" was written.");
        return false;
    }
    // The last moment a stop request is taken for certain; one that comes
    // while the commit waits for a lock still ends that wait.
    if (Terminated()) {
        m_bAborted = true;
        AddStatusLine("Aborted by user");
        return false;
    }
    const gs::db::Result commit = transaction.Commit();
    if (!commit) Fail("The conversion could not be committed: " + commit.message);
    return commit.ok();
}

bool ConvertThread::InTransaction() {
    if (sqlite3_get_autocommit(Handle()) == 0) return true;
    FailTransactionLost();
    return false;
}

void ConvertThread::FailTransactionLost() {
    Fail("The database engine abandoned the conversion's transaction.");
}

void ConvertThread::Fail(const std::string& reason) {
    if (!m_bFailed) m_strFailureReason = reason;
    m_bFailed = true;
}

void ConvertThread::ReportProgress(int32_t done, int32_t maximum) {
    m_nPosition = done;
    m_nMaximum = maximum;
    m_bProgressPending = true;
    // A blocking hand-over per row would make the window the bottleneck, and
    // even reading the clock for every row costs about a per cent of the
    // conversion: it is read every few rows, well within one interval.
    constexpr int32_t kRowsPerClockReading = 32;
    if (ProgressInterval.count() > 0 && ++m_nRowsSinceClock < kRowsPerClockReading) return;
    m_nRowsSinceClock = 0;
    if (std::chrono::steady_clock::now() - m_lastHandOver >= ProgressInterval) FlushProgress();
}

void ConvertThread::FlushProgress() {
    if (!m_bProgressPending) return;
    m_bProgressPending = false;
    m_strCounterText = std::to_string(m_nPosition) + " / " + std::to_string(m_nTotalRows);
    Synchronize([this] { ApplyProgress(); });
    m_lastHandOver = std::chrono::steady_clock::now();
}

void ConvertThread::ApplyProgress() {
    if (ProgressBar) {
        // Keep the position within the maximum at every moment.
        if (ProgressBar->Maximum() < m_nPosition) {
            ProgressBar->SetMaximum(m_nMaximum);
            ProgressBar->SetPosition(m_nPosition);
        } else {
            ProgressBar->SetPosition(m_nPosition);
            ProgressBar->SetMaximum(m_nMaximum);
        }
        ProgressBar->Repaint();
    }
    if (CounterLabel) CounterLabel->SetCaption(m_strCounterText);
    if (TimeLeftLabel) {
        TimeLeftLabel->SetCaption(
            TimeLeftText(m_nPosition, m_nMaximum, m_dStartTime, platform::Now()));
    }
}

std::string ConvertThread::TimeLeftText(int32_t position, int32_t maximum, double startTime,
                                        double now) {
    std::string text = "Estimated time left: ";
    if (position == 0) return text + "-";
    const auto elapsed = static_cast<int64_t>(std::fabs(now - startTime) * 86400.0);
    // 64-bit: elapsed seconds times a million rows left overflows 32 bits.
    const int64_t left = elapsed * (static_cast<int64_t>(maximum) - position) / position;
    const int64_t sec = left % 60;
    const int64_t min = ((left - sec) / 60) % 60;
    const int64_t hours = (left - sec - 60 * min) / 3600;
    if (hours > 0) {
        text += std::to_string(hours) + " hours, " + std::to_string(min) + " min, " +
                std::to_string(sec) + " sec";
    } else if (min > 0) {
        text += std::to_string(min) + " min, " + std::to_string(sec) + " sec";
    } else if (sec > 0) {
        text += std::to_string(sec) + " sec";
    }
    return text;
}

void ConvertThread::AddStatusLine(const std::string& text) {
    // Progress first, so the window never shows a line ahead of its rows.
    FlushProgress();
    m_strStatusText = text;
    Synchronize([this] { ApplyStatusLine(); });
}

void ConvertThread::ApplyStatusLine() {
    if (!ActionMemo) return;
    ActionMemo->AppendLine(m_strStatusText);
    ActionMemo->Repaint();
}

void ConvertThread::ShowEngineError(int line) {
    FlushProgress();
    const std::string text =
        "ConvertThread:" + std::to_string(line) + " " + sqlite3_errmsg(Handle());
    Synchronize([this, &text] {
        if (MessageBoxes) MessageBoxes->ShowMessage(text);
    });
}
