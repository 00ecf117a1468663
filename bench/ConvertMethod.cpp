// The real conversion, driven the way the window and the command line drive it.

#include <chrono>
#include <memory>
#include <string>

#include "Methods.h"
#include "conversion/ConvertThread.h"
#include "conversion/Preparation.h"
#include "conversion/proof/ProofBeforeCommit.h"
#include "platform/LoopDispatcher.h"
#include "platform/PlainControls.h"

namespace gs::bench {

Timing ConvertWithThread(const std::string& path, Unit unit, const std::string& backupPath) {
    Timing timing;
    auto database = std::make_shared<CQelDatabase_SQLite>(gs::kDatabaseObjectName);
    if (!database->Open(path.c_str())) {
        SetError(timing, "cannot open " + path);
        return timing;
    }
    const int32_t total = gs::CountRows(database->GetHandle(), nullptr).total;

    // This thread is the window: every hand-over of the worker runs here.
    gs::platform::LoopDispatcher window;
    gs::platform::PlainProgressBar bar;
    gs::platform::PlainLabel counter;
    gs::platform::PlainLabel timeLeft;
    gs::platform::PlainLines lines;
    gs::platform::AcceptingDialogs messages;
    auto worker = std::make_unique<ConvertThread>(true, database, total, unit, window);
    worker->ProgressBar = &bar;
    worker->CounterLabel = &counter;
    worker->TimeLeftLabel = &timeLeft;
    worker->ActionMemo = &lines;
    worker->MessageBoxes = &messages;
    if (!backupPath.empty()) worker->BeforeCommit = proof::ProofStep(backupPath, unit);
    bool ended = false;
    worker->OnTerminate = [&ended] { ended = true; };

    const Stopwatch stopwatch;
    worker->Resume();
    window.RunUntil([&ended] { return ended; }, std::chrono::milliseconds(5));
    stopwatch.Stop(timing);
    worker->WaitFor();

    timing.rows = worker->RowsDone();
    timing.sqlitePeak = SqlitePeakBytes();
    if (worker->Outcome() != ConversionOutcome::Completed) {
        SetError(timing, "conversion did not complete: " + worker->FailureReason() + " " +
                             (messages.messages.empty() ? "" : messages.messages.back()) + " / " +
                             (lines.lines.empty() ? "" : lines.lines.back()));
        return timing;
    }
    if (timing.rows != total) {
        SetError(timing, "visited " + std::to_string(timing.rows) + " of " + std::to_string(total) +
                             " rows");
        return timing;
    }
    timing.ok = true;
    return timing;
}

}  // namespace gs::bench
