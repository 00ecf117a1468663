// Starting, aborting and finishing a conversion. The backup is made off the
// window's thread; the worker reports through the window's event loop.

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <cstdio>

#include "MainForm.h"
#include "conversion/LoadUnits.h"
#include "conversion/PreFlight.h"
#include "conversion/Preparation.h"
#include "conversion/proof/ProofBeforeCommit.h"

namespace {

std::string UnitLabel(int32_t code) { return code == gs::kUnitPounds ? "Lb" : "Kg"; }

// 1234567 as "1,234,567"; counts are never negative.
std::string Grouped(int64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string Duration(std::chrono::steady_clock::duration took) {
    const double seconds = std::chrono::duration<double>(took).count();
    if (seconds < 10) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f s", seconds);
        return text;
    }
    const auto whole = static_cast<int64_t>(std::lround(seconds));
    if (whole < 60) return std::to_string(whole) + " s";
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

}  // namespace

std::string TForm1::ConfirmationText() const {
    std::string unit = UnitLabel(UnitCode);
    if (m_nSettingsUnitCode == UnitCode)
        unit += ", from the site's settings";
    else if (!m_bSettingsFound)
        unit += ", chosen here; the settings name no unit";
    else if (m_nSettingsUnitCode == 0)
        unit += ", chosen here; the settings say \"" + m_strSettingsUnit + "\"";
    else
        unit += ", chosen here; the settings say " + UnitLabel(m_nSettingsUnitCode);
    if (!m_bSettingsFound && UnitCode == gs::kUnitKilograms)
        unit = "Kg, as the site's settings name no unit";
    return std::string(app::kConfirmText) + "\n\nFile: " + DatabasePath + "\nUnit: " + unit +
           "\nRows to convert: " + Grouped(TotalRows) +
           "\nBackup: " + gs::BackupPathFor(DatabasePath);
}

void TForm1::btnStartClick() {
    if (!btnStart->isEnabled() || !Database) return;
    if (!m_dialogs.Confirm(ConfirmationText(), app::kConfirmCaption, platform::IconKind::Warning))
        return;

    auto database = std::static_pointer_cast<CQelDatabase_SQLite>(Database);
    auto made = std::make_shared<bool>(false);
    auto locked = std::make_shared<bool>(false);
    auto error = std::make_shared<std::string>();
    auto problem = std::make_shared<std::string>();
    const std::string backupPath = gs::BackupPathFor(DatabasePath);
    const std::string path = DatabasePath;
    m_bWaitingForLock = false;
    m_job = std::make_unique<app::BackgroundJob>(
        *this,
        [this, database, path, backupPath, made, locked, error,
         problem](app::BackgroundJob::Channel& channel) {
            const app::LockWaitHooks hooks = HooksFor(channel);
            // What would make the backup or the conversion fail, before either writes.
            const gs::PreFlightReport preFlight =
                gs::CheckBeforeConversion(path, {true, app::ToLockWait(hooks), {}});
            if (!preFlight.ok()) {
                *locked = preFlight.locked;
                *problem = preFlight.FirstProblem();
                return;
            }
            app::SetLockWaitHooks(*database, hooks);
            *made = gs::MakeBackup(database->GetHandle(), backupPath, *error,
                                   app::ToLockWait(hooks), locked.get());
            app::SetLockWaitHooks(*database, {});  // the hooks die with this job
        },
        [this, made, locked, error, problem] {
            BackupFinished(*made, *locked, *error, *problem);
        });
    UpdateControls();
}

void TForm1::BackupFinished(bool made, bool locked, const std::string& error,
                            const std::string& preFlightProblem) {
    const bool stopped = m_job && m_job->StopRequested();
    m_job.reset();
    m_bWaitingForLock = false;
    if (stopped) {
        AppendAction(app::kCancelled);
        UpdateControls();
        return;
    }
    if (locked) {
        m_dialogs.ShowMessageBox(app::kInUse, app::kApplicationTitle, platform::IconKind::Error);
        UpdateControls();
        return;
    }
    if (!preFlightProblem.empty()) {
        m_dialogs.ShowMessageBox(preFlightProblem + " Nothing was changed.", app::kApplicationTitle,
                                 platform::IconKind::Error);
        UpdateControls();
        return;
    }
    m_bBackupMade = made;
    if (!made) {
        const QString question = QString::fromLatin1(app::kNoBackupQuestion)
                                     .arg(QString::fromStdString(error));
        if (!m_dialogs.Confirm(question.toStdString(), app::kConfirmCaption,
                               platform::IconKind::Warning)) {
            UpdateControls();
            return;
        }
    }
    StartWorker();
}

void TForm1::StartWorker() {
    auto worker =
        std::make_unique<ConvertThread>(true, Database, TotalRows, UnitCode, m_dispatcher);
    worker->ProgressBar = m_pBarControl.get();
    worker->CounterLabel = m_pCounterControl.get();
    worker->ActionMemo = m_pActionControl.get();
    worker->TimeLeftLabel = m_pTimeLeftControl.get();
    worker->MessageBoxes = &m_dialogs;
    // With a backup, the conversion commits only what it proves against it.
    if (m_bBackupMade) worker->BeforeCommit = gs::proof::ProofStep(gs::BackupPathFor(DatabasePath), UnitCode);
    // The last hand-over only queues the ending; see m_runningWorker.
    worker->OnTerminate = [this] {
        QMetaObject::invokeMethod(this, &TForm1::WorkerEnded, Qt::QueuedConnection);
    };
    worker->SetPriority(platform::ThreadPriority::Lower);
    ConvertThread* raw = worker.get();
    app::LockWaitHooks hooks;
    hooks.stopRequested = [raw] { return raw->Terminated(); };
    hooks.onWaiting = [this] {
        // On the worker's thread, between hand-overs: a queued call, never a wait.
        QMetaObject::invokeMethod(this, &TForm1::ShowWaitingForLock, Qt::QueuedConnection);
    };
    app::SetLockWaitHooks(*std::static_pointer_cast<CQelDatabase_SQLite>(Database), hooks);
    Worker = raw;
    m_runningWorker = std::move(worker);
    m_conversionStart = std::chrono::steady_clock::now();
    SetConverting(true);
    Worker->Resume();
}

void TForm1::ExitBtnClick() {
    if (m_job) {
        CancelJob();
        return;
    }
    if (Converting) {
        RequestAbort();
        return;
    }
    close();
}

void TForm1::CancelJob() {
    // The job hears it at once in any lock wait; its result then says it stopped.
    m_job->RequestStop();
    ExitBtn->setEnabled(false);
}

void TForm1::rdoUnitsClick() {
    UnitCode = rdoUnitsKg->isChecked() ? gs::kUnitKilograms : gs::kUnitPounds;
    UpdateControls();
}

void TForm1::RequestAbort() {
    Converting = false;
    Worker->Terminate();
    Worker = nullptr;
    UpdateControls();
    UpdateTitle();
    // Start, browse and the units stay off until the rollback has ended.
}

void TForm1::SetConverting(bool converting) {
    Converting = converting;
    UpdateControls();
    UpdateTitle();
}

void TForm1::WorkerEnded() {
    if (!m_runningWorker) return;
    std::unique_ptr<ConvertThread> ended = std::move(m_runningWorker);
    // Its last hand-over has returned, so nothing is left for it to wait for.
    ended->WaitFor();
    const ConversionOutcome outcome = ended->Outcome();
    const std::string reason =
        ended->Failure() == FailureKind::Locked ? app::kInUse : ended->FailureReason();
    const int32_t rows = ended->RowsDone();
    const auto took = std::chrono::steady_clock::now() - m_conversionStart;
    ended.reset();
    // Its hooks named the worker; the file keeps the plain bounded wait.
    if (Database) app::SetLockWaitHooks(*std::static_pointer_cast<CQelDatabase_SQLite>(Database), {});

    Worker = nullptr;
    m_bWaitingForLock = false;
    m_pBarControl->SetPosition(0);
    // Converted files are done; after an abort or a failure the file is as it was.
    if (outcome == ConversionOutcome::Completed) m_bReady = false;
    SetConverting(false);

    if (m_bCloseWhenDone) {
        // The user asked to close; no box stands in the way.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    } else {
        ShowOutcome(outcome, reason, rows, took);
    }
    emit conversionEnded();
}

void TForm1::ShowOutcome(ConversionOutcome outcome, const std::string& reason, int32_t rows,
                         std::chrono::steady_clock::duration took) {
    switch (outcome) {
        case ConversionOutcome::Completed:
            m_dialogs.ShowMessageBox(
                std::string(app::kFinished) + "\n" + Grouped(rows) + " rows converted in " +
                    Duration(took) + "; " +
                    (m_bBackupMade ? "the backup is " + gs::BackupPathFor(DatabasePath) +
                                         ".\nThe result was proven against the backup before "
                                         "it was committed."
                                   : std::string("no backup was made, so the result was not "
                                                 "proven against one.")),
                app::kApplicationTitle, platform::IconKind::Information);
            break;
        case ConversionOutcome::Aborted:
        case ConversionOutcome::NotRun:
            m_dialogs.ShowMessageBox(app::kAborted, app::kApplicationTitle,
                                     platform::IconKind::Information);
            break;
        case ConversionOutcome::Failed:
            m_dialogs.ShowMessageBox(std::string(app::kFailed) + "\n" + reason,
                                     app::kApplicationTitle, platform::IconKind::Error);
            break;
    }
}
