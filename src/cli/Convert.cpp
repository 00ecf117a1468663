#include "Convert.h"

#include <chrono>
#include <filesystem>
#include <memory>

#include "ConsoleDialogs.h"
#include "DatabaseFile.h"
#include "ExitCodes.h"
#include "LockNotices.h"
#include "PreFlightText.h"
#include "TerminalView.h"
#include "conversion/ConvertThread.h"
#include "conversion/PassTable.h"
#include "conversion/LoadUnits.h"
#include "conversion/proof/ProofBeforeCommit.h"
#include "database/Statement.h"
#include "platform/LoopDispatcher.h"
#include "platform/Utf8Path.h"

namespace gs::cli {

namespace {

constexpr char kConfirmText[] = "Are you sure you want to convert the load values?";
constexpr char kAbortedText[] = "Aborted by the user; the database was not changed.";

ConvertReport& Finish(ConvertReport& report, const char* outcome, int exitCode,
                      const std::string& message) {
    report.outcome = outcome;
    report.exitCode = exitCode;
    report.message = message;
    return report;
}

// Runs the worker to its end on this thread's loop; a stop request becomes
// Terminate, and the loop goes on until the rollback is done. The user hears
// of the rollback only once the worker has taken the stop as its decision: a
// stop that comes while the commit is writing cannot undo it.
void RunWorker(ConvertThread& worker, platform::LoopDispatcher& dispatcher, ConsoleIo& io,
               TerminalView& view, LockNotices& notices) {
    bool ended = false;
    bool stopSent = false;
    bool stopping = false;
    const auto sayStopping = [&] {
        // A worker stopped before it began has nothing to undo either.
        const bool certain = worker.StopAccepted() ||
                             (ended && worker.Outcome() == ConversionOutcome::NotRun);
        if (stopping || !certain) return;
        stopping = true;
        view.ClearProgress();
        io.err << "Stopping: the conversion is being rolled back..." << std::endl;
    };
    worker.OnTerminate = [&ended] { ended = true; };
    worker.SetPriority(platform::ThreadPriority::Lower);
    worker.Resume();
    dispatcher.RunUntil(
        [&] {
            notices.Flush([&view] { view.ClearProgress(); });
            if (!stopSent && io.stopRequested && io.stopRequested()) {
                stopSent = true;
                worker.Terminate();
            }
            if (stopSent) sayStopping();
            return ended;
        },
        // Ctrl-C is noticed within this time even while the worker hands nothing over.
        std::chrono::milliseconds(20));
    worker.WaitFor();
    notices.Flush([&view] { view.ClearProgress(); });
    if (stopSent) sayStopping();
    if (stopSent && worker.Outcome() == ConversionOutcome::Completed) {
        view.ClearProgress();
        io.err << "The stop came too late: the conversion had already been committed." << std::endl;
    }
}

// Why a file whose conversion would visit no rows has nothing to convert, in
// the words of its rows: those the passes leave out are not "no rows".
std::string NothingToConvert(sqlite3* db) {
    const auto count = [db](const char* sqlText) {
        return db::QueryLastInt(db, sqlText, 0);
    };
    const int32_t exercises = count("SELECT count(*) FROM TrExercs;") +
                              count("SELECT count(*) FROM HiExercs;");
    const int32_t maxTests = count("SELECT count(*) FROM P_MaxTest;");
    if (exercises <= 0 && maxTests <= 0) return "Nothing to convert: the tables hold no rows.";
    return "Nothing to convert: only exercise rows of company 1 and P_MaxTest rows of company "
           "type 1 are converted; this file's " + std::to_string(exercises) +
           " exercise rows and " + std::to_string(maxTests) +
           " P_MaxTest rows belong to others, and the other load tables are empty.";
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
    if (!std::filesystem::exists(platform::PathFromUtf8(options.path), ec) && !ec)
        return refuse("refused", kExitUsage, "No such database file: " + options.path);
    if (const std::string problem = FileProblem(options.path); !problem.empty())
        return refuse("refused", kExitUsage, "Not converted: " + problem + ".");
    if (IsBackupName(options.path)) {
        return refuse("refused", kExitUsage,
                      "Not converted: " + options.path +
                          " has the name of the backup file, and its backup would replace it. "
                          "Copy it under another name and convert the copy.");
    }

    const MessageSink sink = [&](const std::string& message) {
        report.engineMessages.push_back(message);
        io.err << message << std::endl;
    };
    const auto stopRequested = [&io] { return io.stopRequested && io.stopRequested(); };
    // Without a question nothing waits for the user, so Ctrl-C may end a
    // wait for another program's lock from the start.
    if (options.yes && io.armStop) io.armStop();
    LockNotices notices(io.err, options.lockWait);
    PreparedDatabase prepared =
        PrepareDatabase(options.path, 0, sink, notices.Wait(stopRequested));
    if (prepared.locked) {
        if (stopRequested()) return refuse("aborted", kExitAborted, kAbortedText);
        return refuse("failed", kExitFailed, kInUseText);
    }
    if (!prepared.readable) {
        std::string reason;
        // The file was just found unreadable: no lock is worth waiting for to say why.
        if (OpenExistingReadOnly(options.path, reason, LockWait{.limit = std::chrono::milliseconds(0), .stopRequested = {}, .onWaiting = {}}))
            reason = options.path + " cannot be opened";
        return refuse("refused", kExitUsage, "Wrong password: " + reason + ".");
    }
    prepared.database->SetMessageSink(sink);
    report.unitText = prepared.unit.unitText;
    report.unitCode = options.unitCode.value_or(prepared.unit.unitCode);
    report.counts = prepared.counts;
    if (prepared.alreadyConverted)
        return refuse("refused", kExitConverted, "Database has already been converted!");
    if (prepared.counts.total <= 0)
        return refuse("refused", kExitUsage, NothingToConvert(prepared.database->GetHandle()));
    if (!options.unitCode && prepared.unit.unitCode == kUnitUnknown)
        return refuse("refused", kExitUsage, UnknownUnitMessage("The site's", prepared.unit.unitText));

    // What would make the backup or the conversion fail, found before the
    // question and before anything is written.
    const PreFlightReport preFlight = CheckBeforeConversion(
        options.path, {!options.noBackup, notices.Wait(stopRequested), options.preFlightSystem});
    report.preFlight = preFlight.checks;
    if (preFlight.locked) {
        if (stopRequested()) return refuse("aborted", kExitAborted, kAbortedText);
        return refuse("failed", kExitFailed, kInUseText);
    }
    if (!preFlight.ok())
        return refuse("failed", kExitFailed, preFlight.FirstProblem() + " Nothing was changed.");

    if (!options.json) {
        if (!options.unitCode && !prepared.unit.settingsFound)
            io.out << kNoUnitGiven << "\n";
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
        // Ctrl-C at the question is a no, like the end of the input.
        if (io.armQuestionStop) io.armQuestionStop();
        ConsoleDialogs question(io.in, io.err, io.err);
        const bool yes = question.Confirm(kConfirmText, "Gramshift", platform::IconKind::Warning);
        if (!yes || (io.stopRequested && io.stopRequested())) {
            if (yes) io.err << '\n';
            return refuse("declined", kExitAborted, "Not converted; nothing was changed.");
        }
    }

    if (!options.yes && io.armStop) io.armStop();
    if (!options.noBackup) {
        const std::string backupPath = BackupPathFor(options.path);
        std::string error;
        bool locked = false;
        if (!MakeBackup(prepared.database->GetHandle(), backupPath, error,
                        prepared.database->GetLockWait(), &locked)) {
            if (locked && stopRequested()) return refuse("aborted", kExitAborted, kAbortedText);
            if (locked) return refuse("failed", kExitFailed, kInUseText);
            return refuse("failed", kExitFailed,
                          "The backup could not be made (" + error +
                              "); nothing was changed. --no-backup converts without one.");
        }
        report.backupPath = backupPath;
        if (!options.json) io.out << "Backup: " << backupPath << std::endl;
    }
    if (stopRequested()) return refuse("aborted", kExitAborted, kAbortedText);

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
    // With a backup, the conversion commits only what it proves against it.
    if (report.backupPath) worker->BeforeCommit = proof::ProofStep(*report.backupPath, report.unitCode);
    RunWorker(*worker, dispatcher, io, view, notices);
    view.ClearProgress();

    const ConversionOutcome outcome = worker->Outcome();
    const FailureKind failure = worker->Failure();
    report.rowsDone = worker->RowsDone();
    report.failureReason = worker->FailureReason();
    worker.reset();
    report.actions = view.Lines();
    for (const std::string& message : dialogs.Messages()) report.engineMessages.push_back(message);

    switch (outcome) {
        case ConversionOutcome::Completed:
            report.proven = report.backupPath.has_value();
            if (!options.json)
                io.out << "Conversion finished." << std::endl
                       << (report.proven ? kProvenText : kNotProvenText) << std::endl;
            return Finish(report, "completed", kExitOk, "Conversion finished.");
        case ConversionOutcome::Failed:
            // Another run converted the file after it was prepared here.
            if (failure == FailureKind::AlreadyConverted)
                return refuse("refused", kExitConverted, "Database has already been converted!");
            if (failure == FailureKind::Locked) return refuse("failed", kExitFailed, kInUseText);
            return refuse("failed", kExitFailed,
                          "Conversion failed. The database was not changed. " +
                              report.failureReason);
        case ConversionOutcome::Aborted:
        case ConversionOutcome::NotRun:
            break;
    }
    return refuse("aborted", kExitAborted, kAbortedText);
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
    out["proven"] = report.proven;
    if (!report.failureReason.empty()) out["failureReason"] = report.failureReason;
    out["preFlight"] = PreFlightJson(report.preFlight);
    return out;
}

}  // namespace gs::cli
