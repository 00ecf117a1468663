#include "Restore.h"

#include "ConsoleDialogs.h"
#include "ExitCodes.h"
#include "LockNotices.h"
#include "conversion/Preparation.h"

namespace gs::cli {

namespace {

RestoreCommandReport Done(RestoreCommandReport report, const char* outcome, int code) {
    report.outcome = outcome;
    report.exitCode = code;
    return report;
}

}  // namespace

RestoreCommandReport RunRestore(const RestoreCommandOptions& options, ConsoleIo& io) {
    using Outcome = proof::RestoreResult::Outcome;
    RestoreCommandReport report;
    report.result.backupPath = options.backupPath.empty() ? BackupPathFor(options.path) : options.backupPath;
    const auto say = [&](const std::string& text) {
        report.result.message = text;
        io.err << text << std::endl;
    };
    if (!options.yes) {
        if (!io.inIsTerminal) {
            say("Not restoring: no terminal to confirm on. Pass --yes to restore without the question.");
            return Done(report, "refused", kExitUsage);
        }
        if (io.armQuestionStop) io.armQuestionStop();
        ConsoleDialogs question(io.in, io.err, io.err);
        const std::string text = "Put the backup " + report.result.backupPath + " back over " +
                                 options.path + "? The database goes back to how it was before its "
                                 "conversion" + (options.force ? ", even if it was changed since." : ".");
        const bool yes = question.Confirm(text, "Gramshift", platform::IconKind::Warning);
        if (!yes || (io.stopRequested && io.stopRequested())) {
            if (yes) io.err << '\n';
            say("Not restored; nothing was changed.");
            return Done(report, "declined", kExitAborted);
        }
    }
    if (io.armStop) io.armStop();
    LockNotices notices(io.err, options.lockWait);
    const auto stopRequested = [&io] { return io.stopRequested && io.stopRequested(); };
    proof::RestoreOptions restore;
    restore.path = options.path;
    restore.backupPath = options.backupPath;
    restore.force = options.force;
    restore.wait = notices.Wait(stopRequested);
    restore.betweenChunks = options.betweenChunks;
    report.result = proof::RestoreBackup(restore);
    const proof::RestoreResult& result = report.result;
    switch (result.outcome) {
        case Outcome::Restored:
            if (!options.json) io.out << result.message << std::endl;
            return Done(report, "restored", kExitOk);
        case Outcome::Refused:
            io.err << result.message << "\n";
            for (const std::string& change : result.changes) io.err << "  " << change << "\n";
            io.err << "--force restores it anyway, keeping the current file beside it first."
                   << std::endl;
            return Done(report, "refused", kExitFailed);
        case Outcome::Locked:
            io.err << result.message << std::endl;
            if (stopRequested()) return Done(report, "aborted", kExitAborted);
            return Done(report, "failed", kExitFailed);
        case Outcome::NoBackup:
            io.err << result.message << std::endl;
            return Done(report, "refused", kExitUsage);
        case Outcome::Failed:
            break;
    }
    io.err << result.message << std::endl;
    return Done(report, "failed", kExitFailed);
}

nlohmann::json ToJson(const RestoreCommandReport& report, const std::string& path) {
    const proof::RestoreResult& result = report.result;
    nlohmann::json out = {{"command", "restore"},
                          {"database", path},
                          {"backup", result.backupPath},
                          {"outcome", report.outcome},
                          {"exitCode", report.exitCode},
                          {"message", result.message},
                          {"changes", result.changes}};
    out["keptAs"] = result.keptAs.empty() ? nlohmann::json(nullptr) : nlohmann::json(result.keptAs);
    return out;
}

}  // namespace gs::cli
