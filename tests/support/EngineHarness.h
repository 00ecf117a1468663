#pragma once
// Runs a real Converter against a database file, as the conversion session
// does, and records what it reported: the action lines, the row counter as a
// front end would show it, and the engine-error messages.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "conversion/Converter.h"
#include "database/LockWait.h"

namespace testsupport {

struct RunResult {
    ConversionOutcome outcome = ConversionOutcome::NotRun;
    std::string failureReason;
    int32_t rowsDone = 0;
    std::vector<std::string> lines;
    std::vector<std::string> countersAtLines;  // the row counter as each line appeared
    std::vector<std::string> messages;
    std::string counter;  // "rows done / rows expected", as the front ends show it
    FailureKind failure = FailureKind::Engine;
    // The connection still held a transaction after the run ended: its lock
    // would keep every other program out until the object goes.
    bool leftInTransaction = false;
};

struct RunOptions {
    gs::Unit unit = gs::Unit::Kilograms;
    int32_t totalRows = -1;  // -1: count them as the front ends do
    // Request the stop once this many rows are done (0: at the first line).
    int32_t abortAfterRows = -1;
    bool stopBeforeStart = false;
    std::string abortAtLine{};  // request the stop as this action line is reported
    // Zero reports every row; the front ends use 50 ms.
    std::chrono::milliseconds progressInterval{0};
    // How long the database object waits for another connection's lock.
    std::chrono::milliseconds lockWait = gs::kDefaultLockWait;
    // Called with every action line as it is reported, on the converting
    // thread; what it throws ends the conversion as the observer's failure.
    std::function<void(const std::string&)> onLine{};
    // Refuses the passes' one-statement form, so every pass runs row by row.
    bool rowByRow = false;
    // Runs inside the transaction just before COMMIT.
    gs::BeforeCommitCheck beforeCommit{};
};

// Converts the database at `path` and returns what a front end would have seen.
RunResult RunConversion(const std::string& path, const RunOptions& options);

}  // namespace testsupport
