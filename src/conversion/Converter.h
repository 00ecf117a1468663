#pragma once
// One conversion, from BEGIN to COMMIT: the transaction, the six passes and
// the completion records, run on whatever thread calls Run. It knows no
// thread and no window: what it has to say goes to a ConversionObserver.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "conversion/LoadUnits.h"
#include "database/QelDatabase.h"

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
    // The file's Log names a conversion by this program although the marker
    // is missing; converting again would multiply the loads once more.
    ConvertedBefore,
    PreFlight,  // a check under the lock found the conversion would fail
    Backup,     // the backup could not be made; nothing was converted
};

namespace gs {

struct ConversionPass;
namespace db {
class Statement;
class Transaction;
struct Result;
}  // namespace db

// Where the rows stand, as handed over to the front end.
struct ConversionProgress {
    int32_t position = 0;    // rows visited so far, over all passes
    int32_t maximum = 0;     // the rows the front end was told to expect
    double startTime = 0.0;  // platform::Now() when the conversion began
    // The rows are the proof's, checked of those to check, after the passes;
    // the converted rows' count stands as it was.
    bool proving = false;
};

// What a conversion says while it runs. Every call comes on the converting
// thread, in order; an exception a call throws ends the conversion, rolled back.
class ConversionObserver {
public:
    virtual ~ConversionObserver();
    // At most once per progress interval, and before every line.
    virtual void Progress(const ConversionProgress& progress) = 0;
    // One line of the action list ("Starting to edit TrExercs table...").
    virtual void StatusLine(const std::string& text) = 0;
    // One engine failure in the product's words ("ConvertThread:291 ...").
    virtual void EngineError(const std::string& text) = 0;
    // Polled between rows and while a lock is waited for: true ends the
    // conversion as the user's stop, rolled back.
    virtual bool StopRequested() const = 0;
    // Every row a pass left unchanged in whole or in part, with why; the
    // action list names only the first few of each pass.
    virtual void RowKept(const char* table, int64_t rowid, bool partly, const std::string& reason);
};

// Runs on the open connection after the passes and the completion records,
// inside the transaction, just before COMMIT; it may report through the
// observer. A reason it returns fails the conversion with that reason
// (FailureReason reads it as given), and the transaction is rolled back like
// after any other failure; a reason given while a stop is requested is the
// user's abort.
using BeforeCommitCheck =
    std::function<std::optional<std::string>(sqlite3* db, ConversionObserver& observer)>;

// Why a step refused the conversion, as a front end tells the kinds apart.
struct StepRefusal {
    FailureKind kind = FailureKind::Engine;
    std::string reason;
};

// Runs on the open connection right after the write lock was taken and the
// marker found unset, before the first write: the checks and the backup that
// must see exactly what is converted. A refusal fails the conversion with it
// (an abort while a stop is requested), and nothing is written.
using AfterLockStep =
    std::function<std::optional<StepRefusal>(sqlite3* db, ConversionObserver& observer)>;

struct ConversionOptions {
    // The least time between two progress hand-overs. The last row of each
    // pass is always handed over. Zero hands over every row.
    std::chrono::milliseconds progressInterval{50};
    AfterLockStep afterLock{};
    // Asked after each pass: work that runs beside the passes (the backup)
    // can end the conversion before the rest of the passes, as afterLock can
    // before the first; the transaction is rolled back.
    std::function<std::optional<StepRefusal>()> betweenPasses{};
    BeforeCommitCheck beforeCommit{};
};

class Converter {
public:
    // `database` must stay open while Run runs; `totalRows` is what the front
    // end shows as the maximum.
    Converter(CaQelDatabase& database, Unit unit, int32_t totalRows);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The whole conversion. Ends with an outcome other than NotRun whatever
    // happens, an exception from the observer included; the database is
    // rolled back unless the commit succeeded. Never throws.
    void Run(ConversionObserver& observer, const ConversionOptions& options);

    ConversionOutcome Outcome() const { return m_outcome; }
    const std::string& FailureReason() const { return m_strFailureReason; }
    FailureKind Failure() const { return m_failure; }
    // True from the moment a stop request was taken as the decision to roll
    // back; safe to read from any thread while Run runs.
    bool StopAccepted() const { return m_bStopAccepted.load(); }
    Unit StoredUnit() const { return m_unit; }
    int32_t RowsDone() const { return m_nRowsDone; }
    // Rows each pass visited, in the order of the passes.
    const std::array<int32_t, 6>& RowsPerPass() const { return m_passRows; }

private:
    struct PassState;
    struct PassFunctionsImpl;
    enum class SetBasedResult { Unavailable, Finished, Stopped };

    void Convert();
    void Conclude(db::Transaction* transaction, bool committed);
    void EndAfterException(const std::string& what);
    int LockWaitsGivenUp() const;
    bool Stopping() const { return m_pObserver->StopRequested(); }

    // One pass of the table in PassTable.h.
    bool RunPass(const ConversionPass& pass);
    // One UPDATE for the whole pass, its functions doing what the row loop
    // does per row; Unavailable when it cannot be prepared (the row loop then runs).
    SetBasedResult RunSetBased(const ConversionPass& pass, PassState& state);
    bool RunRowLoop(const ConversionPass& pass, PassState& state, db::Statement& select);
    bool FailPass(const ConversionPass& pass, int32_t rowsBefore, const std::string& engineMessage);

    // Each returns false after Fail, once nothing more may be written.
    bool WriteCompletionRecordsAndCommit(db::Transaction& transaction);
    bool InTransaction();
    bool WriteLogRecord();
    // Whether the row just written reads back as written.
    bool LogRowKept(int64_t rowid, int id, const std::string& description);
    bool MarkUnitAsGram();
    db::Result InsertGramMarker();

    // The hand-over rhythm: progress is handed over at most once per
    // interval, and always before a line or a message.
    void ReportProgress();
    void FlushProgress();
    void AddStatusLine(const std::string& text);
    void ShowEngineError(int line, const std::string& engineMessage);
    void Fail(const std::string& reason);

    sqlite3* Handle() const { return m_database.GetHandle(); }

    CaQelDatabase& m_database;
    Unit m_unit;
    int32_t m_nTotalRows;
    ConversionObserver* m_pObserver = nullptr;  // while Run runs
    ConversionOptions m_options;
    int32_t m_nRowsDone = 0;
    std::array<int32_t, 6> m_passRows{};
    double m_dStartTime = 0.0;
    bool m_bAborted = false;
    bool m_bFailed = false;
    std::atomic<bool> m_bStopAccepted{false};
    int m_nLockGiveUpsBefore = 0;
    FailureKind m_failure = FailureKind::Engine;
    bool m_bProgressPending = false;
    std::chrono::steady_clock::time_point m_lastHandOver{};
    int32_t m_nRowsSinceClock = 0;
    std::string m_strFailureReason;
    ConversionOutcome m_outcome = ConversionOutcome::NotRun;
};

}  // namespace gs
