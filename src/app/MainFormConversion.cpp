// Starting, aborting and finishing a conversion. The backup is made off the
// window's thread; the worker reports through the window's event loop.

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QUrl>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <cstdio>

#include "MainForm.h"
#include "conversion/LoadUnits.h"
#include "conversion/TimeLeft.h"
#include "conversion/PreFlight.h"
#include "conversion/Preparation.h"

namespace {

using app::Grouped;

// Whatever is not pounds reads "Kg", an unknown code too, so a caller holding 0 for "no known
// unit" has to sort that out first, as UnitSource and ConfirmationText do.
std::string UnitLabel(int32_t code) { return code == gs::kUnitPounds ? "Lb" : "Kg"; }

// Below ten seconds one decimal is kept; from there the value is rounded before it is split, so
// 59.6 s becomes 60 and reads "1 min 0 s", never "60 s". There is no hour step: 3700 s reads "61
// min 40 s".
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

// The order of the tests matters. Each later line relies on the earlier ones having returned, and
// the test for 0 has to come before the last line, where UnitLabel would call an unknown unit
// "Kg".
std::string TForm1::UnitSource() const {
    if (!m_bSettingsFound && UnitCode == gs::kUnitKilograms) return "as the site's settings name no unit";
    if (m_nSettingsUnitCode == UnitCode) return "from the site's settings";
    if (!m_bSettingsFound) return "chosen here; the settings name no unit";
    if (m_nSettingsUnitCode == 0) return "chosen here; the settings say \"" + m_strSettingsUnit + "\"";
    return "chosen here; the settings say " + UnitLabel(m_nSettingsUnitCode);
}

// The warning goes in front only when the settings name a known unit other than the chosen one; %1
// takes the settings' unit and %2 the chosen one. Missing or unreadable settings are left to the
// words of UnitSource.
std::string TForm1::ConfirmationText() const {
    std::string warning;
    if (m_bSettingsFound && m_nSettingsUnitCode != 0 && m_nSettingsUnitCode != UnitCode)
        warning = QString::fromLatin1(app::kUnitAgainstSettings)
                      .arg(QString::fromStdString(UnitLabel(m_nSettingsUnitCode)),
                           QString::fromStdString(UnitLabel(UnitCode)))
                      .toStdString() +
                  "\n\n";
    return warning + app::kConfirmText + "\n\nFile: " + DatabasePath + "\nUnit: " +
           UnitLabel(UnitCode) + ", " + UnitSource() + "\nRows to convert: " + Grouped(TotalRows) +
           "\nBackup: " + gs::BackupPathFor(DatabasePath);
}

// No run exists until every question here has been answered with yes, so a no simply returns and
// leaves the window's state as it was.
void TForm1::btnStartClick() {
    if (!btnStart->isEnabled() || !Database) return;
    if (!m_dialogs.Confirm(ConfirmationText(), app::kConfirmCaption, platform::IconKind::Warning))
        return;
    bool convertAgain = false;
    // The yes travels with the request. A run that ends with ConvertedBefore leads to the same
    // question in WorkerEnded.
    if (m_bConvertedBefore) {
        if (!m_dialogs.Confirm(std::string(gs::kConvertedBeforeText) + "\n\n" + app::kConvertAgainQuestion,
                               app::kConfirmCaption, platform::IconKind::Warning))
            return;
        convertAgain = true;
    }
    StartRun(true, convertAgain);
}

// The caller must have left m_run empty: Start is disabled while a run exists, and WorkerEnded
// moves the old one out before it calls this. The request gets its own copies of the window's
// values.
void TForm1::StartRun(bool backup, bool convertAgain) {
    gs::ConversionRequest request;
    request.path = DatabasePath;
    request.unitCode = UnitCode;
    request.expectedRows = TotalRows;
    request.backup = backup;
    request.convertAgain = convertAgain;
    request.lockWait = m_lockWait;
    request.unitSource = UnitSource();
    request.system = m_preFlightSystem;
    m_run = std::make_unique<app::ConversionRun>(std::move(request));
    app::ConversionRun* run = m_run.get();
    connect(run, &app::ConversionRun::progress, this, &TForm1::ShowProgress);
    connect(run, &app::ConversionRun::statusLine, this,
            [this](const QString& text) { AppendAction(text.toStdString()); });
    // Said in the action list at once and again in the outcome box: a box of
    // its own would stand in front of the progress while the run goes on.
    connect(run, &app::ConversionRun::engineError, this,
            [this](const QString& text) { AppendAction(text.toStdString()); });
    connect(run, &app::ConversionRun::waitingForLock, this, &TForm1::ShowWaitingForLock);
    connect(run, &app::ConversionRun::finished, this, &TForm1::WorkerEnded);
    m_bWaitingForLock = false;
    m_conversionStart = std::chrono::steady_clock::now();
    // Needed before the run starts, since ShowProgress drops every report while there are no
    // stages.
    m_stages.emplace(TotalRows);
    ShowIdleProgress(app::kStageConverting, 0, 0);
    // After ShowIdleProgress, which empties this caption; "-" stands for an estimate not yet
    // known.
    m_pTimeLeftControl->SetCaption("-");
    // Only once m_run is set: UpdateControls reads it to lock the controls and to turn Exit into
    // Abort.
    SetConverting(true);
    // Last, so that the signals are connected and the display is reset before the worker can
    // report.
    run->Start();
}

void TForm1::ShowProgress(int position, int maximum, double /*startTime*/, bool proving) {
    // After Abort the numbers still on their way describe work being undone.
    if (!m_stages || !m_run || m_run->StopRequested()) return;
    // One reading of the clock serves both the stage's update and the estimate drawn from it.
    const auto now = std::chrono::steady_clock::now();
    if (proving) {
        m_stages->Proving(position, maximum, now);
        Label4->setText(QString::fromLatin1(app::kStageProving));
    } else {
        // Only this stage moves the counter; while proving, it keeps the last converted count and
        // the bar alone advances.
        m_stages->Converting(position, maximum, now);
        m_pCounterControl->SetCaption(Grouped(position) + " / " + Grouped(maximum));
    }
    m_pBarControl->SetPosition(m_stages->Position());
    const std::optional<int64_t> left = m_stages->SecondsLeft(now);
    m_pTimeLeftControl->SetCaption(left ? gs::DurationWords(*left) : "-");
}

void TForm1::ShowIdleProgress(const char* stage, int barPosition, int64_t rowsDone) {
    Label4->setText(QString::fromLatin1(stage));
    // The range comes before the position, because a QProgressBar ignores a value beyond its
    // maximum and BuildControls starts it at 100.
    m_pBarControl->SetMaximum(app::StagedProgress::kSteps);
    m_pBarControl->SetPosition(barPosition);
    m_pCounterControl->SetCaption(Grouped(rowsDone) + " / " + Grouped(TotalRows));
    m_pTimeLeftControl->SetCaption("");
}

// Tests the job before the run, in the order UpdateControls picks the caption, so the click does
// what the button says.
void TForm1::ExitBtnClick() {
    if (m_job) {
        CancelJob();
        return;
    }
    if (m_run) {
        RequestAbort();
        return;
    }
    close();
}

void TForm1::CancelJob() {
    // The job hears it at once in any lock wait; its result then says it stopped.
    m_job->RequestStop();
    // Keeps a second click away; the next UpdateControls turns the button on again.
    ExitBtn->setEnabled(false);
}

void TForm1::rdoUnitsClick() {
    UnitCode = rdoUnitsKg->isChecked() ? gs::kUnitKilograms : gs::kUnitPounds;
    UpdateControls();
}

void TForm1::RequestAbort() {
    if (!m_run || m_run->StopRequested()) return;
    m_run->RequestStop();
    // m_run stays set during the rollback, so the window remains busy although Converting is
    // false; UpdateTitle then drops the percentage.
    Converting = false;
    Label4->setText(QString::fromLatin1(app::kStageAborting));
    m_pTimeLeftControl->SetCaption("");
    UpdateTitle();
    // Start, browse and the units stay off until the rollback has ended.
    ExitBtn->setEnabled(false);
}

// UpdateControls looks at m_run and m_job, not at this flag, so both must already be up to date
// when this is called.
void TForm1::SetConverting(bool converting) {
    Converting = converting;
    UpdateControls();
    UpdateTitle();
}

void TForm1::WorkerEnded() {
    if (!m_run) return;
    // Its thread has nothing left to do but end, so the destructor's wait is short.
    std::unique_ptr<app::ConversionRun> ended = std::move(m_run);
    // Result and request are copied out because the run is destroyed next, while the questions
    // below still need both.
    const gs::ConversionResult result = ended->Result();
    const gs::ConversionRequest request = ended->Request();
    ended.reset();
    // Taken before any box opens, so the user's time to answer is not counted; a wait for the lock
    // is.
    const auto took = std::chrono::steady_clock::now() - m_conversionStart;

    m_bWaitingForLock = false;
    m_stages.reset();
    // Converted files are done; after an abort or a failure the file is as it was.
    if (result.outcome == ConversionOutcome::Completed) {
        // Set before SetConverting(false), whose UpdateControls would otherwise offer Start again
        // for a converted file.
        m_bReady = false;
        m_bConverted = true;
        ShowIdleProgress(app::kEndConverted, app::StagedProgress::kSteps, result.rowsDone);
    } else if (result.outcome == ConversionOutcome::Failed) {
        // These two failures lead to a question below, so the caption goes back to neutral instead
        // of announcing a failure.
        ShowIdleProgress(result.failure == FailureKind::Backup ||
                                 result.failure == FailureKind::ConvertedBefore
                             ? app::kProgressCaption
                             : app::kEndFailed,
                         0, 0);
    } else {
        ShowIdleProgress(app::kEndAborted, 0, 0);
    }
    SetConverting(false);

    if (m_bCloseWhenDone) {
        // The user asked to close; no box stands in the way.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        emit conversionEnded();
        return;
    }
    // The questions a run cannot ask while it holds the lock, asked now that
    // it has let go; a yes starts a run of its own.
    if (result.outcome == ConversionOutcome::Failed && result.failure == FailureKind::Backup) {
        const QString question = QString::fromLatin1(app::kNoBackupQuestion)
                                     .arg(QString::fromStdString(result.reason));
        if (m_dialogs.Confirm(question.toStdString(), app::kConfirmCaption, platform::IconKind::Warning)) {
            // Carries over an earlier yes to converting again. conversionEnded is not emitted
            // here; it follows when the new run ends.
            StartRun(false, request.convertAgain);
            return;
        }
        AppendAction(app::kNothingChanged);
        emit conversionEnded();
        return;
    }
    if (result.outcome == ConversionOutcome::Failed && result.failure == FailureKind::ConvertedBefore) {
        if (m_dialogs.Confirm(std::string(gs::kConvertedBeforeText) + "\n\n" + app::kConvertAgainQuestion,
                              app::kConfirmCaption, platform::IconKind::Warning)) {
            // Keeps the request's backup choice, so a run already agreed to go without one does
            // not ask again.
            StartRun(request.backup, true);
            return;
        }
        AppendAction(app::kNothingChanged);
        emit conversionEnded();
        return;
    }
    ShowOutcome(result, took);
    emit conversionEnded();
}

void TForm1::ShowOutcome(const gs::ConversionResult& result,
                         std::chrono::steady_clock::duration took) {
    switch (result.outcome) {
        case ConversionOutcome::Completed: {
            // UnitCode is still the run's unit: the unit buttons were off during the run and stay
            // off once m_bReady is false.
            std::string text = std::string(app::kFinished) + "\n" + Grouped(result.rowsDone) +
                               " rows converted from " + UnitLabel(UnitCode) + " to grams in " +
                               Duration(took) + ".\n" +
                               (result.backupPath ? "The backup is " + *result.backupPath +
                                                        ".\nThe result was proven against the backup "
                                                        "before it was committed."
                                                  : std::string("No backup was made, so the result "
                                                                "was not proven against one."));
            if (result.report) {
                text += "\nThe report is " + result.report->htmlPath + ".";
                if (m_dialogs.ShowMessageWithAction(text, app::kApplicationTitle,
                                                    platform::IconKind::Information, app::kOpenReport))
                    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(result.report->htmlPath)));
                break;
            }
            // A report that could not be written adds a sentence only; the conversion still counts
            // as completed.
            if (!result.reportError.empty())
                text += "\nThe report could not be written (" + result.reportError + ").";
            m_dialogs.ShowMessageBox(text, app::kApplicationTitle, platform::IconKind::Information);
            break;
        }
        case ConversionOutcome::Aborted:
        case ConversionOutcome::NotRun:
            m_dialogs.ShowMessageBox(app::kAborted, app::kApplicationTitle,
                                     platform::IconKind::Information);
            break;
        case ConversionOutcome::Failed: {
            std::string reason = result.reason;
            // For these two failures a fixed text replaces the run's own reason, in the action
            // list and the box alike.
            if (result.failure == FailureKind::Locked) reason = app::kInUse;
            if (result.failure == FailureKind::AlreadyConverted) reason = app::kAlreadyConverted;
            AppendAction(std::string(app::kFailed) + " " + reason);
            m_dialogs.ShowMessageBox(std::string(app::kFailed) + "\n" + reason,
                                     app::kApplicationTitle, platform::IconKind::Error);
            break;
        }
    }
}
