/*
 * Runs the restore command from the question to the exit code. Unless told to skip it, RunRestore
 * asks for confirmation, then starts the session on a worker while this thread serves a MainLoop.
 * The session's status lines and lock notices travel through QueuedObserver into that loop, so the
 * report and the streams are touched by one thread. The session's outcome is then mapped to an
 * outcome word and an exit code, which ToJson reports together with the messages.
 */
#include "Restore.h"

#include "ConsoleQuestion.h"
#include "ConsoleWorker.h"
#include "ExitCodes.h"
#include "LockNotices.h"
#include "MainLoop.h"

namespace gs::cli {

namespace {

// Takes the report by value and returns it, so each exit sets the word and the code together.
RestoreCommandReport Done(RestoreCommandReport report, const char* outcome, int code) {
    report.outcome = outcome;
    report.exitCode = code;
    return report;
}

// What the session reports, queued to this thread, which alone prints.
class QueuedObserver : public RestoreObserver {
public:
    // Keeps references only, and the queued calls hold a pointer to this object. Loop, streams,
    // report, options and observer must therefore outlive every call still to be run.
    QueuedObserver(MainLoop& loop, ConsoleIo& io, RestoreCommandReport& report,
                   const RestoreCommandOptions& options)
        : m_loop(loop), m_io(io), m_report(report), m_options(options) {}

    void StatusLine(const std::string& text) override {
        // The text is captured by copy, since the session's string may be gone when the main
        // thread runs the call. With json set, the line is only collected in the report.
        m_loop.Post([this, text] {
            m_report.actions.push_back(text);
            if (!m_options.json) m_io.out << text << std::endl;
        });
    }
    void WaitingForLock() override {
        m_loop.Post([this] { m_io.err << WaitingText(m_options.lockWait) << std::endl; });
    }

private:
    MainLoop& m_loop;
    ConsoleIo& m_io;
    RestoreCommandReport& m_report;
    const RestoreCommandOptions& m_options;
};

}  // namespace

RestoreCommandReport RunRestore(const RestoreCommandOptions& options, ConsoleIo& io) {
    using Outcome = RestoreResult::Outcome;
    RestoreCommandReport report;
    // Kept for the early returns below; once the session has run, its own result replaces this
    // one.
    report.result.backupPath = options.backupPath;
    const auto say = [&](const std::string& text) {
        report.result.message = text;
        io.err << text << std::endl;
    };
    if (!options.yes) {
        // Without a terminal nobody can answer, so this ends as a usage error before anything is
        // opened or changed.
        if (!io.inIsTerminal) {
            say("Not restoring: no terminal to confirm on. Pass --yes to restore without the "
                "question.");
            return Done(report, "refused", kExitUsage);
        }
        // Armed before the question, so that a stop during the prompt can be seen after it.
        if (io.armQuestionStop) io.armQuestionStop();
        const std::string backup = options.backupPath.empty()
                                       ? "its backup (found beside it, and checked first)"
                                       : "the backup " + options.backupPath;
        const std::string text = "Put " + backup + " back into " + options.path +
                                 "? The database goes back to how it was before its conversion" +
                                 (options.force ? ", even if it was changed since." : ".");
        const bool yes = AskYesNo(io.in, io.err, text);
        // A stop request overrides a yes, so an answer given together with a stop still restores
        // nothing.
        if (!yes || (io.stopRequested && io.stopRequested())) {
            if (yes) io.err << '\n';
            say("Not restored; nothing was changed.");
            return Done(report, "declined", kExitAborted);
        }
    }
    // Comes after the question, and also runs when --yes skipped it, so the stop handling for the
    // session itself is in place before the worker starts.
    if (io.armStop) io.armStop();

    RestoreRequest request;
    request.path = options.path;
    request.backupPath = options.backupPath;
    request.force = options.force;
    request.lockWait = options.lockWait;
    request.atMoment = options.atMoment;
    MainLoop loop;
    QueuedObserver observer(loop, io, report, options);
    bool stopSaid = false;
    // The whole result is replaced here, while the queued status lines go into the separate
    // actions list and are kept.
    report.result = RunOnWorker<RestoreResult>(
        loop, io,
        [&](const std::stop_token& stop) { return gs::RunRestore(request, observer, stop); },
        [&] { io.err << "Stopping the restore..." << std::endl; }, stopSaid);

    const RestoreResult& result = report.result;
    if (result.outcome == Outcome::Restored) {
        if (!options.json) io.out << result.message << std::endl;
        // The restore had already finished, so the outcome stays "restored" with the success code
        // even though a stop was announced.
        if (stopSaid)
            io.err << "The stop came too late: the backup had already been put back." << std::endl;
        return Done(report, "restored", kExitOk);
    }
    io.err << result.message << "\n";
    for (const std::string& detail : result.details) io.err << "  " << detail << "\n";
    // The hint is given for this outcome alone, as --force is the way past changes made since the
    // conversion.
    if (result.outcome == Outcome::Changed)
        io.err << "--force restores it anyway, keeping the current file beside it first.\n";
    io.err << std::flush;
    // Names each outcome without a default, so a compiler can warn when a new one is added.
    // Restored has already returned above; Locked and Failed leave the switch and end as "failed".
    switch (result.outcome) {
        case Outcome::Changed:
        case Outcome::Refused:
            return Done(report, "refused", kExitFailed);
        case Outcome::Missing:
            // Shares the word "refused" with the cases above but has the usage exit code, so a
            // script can tell them apart by the code.
            return Done(report, "refused", kExitUsage);
        case Outcome::Aborted:
            return Done(report, "aborted", kExitAborted);
        case Outcome::Restored:
        case Outcome::Locked:
        case Outcome::Failed:
            break;
    }
    return Done(report, "failed", kExitFailed);
}

nlohmann::json ToJson(const RestoreCommandReport& report, const std::string& path) {
    const RestoreResult& result = report.result;
    nlohmann::json out = {{"command", "restore"},        {"database", path},
                          {"backup", result.backupPath}, {"outcome", report.outcome},
                          {"exitCode", report.exitCode}, {"message", result.message},
                          {"actions", report.actions}};
    // Why each file found is not the backup, or what changed since the conversion.
    const bool refused = result.outcome == RestoreResult::Outcome::Refused;
    // The session has one list of details, and the outcome decides its key: Refused fills
    // "refusals", any other outcome fills "changes". Both keys are always present, the other one
    // as an empty array.
    out["refusals"] = refused ? result.details : std::vector<std::string>();
    out["changes"] = refused ? std::vector<std::string>() : result.details;
    // An empty name becomes null, so a reader need not test for an empty string.
    out["keptAs"] = result.keptAs.empty() ? nlohmann::json(nullptr) : nlohmann::json(result.keptAs);
    return out;
}

}  // namespace gs::cli
