// The window's undo: it asks, runs the restore session off the window's
// thread, and shows how it ended. A restore refused because the database was
// changed since its conversion is offered once more, forced, after a second
// question; every other refusal stands.

#include <QPushButton>

#include "MainWindow.h"
#include "conversion/Preparation.h"
#include "conversion/session/RestoreSession.h"

namespace gs::app {

namespace {

// One arg() call fills both placeholders together. With two calls in a row, a path that itself
// contains "%2" would get the backup's name written into it. The same holds for kForceQuestion.
constexpr char kRestoreQuestion[] =
    "Put the backup back into the database?\n\nFile: %1\nBackup: %2\n\n"
    "The database goes back to how it was before its conversion. This is done only if the backup "
    "proves to be this database's, and nothing was changed in the database since.";
constexpr char kForceQuestion[] =
    "%1\n\n%2\n\nRestore the backup anyway? The database as it is now is kept beside it first, "
    "under a name ending in .before-restore- and the time.";

}  // namespace

// Three conditions must hold together: the database is known as converted, a path is selected, and
// at least one backup candidate is found for that path.
bool MainWindow::RestoreOffered() const {
    return m_converted && !m_databasePath.empty() && !gs::BackupCandidates(m_databasePath).empty();
}

void MainWindow::RestoreClicked() {
    if (!restoreButton->isEnabled()) return;
    // The candidates are looked up afresh at the click, and an empty list ends it quietly: front()
    // below needs at least one entry.
    const std::vector<std::string> backups = gs::BackupCandidates(m_databasePath);
    if (backups.empty()) return;
    // This name only serves the question. StartRestore passes on the database's path and no
    // backup, so the choice among several is left to the session; hence the added words when there
    // is more than one.
    std::string backup = backups.front();
    if (backups.size() > 1) backup += " (or an earlier backup beside it)";
    const QString question =
        QString::fromLatin1(kRestoreQuestion)
            .arg(QString::fromStdString(m_databasePath), QString::fromStdString(backup));
    if (!m_dialogs.Confirm(question.toStdString(), app::kConfirmCaption, app::IconKind::Warning))
        return;
    StartRestore(false);
}

// Starts the job and returns at once; the outcome arrives in RestoreFinished. RestoreClicked calls
// this with force off, and RestoreFinished calls it again with force on after the second question.
void MainWindow::StartRestore(bool force) {
    // The session needs the file to itself: the window lets go of it, and
    // reads it afresh afterwards.
    ReleaseDatabase();
    m_ready = false;
    // Shared by the two lambdas below: the first writes the result, the second reads it. Both run
    // after this function has returned, so a local variable would be gone by then.
    auto result = std::make_shared<gs::RestoreResult>();
    gs::RestoreRequest request;
    request.path = m_databasePath;
    request.force = force;
    request.lockWait = m_lockWait;
    m_waitingForLock = false;
    m_job = std::make_unique<app::BackgroundJob>(
        *this,
        [this, request, result](app::BackgroundJob::Channel& channel) {
            JobObserver observer(*this, channel);
            *result = gs::RunRestore(request, observer, channel.StopToken());
        },
        [this, result] { RestoreFinished(*result); });
    UpdateControls();
}

void MainWindow::RestoreFinished(const gs::RestoreResult& result) {
    using Outcome = gs::RestoreResult::Outcome;
    m_job.reset();
    m_waitingForLock = false;
    const QString path = QString::fromStdString(m_databasePath);
    std::string details;
    // Each detail brings its own leading line break, so "a" and "b" become "\na\nb" and can follow
    // a message directly. The forced question has its own blank line and trims the first break.
    for (const std::string& detail : result.details) details += "\n" + detail;
    switch (result.outcome) {
        case Outcome::Restored:
            AppendAction(result.message);
            m_dialogs.ShowMessageBox(result.message, app::kApplicationTitle,
                                     app::IconKind::Information);
            break;
        case Outcome::Changed: {
            const QString question = QString::fromLatin1(kForceQuestion)
                                         .arg(QString::fromStdString(result.message),
                                              QString::fromStdString(details).trimmed());
            if (m_dialogs.Confirm(question.toStdString(), app::kConfirmCaption,
                                  app::IconKind::Warning)) {
                StartRestore(true);
                // Returns without SelectDatabase: a new job is now at work on the file, and its
                // own RestoreFinished selects the database again when it ends.
                return;
            }
            AppendAction("Not restored; nothing was changed.");
            break;
        }
        case Outcome::Aborted:
            AppendAction(result.message);
            break;
        case Outcome::Locked:
            AppendAction(app::kInUseNothingRestored);
            m_dialogs.ShowMessageBox(app::kInUseNothingRestored, app::kApplicationTitle,
                                     app::IconKind::Error);
            break;
        case Outcome::Refused:
        case Outcome::Missing:
        case Outcome::Failed:
            AppendAction(result.message);
            m_dialogs.ShowMessageBox(result.message + details, app::kApplicationTitle,
                                     app::IconKind::Error);
            break;
    }
    // What the file is now decides what the window offers.
    SelectDatabase(path);
}

}  // namespace gs::app
