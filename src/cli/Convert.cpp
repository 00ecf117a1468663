#include "Convert.h"

#include <chrono>
#include <filesystem>
#include <memory>

#include "ConsoleDialogs.h"
#include "ExitCodes.h"
#include "TerminalView.h"
#include "conversion/ConvertThread.h"
#include "conversion/LoadUnits.h"
#include "platform/LoopDispatcher.h"
#include "platform/Utf8Path.h"

namespace gs::cli {

namespace {

constexpr char kConfirmText[] = "Are you sure you want to convert the load values?";

ConvertReport& Finish(ConvertReport& report, const char* outcome, int exitCode,
                      const std::string& message) {
    report.outcome = outcome;
    report.exitCode = exitCode;
    report.message = message;
    return report;
}

// Runs the worker to its end on this thread's loop; a stop request becomes
// Terminate, and the loop goes on until the rollback is done.
void RunWorker(ConvertThread& worker, platform::LoopDispatcher& dispatcher, ConsoleIo& io,
               TerminalView& view) {
    bool ended = false;
    bool stopSent = false;
    worker.OnTerminate = [&ended] { ended = true; };
    worker.SetPriority(platform::ThreadPriority::Lower);
    worker.Resume();
    dispatcher.RunUntil(
        [&] {
            if (!stopSent && io.stopRequested && io.stopRequested()) {
                stopSent = true;
                worker.Terminate();
                view.ClearProgress();
                io.err << "Stopping: the conversion is being rolled back..." << std::endl;
            }
            return ended;
        },
        // Ctrl-C is noticed within this time even while the worker hands nothing over.
        std::chrono::milliseconds(20));
    worker.WaitFor();
}

}  // namespace

ConvertReport RunConvert(const ConvertOptions& options, ConsoleIo& io) {
    ConvertReport report;
    report.path = options.path;
    const auto refuse = [&](const char* outcome, int code, const std::string& message) -> ConvertReport& {
        io.err << message << std::endl;
        return Finish(report, outcome, code, message);
    };

    std::error_code ec;
    if (!std::filesystem::is_regular_file(platform::PathFromUtf8(options.path), ec))
        return refuse("refused", kExitUsage, "No such database file: " + options.path);

    const MessageSink sink = [&](const std::string& message) {
        report.engineMessages.push_back(message);
        io.err << message << std::endl;
    };
    PreparedDatabase prepared = PrepareDatabase(options.path, 0, sink);
    if (!prepared.readable) {
        return refuse("refused", kExitUsage,
                      "Wrong password: " + options.path + " cannot be read as a database.");
    }
    report.unitText = prepared.unitText;
    report.unitCode = options.unitCode.value_or(prepared.unitCode);
    report.counts = prepared.counts;
    if (prepared.alreadyConverted)
        return refuse("refused", kExitConverted, "Database has already been converted!");
    if (prepared.counts.total <= 0)
        return refuse("refused", kExitUsage, "Nothing to convert: the tables hold no rows.");

    if (!options.json) {
        io.out << "Database: " << options.path << "\n"
               << "Loads stored in " << UnitName(report.unitCode) << ", "
               << prepared.counts.total << " rows to visit." << std::endl;
    }
    if (!options.yes) {
        if (!io.inIsTerminal) {
            return refuse("refused", kExitUsage,
                          "Not converting: no terminal to confirm on. Pass --yes to convert "
                          "without the question.");
        }
        ConsoleDialogs question(io.in, io.err, io.err);
        if (!question.Confirm(kConfirmText, "Gramshift", platform::IconKind::Warning))
            return refuse("declined", kExitAborted, "Not converted; nothing was changed.");
    }

    if (io.armStop) io.armStop();
    if (!options.noBackup) {
        const std::string backupPath = BackupPathFor(options.path);
        std::string error;
        if (!MakeBackup(prepared.database->GetHandle(), backupPath, error)) {
            return refuse("failed", kExitFailed,
                          "The backup could not be made (" + error +
                              "); nothing was changed. --no-backup converts without one.");
        }
        report.backupPath = backupPath;
        if (!options.json) io.out << "Backup: " << backupPath << std::endl;
    }
    if (io.stopRequested && io.stopRequested())
        return refuse("aborted", kExitAborted, "Aborted by the user; the database was not changed.");

    platform::LoopDispatcher dispatcher;
    TerminalView view(options.json ? nullptr : &io.out, io.errIsTerminal ? &io.err : nullptr);
    ConsoleDialogs dialogs(io.in, io.err, io.err, &view);
    view.ProgressBar().SetMaximum(prepared.counts.total);
    view.CounterLabel().SetCaption("0 / " + std::to_string(prepared.counts.total));

    auto worker = std::make_unique<ConvertThread>(true, prepared.database, prepared.counts.total,
                                                  report.unitCode, dispatcher);
    worker->ProgressBar = &view.ProgressBar();
    worker->CounterLabel = &view.CounterLabel();
    worker->TimeLeftLabel = &view.TimeLeftLabel();
    worker->ActionMemo = &view.ActionList();
    worker->MessageBoxes = &dialogs;
    RunWorker(*worker, dispatcher, io, view);
    view.ClearProgress();

    const ConversionOutcome outcome = worker->Outcome();
    report.rowsDone = worker->RowsDone();
    report.failureReason = worker->FailureReason();
    worker.reset();
    report.actions = view.Lines();
    for (const std::string& message : dialogs.Messages()) report.engineMessages.push_back(message);

    switch (outcome) {
        case ConversionOutcome::Completed:
            if (!options.json) io.out << "Conversion finished." << std::endl;
            return Finish(report, "completed", kExitOk, "Conversion finished.");
        case ConversionOutcome::Failed:
            return refuse("failed", kExitFailed,
                          "Conversion failed. The database was not changed. " +
                              report.failureReason);
        case ConversionOutcome::Aborted:
        case ConversionOutcome::NotRun:
            break;
    }
    return refuse("aborted", kExitAborted, "Aborted by the user; the database was not changed.");
}

nlohmann::json ToJson(const ConvertReport& report) {
    nlohmann::json out = {{"command", "convert"},
                          {"database", report.path},
                          {"outcome", report.outcome},
                          {"exitCode", report.exitCode},
                          {"message", report.message},
                          {"unitCode", report.unitCode},
                          {"unit", UnitName(report.unitCode)},
                          {"unitText", report.unitText},
                          {"totalRows", report.counts.total},
                          {"rowsDone", report.rowsDone},
                          {"actions", report.actions},
                          {"engineMessages", report.engineMessages}};
    nlohmann::json tables = nlohmann::json::object();
    for (size_t i = 0; i < kConvertedTables.size(); ++i)
        tables[kConvertedTables[i]] = report.counts.perTable[i];
    out["rows"] = tables;
    out["backup"] = report.backupPath ? nlohmann::json(*report.backupPath) : nlohmann::json(nullptr);
    if (!report.failureReason.empty()) out["failureReason"] = report.failureReason;
    return out;
}

}  // namespace gs::cli
