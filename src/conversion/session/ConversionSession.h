#pragma once
// One conversion of one file, whole: the write lock, the checks, the backup,
// the passes, the proof against the backup, the records and COMMIT, ending in
// one result. The front ends ask the person before it starts and show what it
// reports; they repeat none of its steps. It never waits for a person: every
// question is asked before it starts, or after it ended with a result that
// calls for one (a backup that could not be made, a file converted before).

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "conversion/Converter.h"
#include "conversion/LoadUnits.h"
#include "conversion/PreFlight.h"
#include "conversion/session/ConversionReport.h"

namespace gs {

struct ConversionRequest {
    std::string path;           // UTF-8; an existing regular file
    Unit unit = Unit::Unknown;  // the unit of the stored loads: kg or lb
    int32_t expectedRows = 0;   // the progress maximum (the preparation's count)
    bool backup = true;         // and prove the result against it before COMMIT
    // The file's Log names an earlier conversion by this program but the
    // marker is gone: the person has said the loads are still in `unit`.
    bool convertAgain = false;
    // The most the run waits for another program's lock before its first
    // write, all waits together; and again at most this long at COMMIT.
    std::chrono::milliseconds lockWait = kDefaultLockWait;
    std::chrono::milliseconds progressInterval{50};
    std::string unitSource;   // where the unit came from, in words, for the report
    bool writeReport = true;  // the report beside the database, once committed
    PreFlightSystem system;   // how the checks ask the system; the real one by default
};

// What a run says while it runs. Every call comes on the run's thread, in
// order, and must return at once: a front end queues what it shows.
class SessionObserver {
public:
    virtual ~SessionObserver();
    virtual void Progress(const ConversionProgress& progress) = 0;
    // One line of the action list.
    virtual void StatusLine(const std::string& text) = 0;
    // One engine failure in the product's words ("ConvertThread:874 ...").
    virtual void EngineError(const std::string& text) = 0;
    // A wait for another program's lock began.
    virtual void WaitingForLock() = 0;
};

struct ConversionResult {
    ConversionOutcome outcome = ConversionOutcome::NotRun;
    FailureKind failure = FailureKind::Engine;  // when Failed
    std::string reason;                         // when Failed
    int32_t rowsDone = 0;
    // Where the backup is; only when the conversion committed with one.
    std::optional<std::string> backupPath;
    bool proven = false;                    // committed only after the proof against the backup
    std::vector<PreFlightCheck> preFlight;  // the checks under the lock; empty when not reached
    // The report of a committed conversion; when it could not be written the
    // conversion still stands, and reportError says why.
    std::optional<WrittenReport> report;
    std::string reportError;
};

// "The database's Log says ..." for FailureKind::ConvertedBefore.
extern const char kConvertedBeforeText[];

// Runs the whole conversion on the calling thread. A stop request through
// `stop` is honoured at every moment until COMMIT begins: the lock wait, the
// checks, the backup, the passes, the proof and COMMIT's own lock wait; it
// ends the run Aborted with the file as it was. A run that does not commit
// leaves no new backup and gives an earlier backup its name back. Never throws.
ConversionResult RunConversion(const ConversionRequest& request, SessionObserver& observer,
                               const std::stop_token& stop);

}  // namespace gs
