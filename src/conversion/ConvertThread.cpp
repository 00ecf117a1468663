/*
 * Runs the converter on a worker thread and relays its reports to the window. Execute swaps in a
 * lock wait that heeds the stop request, then runs the conversion, which calls back into Progress,
 * StatusLine and EngineError on the worker. Each of these goes through Synchronize, so controls
 * are touched on the main thread while the worker waits.
 */
#include "ConvertThread.h"

#include <cmath>
#include <utility>

#include "TimeLeft.h"
#include "platform/DateTime.h"

// The converter is built from the member, not the parameter, which has already been moved from;
// this relies on m_pDatabase being declared before m_converter.
ConvertThread::ConvertThread(bool createSuspended, std::shared_ptr<CaQelDatabase> database,
                             int32_t totalRows, gs::Unit unit, gs::platform::Dispatcher& dispatcher)
    : gs::platform::TThread(createSuspended, dispatcher),
      m_pDatabase(std::move(database)),
      m_nTotalRows(totalRows),
      m_converter(*m_pDatabase, unit, totalRows) {}

ConvertThread::~ConvertThread() = default;

// While the worker runs, a lock wait of its connection also ends on the
// worker's stop request (Abort, Ctrl-C); the front end's own wait comes back after.
class ConvertThread::StopOnTerminate {
public:
    explicit StopOnTerminate(ConvertThread& worker)
        : m_database(dynamic_cast<CQelDatabase_SQLite*>(worker.m_pDatabase.get())) {
        // For another kind of database the cast gives null, and both constructor and destructor
        // leave the lock wait alone.
        if (m_database == nullptr) return;
        m_saved = m_database->GetLockWait();
        gs::LockWait wait = m_saved;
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
    gs::LockWait m_saved;
};

void ConvertThread::Execute() {
    // Must stand before Run, so that the saved wait returns only once Run has ended, rollback
    // included.
    const StopOnTerminate stopScope(*this);
    m_converter.Run(*this, {.progressInterval = ProgressInterval, .beforeCommit = BeforeCommit});
}

void ConvertThread::Progress(const gs::ConversionProgress& progress) {
    m_progress = progress;
    // While proving, position counts checked rows, so the caption keeps the last count of
    // converted rows.
    if (!progress.proving)
        m_strCounterText = std::to_string(progress.position) + " / " + std::to_string(m_nTotalRows);
    Synchronize([this] { ApplyProgress(); });
}

void ConvertThread::StatusLine(const std::string& text) {
    Synchronize([this, &text] {
        if (!ActionMemo) return;
        ActionMemo->AppendLine(text);
        ActionMemo->Repaint();
    });
}

void ConvertThread::EngineError(const std::string& text) {
    Synchronize([this, &text] {
        if (MessageBoxes) MessageBoxes->ShowMessage(text);
    });
}

void ConvertThread::ApplyProgress() {
    const int32_t position = m_progress.position;
    const int32_t maximum = m_progress.maximum;
    if (ProgressBar) {
        // Keep the position within the maximum at every moment.
        if (ProgressBar->Maximum() < position) {
            // With the bar at 80 of 100 and progress 150 of 200, the maximum must grow first. With
            // progress 20 of 50, the position must drop first, or 80 would exceed 50.
            ProgressBar->SetMaximum(maximum);
            ProgressBar->SetPosition(position);
        } else {
            ProgressBar->SetPosition(position);
            ProgressBar->SetMaximum(maximum);
        }
        ProgressBar->Repaint();
    }
    if (CounterLabel) CounterLabel->SetCaption(m_strCounterText);
    if (TimeLeftLabel) {
        TimeLeftLabel->SetCaption(
            TimeLeftText(position, maximum, m_progress.startTime, gs::platform::Now()));
    }
}

std::string ConvertThread::TimeLeftText(int32_t position, int32_t maximum, double startTime,
                                        double now) {
    return gs::TimeLeftText(position, maximum, startTime, now);
}
