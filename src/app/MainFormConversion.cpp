// Starting, aborting and finishing a conversion.

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "CursorGuards.h"
#include "MainForm.h"
#include "conversion/Preparation.h"

void TForm1::btnStartClick() {
    if (!m_dialogs.Confirm(app::kConfirmText, app::kConfirmCaption, platform::IconKind::Warning))
        return;
    if (!MakeBackupOrAsk()) return;
    StartWorker();
}

bool TForm1::MakeBackupOrAsk() {
    std::string error;
    {
        const app::ScreenHourglass hourglass;
        if (gs::MakeBackup(Database->GetHandle(), gs::BackupPathFor(DatabasePath), error))
            return true;
    }
    const QString question = QString::fromLatin1(app::kNoBackupQuestion)
                                 .arg(QString::fromStdString(error));
    return m_dialogs.Confirm(question.toStdString(), app::kConfirmCaption,
                             platform::IconKind::Warning);
}

void TForm1::StartWorker() {
    auto worker =
        std::make_unique<ConvertThread>(true, Database, TotalRows, UnitCode, m_dispatcher);
    worker->ProgressBar = m_pBarControl.get();
    worker->CounterLabel = m_pCounterControl.get();
    worker->ActionMemo = m_pActionControl.get();
    worker->TimeLeftLabel = m_pTimeLeftControl.get();
    worker->MessageBoxes = &m_dialogs;
    worker->OnTerminate = [this] { WorkerTerminated(); };
    worker->SetPriority(platform::ThreadPriority::Lower);
    // Not FreeOnTerminate: the window owns the worker so that closing can wait for it.
    Worker = worker.get();
    m_runningWorker = std::move(worker);
    SetConverting(true);
    Worker->Resume();
}

void TForm1::ExitBtnClick() {
    if (Converting) {
        RequestAbort();
        return;
    }
    close();
}

void TForm1::rdoUnitsClick() {
    UnitCode = rdoUnitsKg->isChecked() ? 1 : 2;
    if (m_bUnitAwaited) {
        m_bUnitAwaited = false;
        btnStart->setEnabled(true);
    }
}

void TForm1::RequestAbort() {
    Converting = false;
    Worker->Terminate();
    ExitBtn->setText(QString::fromLatin1(app::kExitCaption));
    Worker = nullptr;
    // Start, browse and the units stay off until the rollback has ended.
}

void TForm1::SetConverting(bool converting) {
    Converting = converting;
    ExitBtn->setText(QString::fromLatin1(converting ? app::kAbortCaption : app::kExitCaption));
    btnStart->setEnabled(!converting);
    btnBrowse->setEnabled(!converting);
    rdoUnits->setEnabled(!converting);
}

void TForm1::WorkerTerminated() {
    // This runs inside the worker's last hand-over, so the worker is freed
    // from the event loop once it has let go.
    const std::shared_ptr<ConvertThread> ended(std::move(m_runningWorker));
    QMetaObject::invokeMethod(this, [ended] { (void)ended; }, Qt::QueuedConnection);

    SetConverting(false);
    Worker = nullptr;
    m_pBarControl->SetPosition(0);
    btnStart->setEnabled(false);

    if (m_bCloseWhenDone) {
        // The user asked to close; no box stands in the way.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    } else if (ended->Outcome() == ConversionOutcome::Failed) {
        m_dialogs.ShowMessageBox(std::string(app::kFailed) + "\n" + ended->FailureReason(),
                                 app::kApplicationTitle, platform::IconKind::Error);
    } else {
        m_dialogs.ShowMessage(app::kFinished);
    }
    emit conversionEnded();
}
