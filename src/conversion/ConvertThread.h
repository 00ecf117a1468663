#pragma once
// The conversion worker: six passes over the client database in one
// transaction, with progress, abort and completion records.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "database/QelDatabase.h"
#include "database/Statement.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Thread.h"

// Thrown by a pass when it sees the stop request; never leaves the pass.
class ConversionAborted : public platform::Exception {
public:
    using platform::Exception::Exception;
    ~ConversionAborted() override;
};

enum class ConversionOutcome {
    NotRun,     // Execute was skipped (stopped before it began) or has not ended
    Completed,  // committed; completion records written
    Aborted,    // stopped by the user; rolled back
    Failed,     // an engine failure; rolled back (see FailureReason)
};

// Why a Failed conversion failed, where a front end says more than the reason.
enum class FailureKind {
    Engine,            // the engine refused something; FailureReason says what
    AlreadyConverted,  // another run converted the file first; nothing was written
    Locked,            // another program held the file longer than the lock wait
};

namespace gs::db {
class Transaction;
}

class ConvertThread : public platform::TThread {
public:
    // The worker shares the database object with its creator, so it stays alive
    // however the window moves on. `dispatcher` is the main thread.
    ConvertThread(bool createSuspended, std::shared_ptr<CaQelDatabase> database,
                  int32_t totalRows, int32_t unitCode, platform::Dispatcher& dispatcher);
    ~ConvertThread() override;

    // Controls the worker reports into; any may be null. Not owned; they must
    // outlive the thread. Touched only on the main thread.
    platform::ProgressBarControl* ProgressBar = nullptr;
    platform::LabelControl* TimeLeftLabel = nullptr;
    platform::LabelControl* CounterLabel = nullptr;
    platform::LineListControl* ActionMemo = nullptr;
    // Where engine-error messages go (a modal box in the window); may be null.
    platform::Dialogs* MessageBoxes = nullptr;

    // The least time between two progress hand-overs to the main thread. The
    // last row of each pass is always handed over. Zero hands over every row.
    std::chrono::milliseconds ProgressInterval{50};

    // Read after OnTerminate has run.
    ConversionOutcome Outcome() const { return m_outcome; }
    const std::string& FailureReason() const { return m_strFailureReason; }
    FailureKind Failure() const { return m_failure; }
    // True from the moment the worker has taken a stop request (Terminate) as
    // its decision to roll back: from then on nothing is committed. A stop
    // that comes while the commit is already writing is never taken.
    bool StopAccepted() const { return m_bStopAccepted.load(); }
    int32_t UnitCode() const { return m_nUnitCode; }
    int32_t RowsDone() const { return m_nRowsDone; }

    // "Estimated time left: " and the estimate, as shown beside the progress bar.
    static std::string TimeLeftText(int32_t position, int32_t maximum, double startTime,
                                    double now);

protected:
    // Runs the conversion and ends with an outcome other than NotRun whatever
    // happens, an exception from a control included; the database is rolled
    // back unless the commit succeeded.
    void Execute() override;

private:
    class StopOnTerminate;
    struct PassSpec;
    struct PassState;
    struct PassFunctionsImpl;
    enum class SetBasedResult { Unavailable, Finished, Stopped };

    // The six passes, in the order Execute runs them.
    bool ConvertTrExercs();
    bool ConvertHiExercs();
    bool ConvertP_MaxTest();
    bool ConvertSCTempl();
    bool ConvertTrProgs();
    bool ConvertSpSet();
    bool RunPass(const PassSpec& pass);
    // One UPDATE for the whole pass, its functions doing what the row loop
    // does per row; Unavailable when it cannot be prepared (the row loop then runs).
    SetBasedResult RunSetBased(const PassSpec& pass, PassState& state);
    bool RunRowLoop(const PassSpec& pass, PassState& state, gs::db::Statement& select);
    bool FailPass(const PassSpec& pass, int32_t rowsBefore, const std::string& engineMessage);
    static bool TableOrViewExists(sqlite3* db, const char* table);

    void ReportProgress(int32_t done, int32_t maximum);
    void FlushProgress();
    void ApplyProgress();
    void AddStatusLine(const std::string& text);
    void ApplyStatusLine();
    void ShowEngineError(int line);
    void Fail(const std::string& reason);

    void Convert();
    void Conclude(gs::db::Transaction* transaction, bool committed);
    void EndAfterException(const std::string& what);
    int LockWaitsGivenUp() const;

    // Each returns false after Fail, once nothing more may be written.
    bool WriteCompletionRecordsAndCommit(gs::db::Transaction& transaction);
    bool InTransaction();
    void FailTransactionLost();
    bool WriteLogRecord();
    // Whether the row just written reads back as written.
    bool LogRowKept(int64_t rowid, int id, const std::string& description);
    bool MarkUnitAsGram();
    bool ReadUnitMarker(std::string& unit);
    bool CreateSettingsTable();
    bool InsertGramMarker();

    sqlite3* Handle() const { return m_pDatabase->GetHandle(); }

    std::shared_ptr<CaQelDatabase> m_pDatabase;
    int32_t m_nUnitCode;
    int32_t m_nTotalRows;
    int32_t m_nRowsDone = 0;
    double m_dStartTime = 0.0;
    int32_t m_nPosition = 0;
    int32_t m_nMaximum = 0;
    bool m_bAborted = false;
    bool m_bFailed = false;
    std::atomic<bool> m_bStopAccepted{false};
    int m_nLockGiveUpsBefore = 0;
    FailureKind m_failure = FailureKind::Engine;
    bool m_bProgressPending = false;
    std::chrono::steady_clock::time_point m_lastHandOver{};
    int32_t m_nRowsSinceClock = 0;
    std::string m_strStatusText;
    std::string m_strCounterText;
    std::string m_strFailureReason;
    ConversionOutcome m_outcome = ConversionOutcome::NotRun;
};
