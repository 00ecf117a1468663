/*
 * Converts one database from the command line and reports how it went. RunConvert first goes
 * through the checks that need no change to the file, then asks for confirmation, and only then
 * starts the session. RunSession runs that session on a worker thread, whose reports
 * QueuedObserver queues back to the calling thread for printing. Each way out fills the same
 * ConvertReport with an outcome, an exit code and a message, which ToJson turns into the JSON
 * form.
 */
#include "Convert.h"

#include <chrono>
#include <filesystem>
#include <memory>

#include "ConsoleQuestion.h"
#include "ConsoleWorker.h"
#include "DatabaseFile.h"
#include "ExitCodes.h"
#include "LockNotices.h"
#include "MainLoop.h"
#include "PreFlightText.h"
#include "TerminalView.h"
#include "conversion/FileKind.h"
#include "conversion/LoadUnits.h"
#include "conversion/PassTable.h"
#include "conversion/session/ConversionSession.h"
#include "database/Statement.h"
#include "frontend/TimeLeft.h"
#include "platform/DateTime.h"
#include "platform/Utf8Path.h"

namespace gs::cli {

namespace {

constexpr char kConfirmText[] = "Are you sure you want to convert the load values?";
constexpr char kAbortedText[] = "Aborted by the user; the database was not changed.";

// Returns the report it was given, so a caller can fill it and return it in one statement.
ConvertReport& Finish(ConvertReport& report, const char* outcome, int exitCode,
                      const std::string& message) {
    report.outcome = outcome;
    report.exitCode = exitCode;
    report.message = message;
    return report;
}

// What the run reports, queued to this thread, which alone prints.
class QueuedObserver : public SessionObserver {
public:
    // The queued calls hold a pointer to this observer and use the references kept here, so it
    // must live until the loop has run them. RunSession keeps it until RunOnWorker has returned.
    QueuedObserver(MainLoop& loop, TerminalView& view, ConvertReport& report, ConsoleIo& io,
                   std::chrono::milliseconds lockWait)
        : m_loop(loop), m_view(view), m_report(report), m_io(io), m_lockWait(lockWait) {}

    // Called on the worker. The progress is copied into the queued call, because the caller's
    // object may have changed or gone by the time the loop runs it.
    void Progress(const ConversionProgress& progress) override {
        m_loop.Post([this, progress] {
            // During the proof the position counts rows compared, not rows converted, so the
            // report keeps the last count from the passes. The bar shows both.
            if (!progress.proving) m_report.rowsDone = progress.position;
            m_view.ShowProgress(progress.position, progress.maximum,
                                TimeLeftText(progress.position, progress.maximum,
                                             progress.startTime, platform::Now()));
        });
    }
    void StatusLine(const std::string& text) override {
        m_loop.Post([this, text] { m_view.Say(text); });
    }
    void EngineError(const std::string& text) override {
        // The report and the error stream are touched only inside the queued call, on the printing
        // thread; that is why neither needs a lock.
        m_loop.Post([this, text] {
            m_report.engineMessages.push_back(text);
            m_view.ClearProgress();
            m_io.err << text << std::endl;
        });
    }
    void WaitingForLock() override {
        m_loop.Post([this] {
            m_view.ClearProgress();
            m_io.err << WaitingText(m_lockWait) << std::endl;
        });
    }

private:
    MainLoop& m_loop;
    TerminalView& m_view;
    ConvertReport& m_report;
    ConsoleIo& m_io;
    std::chrono::milliseconds m_lockWait;
};

// Runs the conversion on a worker thread and prints what it reports from
// this one; Ctrl-C becomes the run's stop request.
ConversionResult RunSession(const ConversionRequest& request, ConsoleIo& io, TerminalView& view,
                            ConvertReport& report) {
    MainLoop loop;
    QueuedObserver observer(loop, view, report, io, request.lockWait);
    bool stopSaid = false;
    // The lambdas capture by reference, which holds because RunOnWorker joins the worker before it
    // returns.
    ConversionResult result = RunOnWorker<ConversionResult>(
        loop, io,
        [&](const std::stop_token& stop) { return RunConversion(request, observer, stop); },
        [&] {
            view.ClearProgress();
            // Whether the stop is in time is known only when the run ends.
            io.err << "Stopping the conversion..." << std::endl;
        },
        stopSaid);
    // A stop is only a request. If the run still ends as completed, the user has already read that
    // it was being stopped and must be told that the database did change.
    if (stopSaid && result.outcome == ConversionOutcome::Completed) {
        view.ClearProgress();
        io.err << "The stop came too late: the conversion had already been committed." << std::endl;
    }
    return result;
}

// Why a file whose conversion would visit no rows has nothing to convert, in
// the words of its rows: those the passes leave out are not "no rows".
std::string NothingToConvert(sqlite3* db) {
    const auto count = [db](const char* sqlText) { return db::QueryLastInt(db, sqlText, 0); };
    const int32_t exercises =
        count("SELECT count(*) FROM TrExercs;") + count("SELECT count(*) FROM HiExercs;");
    const int32_t maxTests = count("SELECT count(*) FROM P_MaxTest;");
    // Both counts must be zero for this short answer. With no exercise rows and 3 P_MaxTest rows,
    // the longer text follows and names 0 and 3, so the user sees that rows exist but are not ones
    // the passes visit.
    if (exercises <= 0 && maxTests <= 0) return "Nothing to convert: the tables hold no rows.";
    return "Nothing to convert: only exercise rows of company 1 and P_MaxTest rows of company "
           "type 1 are converted; this file's " +
           std::to_string(exercises) + " exercise rows and " + std::to_string(maxTests) +
           " P_MaxTest rows belong to others, and the other load tables are empty.";
}

}  // namespace

// The order of the checks decides which message the user gets when several apply, and all of them
// come before the session starts. A new check belongs before the question if it can be made
// without changing the file.
ConvertReport RunConvert(const ConvertOptions& options, ConsoleIo& io) {
    ConvertReport report;
    report.path = options.path;
    // Every early end goes through here, so the text on the error stream and the one in the report
    // are the same. The reference it returns is copied into RunConvert's return value.
    const auto refuse = [&](const char* outcome, int code,
                            const std::string& message) -> ConvertReport& {
        io.err << message << std::endl;
        return Finish(report, outcome, code, message);
    };

    std::error_code ec;
    // When the lookup itself fails, for instance for lack of rights to the folder, ec is set and
    // the file is not called missing; FileProblem has the next word.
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

    // What was found instead of a database is said as such; nothing is opened.
    if (const FileKind kind = IdentifyFile(options.path); IsNoDatabase(kind)) {
        return refuse("refused", kExitUsage,
                      "Not converted: " + DescribeFoundInstead(kind, options.path) +
                          (IsUnreadableBytes(kind) ? ". Wrong password." : "."));
    }

    const MessageSink sink = [&](const std::string& message) {
        report.engineMessages.push_back(message);
        io.err << message << std::endl;
    };
    // The preparation's own complaints are said once the file is known to be
    // a client database: another program's has nothing to say but that.
    std::vector<std::string> preparationMessages;
    // Used only while the file is being prepared. If the file proves to be another program's, the
    // function returns and the held messages are dropped.
    const MessageSink hold = [&](const std::string& message) {
        preparationMessages.push_back(message);
    };
    // The console may come without a stopRequested function; that counts as no stop.
    const auto stopRequested = [&io] { return io.stopRequested && io.stopRequested(); };
    // Without a question nothing waits for the user, so Ctrl-C may end a
    // wait for another program's lock from the start.
    if (options.yes && io.armStop) io.armStop();
    LockNotices notices(io.err, options.lockWait);
    PreparedDatabase prepared = PrepareDatabase(options.path, hold, notices.Wait(stopRequested));
    if (!prepared.sideFileProblem.empty())
        return refuse("refused", kExitUsage, "Not converted: " + prepared.sideFileProblem + ".");
    // The wait for the lock ends either by Ctrl-C or at its limit. Only the first is an abort; the
    // second is a failure with its own exit code.
    if (prepared.locked) {
        if (stopRequested()) return refuse("aborted", kExitAborted, kAbortedText);
        return refuse("failed", kExitFailed, kInUseText);
    }
    if (!prepared.readable) {
        // OpenExistingReadOnly is called for the reason it writes when it fails. Should the file
        // open this time after all, the general text stands in, so the message is never left
        // without a reason.
        std::string reason;
        // The file was just found unreadable: no lock is worth waiting for to say why.
        if (OpenExistingReadOnly(
                options.path, reason,
                LockWait{
                    .limit = std::chrono::milliseconds(0), .stopRequested = {}, .onWaiting = {}}))
            reason = options.path + " cannot be opened";
        return refuse("refused", kExitUsage, "Wrong password: " + reason + ".");
    }
    if (IsOtherProgramsDatabase(prepared.database->GetHandle()))
        return refuse("refused", kExitUsage,
                      "Not converted: " + NotClientDatabaseText(options.path) + ".");
    for (const std::string& message : preparationMessages) sink(message);
    // From here on the database's messages go straight to the user and the report instead of the
    // held list.
    prepared.database->SetMessageSink(sink);
    report.unitText = prepared.settings.unitText;
    // A unit given on the command line wins over the one in the site's settings, which is why the
    // check for an unknown unit below applies only when none was given.
    report.unit = options.unit.value_or(prepared.settings.unit);
    report.counts = prepared.counts;
    // Comes before the row count and cannot be overridden: convertAgain lifts only the later
    // refusal for convertedBefore.
    if (prepared.alreadyConverted)
        return refuse("refused", kExitConverted, "Database has already been converted!");
    if (prepared.counts.total <= 0)
        return refuse("refused", kExitUsage, NothingToConvert(prepared.database->GetHandle()));
    if (!options.unit && prepared.settings.unit == Unit::Unknown)
        return refuse("refused", kExitUsage,
                      UnknownUnitMessage("The site's", prepared.settings.unitText));
    if (prepared.convertedBefore && !options.convertAgain)
        return refuse("refused", kExitConverted,
                      std::string(kConvertedBeforeText) + " " + kConvertAgainHint);
    if (!prepared.logProblems.empty())
        return refuse("refused", kExitUsage,
                      "Not converted: the conversion could not be recorded in Log: " +
                          prepared.logProblems.front() + ". Nothing was changed.");

    // What would make the backup or the conversion fail, found before the
    // question. A lock held now is not waited for here: the run waits for
    // it, and checks all of this once more under its own lock.
    const PreFlightReport preFlight = CheckBeforeConversion(
        options.path, {!options.noBackup, LockWait{std::chrono::milliseconds(0), {}, {}},
                       options.preFlightSystem});
    report.preFlight = preFlight.checks;
    // A lock alone is let through here, since the run waits for it; any other problem ends the run
    // before the question.
    if (!preFlight.ok() && !preFlight.locked)
        return refuse("failed", kExitFailed, preFlight.FirstProblem() + " Nothing was changed.");

    // With json set, plain text is kept off the output stream. The question below goes to the
    // error stream for the same reason, whether json is set or not.
    if (!options.json) {
        if (!options.unit && !prepared.settings.settingsFound) io.out << kNoUnitGiven << "\n";
        io.out << "Database: " << options.path << "\n"
               << "Loads stored in " << UnitName(report.unit) << ", " << prepared.counts.total
               << " rows to visit." << std::endl;
    }
    if (!options.yes) {
        // Without a terminal, an answer could come from a pipe or a file by accident, so the
        // question is not asked at all and --yes is required.
        if (!io.inIsTerminal) {
            return refuse("refused", kExitUsage,
                          "Not converting: no terminal to confirm on. Pass --yes to convert "
                          "without the question.");
        }
        // Ctrl-C at the question is a no, like the end of the input.
        if (io.armQuestionStop) io.armQuestionStop();
        const bool yes = AskYesNo(io.in, io.err, kConfirmText);
        // The stop is looked at even after a yes, since Ctrl-C may arrive along with the answer.
        // The line break is written only for a yes, as AskYesNo ends the line itself when the
        // input ends.
        if (!yes || (io.stopRequested && io.stopRequested())) {
            if (yes) io.err << '\n';
            return refuse("declined", kExitAborted, "Not converted; nothing was changed.");
        }
    }

    // With --yes this was done before the preparation. Otherwise it waits until the question is
    // answered, because until then Ctrl-C means no.
    if (!options.yes && io.armStop) io.armStop();
    // Catches a stop made since the preparation, while there is still no session to tell.
    if (stopRequested()) return refuse("aborted", kExitAborted, kAbortedText);
    // The run opens the file itself; nothing of the preparation stays open.
    prepared.database.reset();

    ConversionRequest request;
    request.path = options.path;
    request.unit = report.unit;
    // The count found by the preparation, the same one the user was shown and the view takes as
    // its total.
    request.expectedRows = prepared.counts.total;
    request.backup = !options.noBackup;
    request.convertAgain = options.convertAgain;
    request.lockWait = options.lockWait;
    request.system = options.preFlightSystem;
    request.unitSource =
        !options.unit ? (prepared.settings.settingsFound ? "from the site's settings"
                                                         : "the site's settings name no unit")
                      : "given with --unit";
    // Under json the view gets no output stream, and it gets the error stream only when that is a
    // terminal, so a redirected error stream stays free of progress lines.
    TerminalView view(options.json ? nullptr : &io.out, io.errIsTerminal ? &io.err : nullptr);
    view.SetTotal(prepared.counts.total);
    const ConversionResult result = RunSession(request, io, view, report);
    view.ClearProgress();

    report.actions = view.Lines();
    report.failureReason = result.reason;
    // The run checks again under its own lock, so its findings replace the earlier ones. If it
    // ended before those checks, the list is empty and the earlier findings stay.
    if (!result.preFlight.empty()) report.preFlight = result.preFlight;
    switch (result.outcome) {
        case ConversionOutcome::Completed:
            // The result's own count replaces the last one seen through Progress.
            report.rowsDone = result.rowsDone;
            report.backupPath = result.backupPath;
            report.proven = result.proven;
            if (result.report) report.reportPath = result.report->htmlPath;
            if (!options.json) {
                if (report.backupPath) io.out << "Backup: " << *report.backupPath << std::endl;
                io.out << (report.proven ? kProvenText : kNotProvenText) << std::endl;
                if (result.report) io.out << "Report: " << result.report->htmlPath << std::endl;
            }
            // A report that could not be written is only mentioned: the database is converted by
            // then, so the outcome stays completed and the exit code kExitOk.
            if (!result.reportError.empty())
                io.err << "The conversion report could not be written (" << result.reportError
                       << "); the conversion itself stands." << std::endl;
            return Finish(report, "completed", kExitOk, "Conversion finished.");
        case ConversionOutcome::Failed:
            // Much was checked before the question, but the file was closed in between and another
            // program may have changed or locked it. So the same refusals can come back from the
            // run, with the same exit codes as above.
            switch (result.failure) {
                case FailureKind::AlreadyConverted:
                    // Another run converted the file after it was prepared here.
                    return refuse("refused", kExitConverted,
                                  "Database has already been converted!");
                case FailureKind::ConvertedBefore:
                    return refuse("refused", kExitConverted,
                                  std::string(kConvertedBeforeText) + " " + kConvertAgainHint);
                case FailureKind::Locked:
                    return refuse("failed", kExitFailed,
                                  std::string(kInUseText) + " Nothing was changed.");
                case FailureKind::PreFlight:
                    return refuse("failed", kExitFailed, result.reason + " Nothing was changed.");
                case FailureKind::Backup:
                    return refuse(
                        "failed", kExitFailed,
                        result.reason + " Nothing was changed. --no-backup converts without one.");
                // The only kind that leaves the inner switch; it gets the general failure text
                // below it.
                case FailureKind::Engine:
                    break;
            }
            return refuse("failed", kExitFailed,
                          "Conversion failed. The database was not changed. " + result.reason);
        // Both leave the switch and end in the abort at the bottom.
        case ConversionOutcome::Aborted:
        case ConversionOutcome::NotRun:
            break;
    }
    return refuse("aborted", kExitAborted, kAbortedText);
}

// Refusals are written with the same keys as completed runs. One made before the preparation still
// carries the unit and counts that ConvertReport starts with, so a reader must look at the outcome
// first.
nlohmann::json ToJson(const ConvertReport& report) {
    nlohmann::json out = {{"command", "convert"},
                          {"database", report.path},
                          {"outcome", report.outcome},
                          {"exitCode", report.exitCode},
                          {"message", report.message},
                          {"unitCode", UnitNumber(report.unit)},
                          {"unit", UnitName(report.unit)},
                          {"unitText", report.unitText},
                          {"totalRows", report.counts.total},
                          {"rowsDone", report.rowsDone},
                          {"actions", report.actions},
                          {"engineMessages", report.engineMessages}};
    nlohmann::json tables = nlohmann::json::object();
    // The two lists are matched by index: entry i of perTable must be the count for entry i of
    // kConvertedTables, and a change to the order of one needs the same change in the other.
    for (size_t i = 0; i < kConvertedTables.size(); ++i)
        tables[kConvertedTables[i]] = report.counts.perTable[i];
    out["rows"] = tables;
    // A missing backup or report is written as null, so the key is always there; failureReason is
    // left out altogether when it is empty.
    out["backup"] =
        report.backupPath ? nlohmann::json(*report.backupPath) : nlohmann::json(nullptr);
    out["proven"] = report.proven;
    out["report"] =
        report.reportPath ? nlohmann::json(*report.reportPath) : nlohmann::json(nullptr);
    if (!report.failureReason.empty()) out["failureReason"] = report.failureReason;
    out["preFlight"] = PreFlightJson(report.preFlight);
    return out;
}

}  // namespace gs::cli
