// Choosing a client database and learning what a conversion of it would do.
// The file is opened, checked and counted off the window's thread.

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

#include "MainWindow.h"
#include "conversion/FileKind.h"
#include "conversion/LoadUnits.h"
#include "platform/Elevation.h"

namespace gs::app {

namespace {

constexpr char kLastFolderKey[] = "lastFolder";
constexpr char kLastDatabaseKey[] = "lastDatabase";

}  // namespace

QString MainWindow::StartupPath() {
    QString last = QSettings().value(QString::fromLatin1(kLastDatabaseKey)).toString();
    if (!last.isEmpty() && QFileInfo(last).isFile()) return last;
    return QString::fromLatin1(app::kDefaultDatabasePath);
}

void MainWindow::OpenAtStartup(const QString& startupPath) {
    SelectDatabase(startupPath);
}

void MainWindow::BrowseClicked() {
    SelectDatabase(QString());
}

QString MainWindow::StartFolder() const {
    const QFileInfo current(pathEdit->text());
    if (!pathEdit->text().isEmpty() && current.absoluteDir().exists())
        return current.absolutePath();
    const QString last = QSettings().value(QString::fromLatin1(kLastFolderKey)).toString();
    return !last.isEmpty() && QDir(last).exists() ? last : QDir::homePath();
}

app::LockWaitHooks MainWindow::HooksFor(app::BackgroundJob::Channel& channel) {
    app::LockWaitHooks hooks;
    hooks.stopRequested = [&channel] { return channel.StopRequested(); };
    hooks.onWaiting = [this, &channel] { channel.Post([this] { ShowWaitingForLock(); }); };
    return hooks;
}

void MainWindow::ShowWaitingForLock() {
    if (m_waitingForLock) return;
    m_waitingForLock = true;
    AppendAction(app::kWaitingForLock);
}

void MainWindow::SelectDatabase(const QString& given) {
    QString candidate = given;
    if (candidate.isEmpty()) {
        candidate = QString::fromStdString(
            m_dialogs.ChooseFileIn(app::kOpenDialogFilter, StartFolder().toStdString()));
        if (candidate.isEmpty()) return;
        QSettings().setValue(QString::fromLatin1(kLastFolderKey),
                             QFileInfo(candidate).absolutePath());
    }
    // Qt's dialogs and drops give '/' on Windows too; the person reads the
    // system's own separator, in the field and in every path said of the file.
    candidate = QDir::toNativeSeparators(candidate);

    // Whatever comes of it, the field shows what the user asked for.
    pathEdit->setText(candidate);
    // A list still waiting for its folder to be read would open over the
    // window once it is, and take the keys meant for the window.
    if (QCompleter* completion = pathEdit->completer()) {
        completion->popup()->hide();
        completion->setCompletionPrefix(QString());
    }
    m_databasePath = candidate.toStdString();
    ReleaseDatabase();  // a worker that was given it keeps its own share
    // Nothing of the file chosen before stays on screen, whatever comes of this one.
    m_ready = false;
    m_convertedBefore = false;
    m_converted = false;
    m_folderProblem.clear();
    m_settingsFound = false;
    m_settingsUnitText.clear();
    m_settingsUnit = Unit::Unknown;
    m_totalRows = 0;
    SetUnit(Unit::Unknown);
    ShowIdleProgress(app::kProgressCaption, 0, 0);
    UpdateTitle();

    if (const QFileInfo found(candidate); found.exists() && !found.isFile()) {
        // Said as what it is: "Not found." would send the person looking for it.
        AppendAction(
            gs::DescribeFoundInstead(
                found.isDir() ? gs::FileKind::Folder : gs::FileKind::NotRegular, "The path") +
            ".");
        UpdateControls();
        emit preparationEnded();
        return;
    }
    if (!QFileInfo(candidate).isFile()) {
        AppendAction(app::kNotFound);
        UpdateControls();
        emit preparationEnded();
        return;
    }

    if (gs::IsBackupName(m_databasePath)) {
        // Its backup would have to replace the file itself.
        AppendAction(app::kBackupNameRefused);
        UpdateControls();
        emit preparationEnded();
        return;
    }

    auto report = std::make_shared<app::FileReport>();
    const std::string path = m_databasePath;
    const gs::PreFlightSystem system = m_preFlightSystem;
    m_waitingForLock = false;
    m_job = std::make_unique<app::BackgroundJob>(
        *this,
        [this, report, path, system](app::BackgroundJob::Channel& channel) {
            *report = app::PrepareFile(path, HooksFor(channel), system);
        },
        [this, report] { PreparationFinished(report); });
    UpdateControls();
}

void MainWindow::PreparationFinished(const std::shared_ptr<app::FileReport>& report) {
    m_job.reset();
    m_waitingForLock = false;
    // Behind a box that says what came of it, the window no longer looks busy.
    UpdateControls();
    const gs::PreparedDatabase& prepared = report->prepared;
    auto finish = [this] {
        UpdateControls();
        emit preparationEnded();
    };

    if (report->stopped) {
        AppendAction(app::kCancelled);
        return finish();
    }
    if (!prepared.exists) {
        AppendAction(app::kNotFound);
        return finish();
    }
    AppendAction(app::kStartedFrom + m_databasePath);
    if (!prepared.sideFileProblem.empty()) {
        m_dialogs.ShowMessageBox(prepared.sideFileProblem + ".", app::kApplicationTitle,
                                 app::IconKind::Error);
        return finish();
    }
    if (report->locked) {
        AppendAction(app::kInUseNothingChanged);
        m_dialogs.ShowMessageBox(app::kInUseNothingChanged, app::kApplicationTitle,
                                 app::IconKind::Error);
        return finish();
    }
    if (!report->foundInstead.empty()) {
        // What was found comes first; the engine's word for such a file follows.
        AppendAction(report->foundInstead);
        m_dialogs.ShowMessageBox(report->wrongPassword
                                     ? report->foundInstead + "\n" + app::kWrongPassword
                                     : report->foundInstead,
                                 app::kApplicationTitle, app::IconKind::Error);
        return finish();
    }
    if (!prepared.readable) {
        // Nothing more is asked of an unreadable file, and the program goes on.
        m_dialogs.ShowMessageBox(report->unreadableReason + "\n" + app::kWrongPassword,
                                 app::kApplicationTitle, app::IconKind::Error);
        return finish();
    }
    if (report->notClientDatabase) {
        m_dialogs.ShowMessageBox(gs::NotClientDatabaseText("This file") + ".",
                                 app::kApplicationTitle, app::IconKind::Error);
        m_counterControl->SetCaption("0 / 0");
        return finish();
    }
    for (const std::string& message : report->engineMessages) m_dialogs.ShowMessage(message);

    // The engine's own words for what it could not do, from whichever thread
    // asked, reach the user as a box on the window's thread.
    prepared.database->SetMessageSink([this](const std::string& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { m_dialogs.ShowMessage(message); }, Qt::QueuedConnection);
    });
    m_database = prepared.database;
    QSettings().setValue(QString::fromLatin1(kLastDatabaseKey),
                         QFileInfo(QString::fromStdString(m_databasePath)).absoluteFilePath());
    m_settingsFound = prepared.settings.settingsFound;
    m_settingsUnitText = prepared.settings.unitText;
    const bool known = prepared.settings.unit != Unit::Unknown;
    m_settingsUnit = known ? prepared.settings.unit : Unit::Unknown;
    // A converted file's loads are grams, whatever unit the settings name.
    SetUnit(prepared.alreadyConverted ? Unit::Unknown : m_settingsUnit);
    if (!prepared.alreadyConverted) {
        if (!prepared.settings.settingsFound)
            AppendAction(app::kNoUnitInSettings);
        else if (known)
            AppendAction("Loads are stored in " + UnitLabel(prepared.settings.unit) +
                         ", from the site's settings.");
        else
            AppendAction("The site's settings name an unknown unit (\"" +
                         prepared.settings.unitText + "\"): choose Kg or Lb.");
    }

    m_totalRows = prepared.counts.total;
    ShowIdleProgress(app::kProgressCaption, 0, 0);
    m_convertedBefore = prepared.convertedBefore;
    m_converted = prepared.alreadyConverted;
    m_ready = m_totalRows > 0 && !prepared.alreadyConverted && prepared.logProblems.empty();
    if (prepared.alreadyConverted) {
        AppendAction(app::kAlreadyConverted);
        AppendAction(app::kConvertedLoadsInGrams);
    }
    if (!prepared.alreadyConverted && !prepared.logProblems.empty())
        AppendAction("It cannot be converted: the conversion could not be recorded in Log: " +
                     prepared.logProblems.front() + ".");
    if (m_convertedBefore) AppendAction(gs::kConvertedBeforeText);
    m_folderProblem = report->folderProblem;
    if (!m_folderProblem.empty()) {
        m_ready = false;
        AppendAction(m_folderProblem + " " +
                     (platform::CanStartAsAdministrator() ? app::kAdministratorHint
                                                          : app::kFolderRightsHint));
    }
    finish();
}

void MainWindow::SetUnit(Unit unit) {
    m_unit = unit;
    if (unit == Unit::Kilograms || unit == Unit::Pounds) {
        (unit == Unit::Pounds ? poundsButton : kilogramsButton)->setChecked(true);
        return;
    }
    // No unit: neither button, until the user chooses one.
    m_unitButtons->setExclusive(false);
    kilogramsButton->setChecked(false);
    poundsButton->setChecked(false);
    m_unitButtons->setExclusive(true);
}

}  // namespace gs::app
