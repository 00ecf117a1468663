// Starting, aborting and finishing a conversion. The backup is made off the
// window's thread; the worker reports through the window's event loop.

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

#include <cmath>
#include <cstdio>

#include "MainWindow.h"
#include "conversion/LoadUnits.h"
#include "conversion/PreFlight.h"
#include "conversion/Preparation.h"
#include "frontend/TimeLeft.h"

namespace gs::app {

namespace {

using app::Grouped;

// Below ten seconds one decimal is kept; from there on whole seconds, split into minutes from 60.
// The test comes before the rounding, so 9.97 prints as "10.0 s" while 10.2 prints as "10 s".
std::string Duration(std::chrono::steady_clock::duration took) {
    const double seconds = std::chrono::duration<double>(took).count();
    if (seconds < 10) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f s", seconds);
        return text;
    }
    // Rounded once, before the split, so the seconds part stays within 0 to 59: 119.7 becomes 120
    // and prints "2 min 0 s", never "1 min 60 s".
    const auto whole = static_cast<int64_t>(std::lround(seconds));
    if (whole < 60) return std::to_string(whole) + " s";
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

}  // namespace

// The order of the tests matters, as each wording relies on the cases above it being ruled out.
// Without settings, kilograms take the first line and pounds the third; past that point settings
// were found and differ from the chosen unit.
std::string MainWindow::UnitSource() const {
    if (!m_settingsFound && m_unit == Unit::Kilograms) return "as the site's settings name no unit";
    if (m_settingsUnit == m_unit) return "from the site's settings";
    if (!m_settingsFound) return "chosen here; the settings name no unit";
    // The settings were found but hold text that is no known unit, so that text is quoted as it
    // stands.
    if (m_settingsUnit == Unit::Unknown)
        return "chosen here; the settings say \"" + m_settingsUnitText + "\"";
    return "chosen here; the settings say " + UnitLabel(m_settingsUnit);
}

// The warning leads the text only when the settings name a known unit other than the chosen one.
// With missing or unknown settings there is nothing to contradict, and UnitSource alone tells
// where the unit came from.
std::string MainWindow::ConfirmationText() const {
    std::string warning;
    if (m_settingsFound && m_settingsUnit != Unit::Unknown && m_settingsUnit != m_unit)
        warning = QString::fromLatin1(app::kUnitAgainstSettings)
                      .arg(QString::fromStdString(UnitLabel(m_settingsUnit)),
                           QString::fromStdString(UnitLabel(m_unit)))
                      .toStdString() +
                  "\n\n";
    return warning + app::kConfirmText + "\n\nFile: " + m_databasePath +
           "\nUnit: " + UnitLabel(m_unit) + ", " + UnitSource() +
           "\nRows to convert: " + Grouped(m_totalRows) +
           "\nBackup: " + gs::BackupPathFor(m_databasePath);
}

void MainWindow::StartClicked() {
    // PreparationFinished fills m_database only after its early returns, so a file that failed
    // preparation stops here.
    if (!startButton->isEnabled() || !m_database) return;
    if (!m_dialogs.Confirm(ConfirmationText(), app::kConfirmCaption, app::IconKind::Warning))
        return;
    bool convertAgain = false;
    if (m_convertedBefore) {
        if (!m_dialogs.Confirm(
                std::string(gs::kConvertedBeforeText) + "\n\n" + app::kConvertAgainQuestion,
                app::kConfirmCaption, app::IconKind::Warning))
            return;
        // Set only by a yes to the second question. A no to either question returns before
        // StartRun, so no run has begun.
        convertAgain = true;
    }
    StartRun(true, convertAgain);
}

// Used by StartClicked and again by WorkerEnded, which repeats a refused run with one answer
// changed. The request is filled from the window's fields before the job is made, so the path,
// unit and row count handed to RunConversion are those of this moment.
void MainWindow::StartRun(bool backup, bool convertAgain) {
    gs::ConversionRequest request;
    request.path = m_databasePath;
    request.unit = m_unit;
    request.expectedRows = m_totalRows;
    request.backup = backup;
    request.convertAgain = convertAgain;
    request.lockWait = m_lockWait;
    request.unitSource = UnitSource();
    request.system = m_preFlightSystem;
    // Shared by both callbacks below: the work writes the result into it and the ending reads it
    // from there.
    auto run = std::make_shared<RunState>();
    run->request = std::move(request);
    m_run = std::make_unique<app::BackgroundJob>(
        *this,
        [this, run](app::BackgroundJob::Channel& channel) {
            JobObserver observer(*this, channel);
            run->result = gs::RunConversion(run->request, observer, channel.StopToken());
        },
        [this, run] { WorkerEnded(*run); });
    // Set after the job is made, which is early enough: reports arrive through the event loop, so
    // none is handled before this function returns, and ShowProgress then finds m_stages filled.
    m_waitingForLock = false;
    m_conversionStart = std::chrono::steady_clock::now();
    m_stages.emplace(m_totalRows);
    ShowIdleProgress(app::kStageConverting, 0, 0);
    // Must follow ShowIdleProgress, which blanks this caption. The dash stands for "no estimate
    // yet", as in ShowProgress.
    m_timeLeftControl->SetCaption("-");
    SetConverting(true);
}

void MainWindow::ShowProgress(const gs::ConversionProgress& progress) {
    // After Abort the numbers still on their way describe work being undone.
    if (!m_stages || !m_run || m_run->StopRequested()) return;
    const auto now = std::chrono::steady_clock::now();
    const int position = progress.position;
    const int maximum = progress.maximum;
    if (progress.proving) {
        // The counter is left alone while proving, so it keeps the last count of converted rows;
        // only the stage name, bar and estimate move on.
        m_stages->Proving(position, maximum, now);
        stageLabel->setText(QString::fromLatin1(app::kStageProving));
    } else {
        m_stages->Converting(position, maximum, now);
        m_counterControl->SetCaption(Grouped(position) + " / " + Grouped(maximum));
    }
    // Read after the report has been fed in above, so the bar and the estimate both include it.
    // Position takes in both stages, which is why the bar is not given the raw row number.
    m_barControl->SetPosition(m_stages->Position());
    const std::optional<int64_t> left = m_stages->SecondsLeft(now);
    m_timeLeftControl->SetCaption(left ? gs::DurationWords(*left) : "-");
}

void MainWindow::ShowIdleProgress(const char* stage, int barPosition, int64_t rowsDone) {
    stageLabel->setText(QString::fromLatin1(stage));
    // The bar counts in kSteps, not rows, so callers pass 0 for empty or kSteps for full whatever
    // the file's size.
    m_barControl->SetMaximum(app::StagedProgress::kSteps);
    m_barControl->SetPosition(barPosition);
    m_counterControl->SetCaption(Grouped(rowsDone) + " / " + Grouped(m_totalRows));
    m_timeLeftControl->SetCaption("");
}

// Leaves the window only when nothing is running. During a preparation or a conversion a click
// just asks that work to stop, and closing takes another click afterwards.
void MainWindow::ExitClicked() {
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

// Needs a live m_job, which ExitClicked has checked. The job is not dropped here;
// PreparationFinished does that and reports the cancellation.
void MainWindow::CancelJob() {
    // The job hears it at once in any lock wait; its result then says it stopped.
    m_job->RequestStop();
    exitButton->setEnabled(false);
}

void MainWindow::UnitClicked() {
    // Anything but a checked Kg counts as pounds, even with neither button checked as SetUnit
    // leaves them for an unknown unit. Call this only after a choice was made.
    m_unit = kilogramsButton->isChecked() ? Unit::Kilograms : Unit::Pounds;
    UpdateControls();
}

void MainWindow::RequestAbort() {
    if (!m_run || m_run->StopRequested()) return;
    m_run->RequestStop();
    // Set directly because SetConverting would also run UpdateControls in the middle of the
    // rollback. m_run stays until WorkerEnded.
    m_converting = false;
    stageLabel->setText(QString::fromLatin1(app::kStageAborting));
    m_timeLeftControl->SetCaption("");
    UpdateTitle();
    // Start, browse and the units stay off until the rollback has ended.
    exitButton->setEnabled(false);
}

void MainWindow::SetConverting(bool converting) {
    m_converting = converting;
    UpdateControls();
    UpdateTitle();
}

// Each path either starts a follow-up run or emits conversionEnded once, so a listener hears of
// the last run in a chain only.
void MainWindow::WorkerEnded(const RunState& run) {
    // Its thread has nothing left to do but end, so the wait is short. The
    // state stays with this call: the job that shared it is gone.
    m_run.reset();
    const gs::ConversionResult& result = run.result;
    const gs::ConversionRequest& request = run.request;
    // Taken before any box opens, so the time the user spends reading is not counted.
    const auto took = std::chrono::steady_clock::now() - m_conversionStart;

    m_waitingForLock = false;
    m_stages.reset();
    // Converted files are done; after an abort or a failure the file is as it was.
    if (result.outcome == ConversionOutcome::Completed) {
        // Both flags change before SetConverting refreshes the controls. Other outcomes leave them
        // alone, so the file can be tried again.
        m_ready = false;
        m_converted = true;
        ShowIdleProgress(app::kEndConverted, app::StagedProgress::kSteps, result.rowsDone);
    } else if (result.outcome == ConversionOutcome::Failed) {
        // These two failures lead to a question below, so the neutral caption is shown instead of
        // a failed end.
        ShowIdleProgress(
            result.failure == FailureKind::Backup || result.failure == FailureKind::ConvertedBefore
                ? app::kProgressCaption
                : app::kEndFailed,
            0, 0);
    } else {
        ShowIdleProgress(app::kEndAborted, 0, 0);
    }
    SetConverting(false);

    if (m_closeWhenDone) {
        // The user asked to close; no box stands in the way.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        // The close is only queued, so this signal goes out and the function returns first.
        emit conversionEnded();
        return;
    }
    // The questions a run cannot ask while it holds the lock, asked now that
    // it has let go; a yes starts a run of its own.
    if (result.outcome == ConversionOutcome::Failed && result.failure == FailureKind::Backup) {
        const QString question =
            QString::fromLatin1(app::kNoBackupQuestion).arg(QString::fromStdString(result.reason));
        if (m_dialogs.Confirm(question.toStdString(), app::kConfirmCaption,
                              app::IconKind::Warning)) {
            // Carries the earlier answer along, as the other question below does with
            // request.backup. Saying yes to both in turn ends in StartRun(false, true), with
            // neither asked twice.
            StartRun(false, request.convertAgain);
            return;
        }
        AppendAction(app::kNothingChanged);
        emit conversionEnded();
        return;
    }
    if (result.outcome == ConversionOutcome::Failed &&
        result.failure == FailureKind::ConvertedBefore) {
        // Reached when the run itself reports an earlier conversion without convertAgain having
        // settled it.
        if (m_dialogs.Confirm(
                std::string(gs::kConvertedBeforeText) + "\n\n" + app::kConvertAgainQuestion,
                app::kConfirmCaption, app::IconKind::Warning)) {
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

void MainWindow::ShowOutcome(const gs::ConversionResult& result,
                             std::chrono::steady_clock::duration took) {
    switch (result.outcome) {
        case ConversionOutcome::Completed: {
            // The closing sentence depends on backupPath: proof is claimed only when there was a
            // backup to compare with.
            std::string text =
                std::string(app::kFinished) + "\n" + Grouped(result.rowsDone) +
                " rows converted from " + UnitLabel(m_unit) + " to grams in " + Duration(took) +
                ".\n" +
                (result.backupPath ? "The backup is " + *result.backupPath +
                                         ".\nThe result was proven against the backup "
                                         "before it was committed."
                                   : std::string("No backup was made, so the result "
                                                 "was not proven against one."));
            if (result.report) {
                text += "\nThe report is " + result.report->htmlPath + ".";
                if (m_dialogs.ShowMessageWithAction(text, app::kApplicationTitle,
                                                    app::IconKind::Information, app::kOpenReport))
                    QDesktopServices::openUrl(
                        QUrl::fromLocalFile(QString::fromStdString(result.report->htmlPath)));
                break;
            }
            // A report that could not be written does not turn the conversion into a failure; it
            // only adds a line.
            if (!result.reportError.empty())
                text += "\nThe report could not be written (" + result.reportError + ").";
            m_dialogs.ShowMessageBox(text, app::kApplicationTitle, app::IconKind::Information);
            break;
        }
        case ConversionOutcome::Aborted:
        case ConversionOutcome::NotRun:
            m_dialogs.ShowMessageBox(app::kAborted, app::kApplicationTitle,
                                     app::IconKind::Information);
            break;
        case ConversionOutcome::Failed: {
            std::string reason = result.reason;
            // Two kinds of failure get the window's fixed wording in place of the run's reason,
            // and both the action list and the box use it.
            if (result.failure == FailureKind::Locked) reason = app::kInUse;
            if (result.failure == FailureKind::AlreadyConverted) reason = app::kAlreadyConverted;
            AppendAction(std::string(app::kFailed) + " " + reason);
            m_dialogs.ShowMessageBox(std::string(app::kFailed) + "\n" + reason,
                                     app::kApplicationTitle, app::IconKind::Error);
            break;
        }
    }
}

}  // namespace gs::app
