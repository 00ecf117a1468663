#include "FilePreparation.h"

#include <chrono>

#include "conversion/FileKind.h"

namespace gs::app {

namespace {

// Why an SQLite file that exists is not readable, as the person who chose it would say it.
std::string DescribeUnreadable(const std::string& engine) {
    if (engine.empty()) return "The file is an SQLite database that could not be read.";
    return "The file is an SQLite database that could not be read (" + engine + ").";
}

}  // namespace

FileReport PrepareFile(const std::string& path, const LockWaitHooks& hooks,
                       const gs::PreFlightSystem& system) {
    FileReport report;
    // A file that is no database is told as such, and never opened.
    if (const gs::FileKind kind = gs::IdentifyFile(path); gs::IsNoDatabase(kind)) {
        report.prepared.exists = true;
        report.prepared.readable = false;
        report.foundInstead = gs::DescribeFoundInstead(kind, "This file") + ".";
        report.wrongPassword = gs::IsUnreadableBytes(kind);
        return report;
    }
    const gs::MessageSink collect = [&report](const std::string& message) {
        report.engineMessages.push_back(message);
    };
    report.prepared = gs::PrepareDatabase(path, collect, ToLockWait(hooks));
    report.stopped = hooks.stopRequested && hooks.stopRequested();
    const gs::PreparedDatabase& prepared = report.prepared;
    // The hooks belong to this preparation; later work sets its own.
    if (prepared.database) prepared.database->SetLockWait({});
    if (!prepared.exists || !prepared.sideFileProblem.empty()) return report;
    report.locked = prepared.locked && !report.stopped;
    if (!report.stopped && !report.locked && !prepared.readable)
        report.unreadableReason = DescribeUnreadable(prepared.unreadableReason);
    else if (!report.stopped && !report.locked)
        report.notClientDatabase = gs::IsOtherProgramsDatabase(prepared.database->GetHandle());
    // Said when the file is chosen, not after the person has confirmed.
    if (!report.stopped && !report.locked && prepared.readable && !report.notClientDatabase &&
        !prepared.alreadyConverted)
        report.folderProblem = gs::FolderProblem(path, system);
    // A file the window will not use is let go here, off the window's thread.
    if (report.stopped || report.locked || !prepared.readable || report.notClientDatabase)
        ReleaseWithoutWaiting(report.prepared.database);
    return report;
}

void ReleaseWithoutWaiting(std::shared_ptr<CQelDatabase_SQLite>& database) {
    if (database && database.use_count() == 1) {
        LockWait none;
        none.limit = std::chrono::milliseconds(0);
        database->SetLockWait(std::move(none));
    }
    database.reset();
}

LockWait ToLockWait(const LockWaitHooks& hooks) {
    LockWait wait;  // the same bound as the command line's
    wait.stopRequested = hooks.stopRequested;
    wait.onWaiting = hooks.onWaiting;
    return wait;
}

void SetLockWaitHooks(CQelDatabase_SQLite& database, const LockWaitHooks& hooks) {
    database.SetLockWait(ToLockWait(hooks));
}

}  // namespace gs::app
