#include "EngineHarness.h"

#include <sqlite3.h>

#include <cstring>

#include "conversion/Catalogue.h"
#include "conversion/Preparation.h"

namespace testsupport {

namespace {

// An authorizer that refuses the row function: the one-statement UPDATE of a
// pass then cannot be prepared, as on a connection that does not allow it.
int RefuseRowFunction(void*, int action, const char*, const char* name, const char*, const char*) {
    return action == SQLITE_FUNCTION && name != nullptr && std::strcmp(name, sql::kRowFunction) == 0
               ? SQLITE_DENY
               : SQLITE_OK;
}

}  // namespace

RunResult RunConversion(const std::string& path, const RunOptions& options) {
    gs::platform::LoopDispatcher dispatcher;
    ThreadCheck check;
    check.dispatcher = &dispatcher;
    RecordingBar bar(check);
    RecordingLabel counter(check);
    RecordingLabel timeLeft(check);
    RecordingLines memo(check);
    memo.counter = &counter;
    RecordingDialogs dialogs(check);

    auto database = std::make_shared<CQelDatabase_SQLite>("Qel Database v.3.0");
    database->SetLockWait({options.lockWait, {}, {}});
    database->Open(path.c_str());
    if (options.rowByRow)
        sqlite3_set_authorizer(database->GetHandle(), &RefuseRowFunction, nullptr);
    const int32_t total = options.totalRows >= 0
                              ? options.totalRows
                              : gs::CountRows(database->GetHandle(), nullptr).total;

    auto worker = std::make_unique<ConvertThread>(true, database, total, options.unit, dispatcher);
    worker->ProgressInterval = options.progressInterval;
    worker->BeforeCommit = options.beforeCommit;
    worker->ProgressBar = &bar;
    worker->CounterLabel = &counter;
    worker->TimeLeftLabel = &timeLeft;
    worker->ActionMemo = &memo;
    worker->MessageBoxes = &dialogs;
    if (options.abortAfterRows == 0) {
        ConvertThread* raw = worker.get();
        memo.onLine = [raw, &options](const std::string& line) {
            raw->Terminate();
            if (options.onLine) options.onLine(line);
        };
    } else if (!options.abortAtLine.empty()) {
        ConvertThread* raw = worker.get();
        memo.onLine = [raw, &options](const std::string& line) {
            if (line == options.abortAtLine) raw->Terminate();
            if (options.onLine) options.onLine(line);
        };
    } else {
        memo.onLine = options.onLine;
    }
    if (options.abortAfterRows > 0) {
        ConvertThread* raw = worker.get();
        bar.onPosition = [raw, &options](int position) {
            if (position >= options.abortAfterRows) raw->Terminate();
        };
    }

    RunResult result;
    bool ended = false;
    worker->OnTerminate = [&] {
        check.Touch();
        ended = true;
    };
    if (options.terminateBeforeStart) worker->Terminate();
    worker->Resume();
    dispatcher.RunUntil([&] { return ended; });
    worker->WaitFor();

    result.outcome = worker->Outcome();
    result.failure = worker->Failure();
    result.leftInTransaction = sqlite3_get_autocommit(database->GetHandle()) == 0;
    result.failureReason = worker->FailureReason();
    result.rowsDone = worker->RowsDone();
    result.lines = memo.lines;
    result.countersAtLines = memo.countersAtLines;
    result.messages = dialogs.messages;
    result.counter = counter.caption;
    result.timeLeft = timeLeft.caption;
    result.offMainThread = check.offMainThread.load();
    return result;
}

}  // namespace testsupport
