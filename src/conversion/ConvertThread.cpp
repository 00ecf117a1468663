#include "ConvertThread.h"

#include <cmath>
#include <utility>

#include "Preparation.h"
#include "database/Statement.h"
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

void ConvertThread::Execute() {
    m_dStartTime = platform::Now();
    m_pDatabase->SetCacheSize(20000);
    // Immediate, so the write lock is taken here, where the busy handler waits
    // for another writer. A deferred transaction would ask for it at the first
    // UPDATE, already reading, and the engine then gives up at once.
    if (!gs::db::Exec(Handle(), "BEGIN IMMEDIATE TRANSACTION;")) {
        Fail(std::string("The conversion could not begin: ") + sqlite3_errmsg(Handle()));
        m_outcome = ConversionOutcome::Failed;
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
    if (!m_bAborted && !m_bFailed) WriteCompletionRecordsAndCommit();

    if (m_bAborted || m_bFailed) {
        AddStatusLine("Canceling changes.");
        m_pDatabase->Rollback();
        m_outcome = m_bAborted ? ConversionOutcome::Aborted : ConversionOutcome::Failed;
        return;
    }
    AddStatusLine("Conversion finished successfully.");
    m_outcome = ConversionOutcome::Completed;
}

void ConvertThread::WriteCompletionRecordsAndCommit() {
    // An I/O error or a full disk can make the engine roll the whole
    // transaction back on its own. A record written after that would commit by
    // itself and mark an unconverted file as converted, so every write checks
    // that the transaction is still there.
    if (!InTransaction() || !WriteLogRecord() || !MarkUnitAsGram() || !InTransaction()) return;
    std::string marker;
    if (!ReadUnitMarker(marker)) {
        Fail(std::string("The database could not be marked as converted: ") +
             gs::db::ErrorText(Handle()));
    } else if (marker != gs::kGramMarker) {
        Fail("The database could not be marked as converted: QelDBSettings reads \"" + marker +
             "\" after \"gram\" was written.");
    } else if (!m_pDatabase->Commit()) {
        Fail(std::string("The conversion could not be committed: ") + gs::db::ErrorText(Handle()));
    }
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
