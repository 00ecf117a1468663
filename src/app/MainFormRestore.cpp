// The window's undo: putting the backup back over the current file, off the
// window's thread, and asking a second time before a forced restore.

#include <QFileInfo>
#include <QPushButton>

#include "MainForm.h"
#include "conversion/Preparation.h"
#include "conversion/proof/Restore.h"

namespace {

constexpr char kRestoreQuestion[] =
    "Put the backup back over the database?\n\nFile: %1\nBackup: %2\n\n"
    "The database goes back to how it was before its conversion. This is done only if nothing "
    "was changed in it since.";
// %1 takes the refusal's message and %2 the list of changes, one to a line.
constexpr char kForceQuestion[] =
    "%1\n\n%2\n\nRestore the backup anyway? The database as it is now is kept beside it first, "
    "under a name ending in .before-restore- and the time.";

}  // namespace

// Looks on disk at each call, so a backup that appears or goes is noticed. With no database chosen
// it is false before a backup path is even derived.
bool TForm1::BackupExists() const {
    return !DatabasePath.empty() &&
           QFileInfo(QString::fromStdString(gs::BackupPathFor(DatabasePath))).isFile();
}

void TForm1::btnRestoreClick() {
    if (!btnRestore->isEnabled()) return;
    // The two-argument arg() fills both places in one pass, so a folder name that itself contains
    // "%2" is left as it is.
    const QString question = QString::fromLatin1(kRestoreQuestion)
                                 .arg(QString::fromStdString(DatabasePath),
                                      QString::fromStdString(gs::BackupPathFor(DatabasePath)));
    if (!m_dialogs.Confirm(question.toStdString(), app::kConfirmCaption, platform::IconKind::Warning))
        return;
    StartRestore(false);
}

// Runs the restore as a background job and ends in RestoreFinished, which calls back here with
// force set once the user has agreed to a refused restore.
void TForm1::StartRestore(bool force) {
    // The file is about to be replaced: the window lets go of it, and reads
    // it afresh afterwards.
    ReleaseDatabase();
    m_bReady = false;
    // Shared by both lambdas: the worker fills it in, and the closing one reads it on the window's
    // side.
    auto result = std::make_shared<gs::proof::RestoreResult>();
    // The worker gets its own copy, so it does not read DatabasePath from another thread.
    const std::string path = DatabasePath;
    // ShowWaitingForLock writes its line once while this is set; clearing it lets this job
    // announce its own wait.
    m_bWaitingForLock = false;
    m_job = std::make_unique<app::BackgroundJob>(
        *this,
        [this, path, force, result](app::BackgroundJob::Channel& channel) {
            gs::proof::RestoreOptions options;
            options.path = path;
            options.force = force;
            options.wait = app::ToLockWait(HooksFor(channel));
            *result = gs::proof::RestoreBackup(options);
        },
        [this, result] { RestoreFinished(*result); });
    UpdateControls();
}

void TForm1::RestoreFinished(const gs::proof::RestoreResult& result) {
    using Outcome = gs::proof::RestoreResult::Outcome;
    // Asked before the reset below, which drops the job that knows the answer.
    const bool stopped = m_job && m_job->StopRequested();
    m_job.reset();
    m_bWaitingForLock = false;
    const QString path = QString::fromStdString(DatabasePath);
    if (stopped) {
        AppendAction(app::kCancelled);
        SelectDatabase(path);
        return;
    }
    switch (result.outcome) {
        case Outcome::Restored:
            AppendAction(result.message);
            m_dialogs.ShowMessageBox(result.message, app::kApplicationTitle,
                                     platform::IconKind::Information);
            break;
        case Outcome::Refused: {
            std::string changes;
            // Changes "a" and "b" become "a\nb\n"; trimmed() below takes off the last line break.
            for (const std::string& change : result.changes) changes += change + "\n";
            const QString question =
                QString::fromLatin1(kForceQuestion)
                    .arg(QString::fromStdString(result.message), QString::fromStdString(changes).trimmed());
            if (m_dialogs.Confirm(question.toStdString(), app::kConfirmCaption,
                                  platform::IconKind::Warning)) {
                StartRestore(true);
                // Leaves before SelectDatabase below, which would replace the forced job just
                // stored in m_job.
                return;
            }
            AppendAction("Not restored; nothing was changed.");
            break;
        }
        case Outcome::Locked:
            m_dialogs.ShowMessageBox(app::kInUse, app::kApplicationTitle, platform::IconKind::Error);
            break;
        case Outcome::Failed:
        case Outcome::NoBackup:
            m_dialogs.ShowMessageBox(result.message, app::kApplicationTitle, platform::IconKind::Error);
            break;
    }
    // What the file is now decides what the window offers.
    SelectDatabase(path);
}
