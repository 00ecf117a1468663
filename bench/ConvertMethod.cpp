// The real conversion: the Converter the session runs, on this thread.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Methods.h"
#include "conversion/Converter.h"
#include "conversion/Preparation.h"
#include "conversion/proof/ExpectedDigests.h"
#include "conversion/proof/ProofBeforeCommit.h"
#include "database/Statement.h"

namespace gs::bench {

namespace {

// Keeps the last line and message, for a run that does not complete.
class LastWords : public ConversionObserver {
public:
    void Progress(const ConversionProgress&) override {}
    void StatusLine(const std::string& text) override { line = text; }
    void EngineError(const std::string& text) override { message = text; }
    // A measured run is never asked to stop, so it ends by completing or by failing.
    bool StopRequested() const override { return false; }
    std::string line;
    std::string message;
};

}  // namespace

namespace {

// Both entry points end here. Each early return leaves `timing.ok` false with a reason set, and an
// empty `backupPath` means no proof and no digest thread.
Timing Convert(const std::string& path, Unit unit, const std::string& backupPath,
               bool holdChanges) {
    Timing timing;
    // Comes before the database is opened, because SQLite must not be shut down while a connection
    // exists.
    if (holdChanges && !RestartOnPagePool(timing)) return timing;
    auto database = std::make_shared<CQelDatabase_SQLite>(gs::kDatabaseObjectName);
    if (!database->Open(path.c_str())) {
        SetError(timing, "cannot open " + path);
        return timing;
    }
    // Counted before the stopwatch starts, and used again below to check how many rows were
    // visited.
    const int32_t total = gs::CountRows(database->GetHandle(), nullptr).total;
    // With spilling off, changed pages stay in the cache until COMMIT instead of being written to
    // the file midway.
    if (holdChanges) {
        if (const gs::db::Result held =
                gs::db::Exec(database->GetHandle(), "PRAGMA cache_spill = OFF;");
            !held) {
            SetError(timing, "cannot hold the changes: " + held.message);
            return timing;
        }
    }

    LastWords observer;
    Converter converter(*database, unit, total);
    ConversionOptions options;
    // As the session proves: the backup's digests taken beside the passes.
    proof::ExpectedDigests expected;
    std::jthread digesting;
    const proof::DigestsBeside beside{proof::DigestKey::Random(),
                                      [&digesting]() -> std::optional<std::string> {
                                          // Waits for the digests before `expected` is read. The
                                          // thread is captured by reference because it only starts
                                          // further down, and `joinable` lets a second call pass
                                          // straight through.
                                          if (digesting.joinable()) digesting.join();
                                          return std::nullopt;
                                      },
                                      &expected};
    if (!backupPath.empty()) options.beforeCommit = proof::ProofStep(backupPath, unit, &beside);

    // Started ahead of the digest thread, so the time of a proven run covers that work too.
    const Stopwatch stopwatch;
    if (!backupPath.empty())
        digesting = std::jthread(
            [&] { expected = proof::DigestExpectedTables(backupPath, unit, beside.key); });
    converter.Run(observer, options);
    stopwatch.Stop(timing);

    // Filled in before the checks, so a failed run still reports its rows and memory.
    timing.rows = converter.RowsDone();
    timing.sqlitePeak = SqlitePeakBytes();
    if (converter.Outcome() != ConversionOutcome::Completed) {
        SetError(timing, "conversion did not complete: " + converter.FailureReason() + " " +
                             observer.message + " / " + observer.line);
        return timing;
    }
    // A completed run must also have visited exactly the rows counted: 99,999 of 100,000 is a
    // failure.
    if (timing.rows != total) {
        SetError(timing, "visited " + std::to_string(timing.rows) + " of " + std::to_string(total) +
                             " rows");
        return timing;
    }
    timing.ok = true;
    return timing;
}

}  // namespace

Timing ConvertOnce(const std::string& path, Unit unit, const std::string& backupPath) {
    return Convert(path, unit, backupPath, false);
}

Timing ConvertHeld(const std::string& path, Unit unit) {
    return Convert(path, unit, {}, true);
}

}  // namespace gs::bench
