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

#include "MainForm.h"
#include "conversion/FileKind.h"
#include "conversion/LoadUnits.h"
#include "platform/Elevation.h"

namespace {

constexpr char kLastFolderKey[] = "lastFolder";
constexpr char kLastDatabaseKey[] = "lastDatabase";

std::string UnitLabel(int32_t code) { return code == gs::kUnitPounds ? "Lb" : "Kg"; }

}  // namespace

QString TForm1::StartupPath() {
    const QString last = QSettings().value(QString::fromLatin1(kLastDatabaseKey)).toString();
    if (!last.isEmpty() && QFileInfo(last).isFile()) return last;
    return QString::fromLatin1(app::kDefaultDatabasePath);
}

void TForm1::FormCreate(const QString& startupPath) { SelectDatabase(startupPath); }

void TForm1::btnBrowseClick() { SelectDatabase(QString()); }

QString TForm1::StartFolder() const {
    const QFileInfo current(txtPath->text());
    if (!txtPath->text().isEmpty() && current.absoluteDir().exists())
        return current.absolutePath();
    const QString last = QSettings().value(QString::fromLatin1(kLastFolderKey)).toString();
    return !last.isEmpty() && QDir(last).exists() ? last : QDir::homePath();
}

app::LockWaitHooks TForm1::HooksFor(app::BackgroundJob::Channel& channel) {
    app::LockWaitHooks hooks;
    hooks.stopRequested = [&channel] { return channel.StopRequested(); };
    hooks.onWaiting = [this, &channel] { channel.Post([this] { ShowWaitingForLock(); }); };
    return hooks;
}

void TForm1::ShowWaitingForLock() {
    if (m_bWaitingForLock) return;
    m_bWaitingForLock = true;
    AppendAction(app::kWaitingForLock);
}

void TForm1::SelectDatabase(const QString& given) {
    QString candidate = given;
    if (candidate.isEmpty()) {
        candidate = QString::fromStdString(
            m_dialogs.ChooseFileIn(app::kOpenDialogFilter, StartFolder().toStdString()));
        if (candidate.isEmpty()) return;
        QSettings().setValue(QString::fromLatin1(kLastFolderKey),
                             QFileInfo(candidate).absolutePath());
    }

    // Whatever comes of it, the field shows what the user asked for.
    txtPath->setText(candidate);
    // A list still waiting for its folder to be read would open over the
    // window once it is, and take the keys meant for the window.
    if (QCompleter* completion = txtPath->completer()) {
        completion->popup()->hide();
        completion->setCompletionPrefix(QString());
    }
    DatabasePath = candidate.toStdString();
    ReleaseDatabase();  // a worker that was given it keeps its own share
    // Nothing of the file chosen before stays on screen, whatever comes of this one.
    m_bReady = false;
    m_bConvertedBefore = false;
    m_bConverted = false;
    m_strFolderProblem.clear();
    m_bSettingsFound = false;
    m_strSettingsUnit.clear();
    m_nSettingsUnitCode = 0;
    TotalRows = 0;
    SetUnitCode(0);
    ShowIdleProgress(app::kProgressCaption, 0, 0);
    UpdateTitle();

    if (const QFileInfo found(candidate); found.exists() && !found.isFile()) {
        // Said as what it is: "Not found." would send the person looking for it.
        AppendAction(gs::DescribeFoundInstead(
                         found.isDir() ? gs::FileKind::Folder : gs::FileKind::NotRegular,
                         "The path") +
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

    if (gs::IsBackupName(DatabasePath)) {
        // Its backup would have to replace the file itself.
        AppendAction(app::kBackupNameRefused);
        UpdateControls();
        emit preparationEnded();
        return;
    }

    auto report = std::make_shared<app::FileReport>();
    const std::string path = DatabasePath;
    const gs::PreFlightSystem system = m_preFlightSystem;
    m_bWaitingForLock = false;
    m_job = std::make_unique<app::BackgroundJob>(
        *this,
        [this, report, path, system](app::BackgroundJob::Channel& channel) {
            *report = app::PrepareFile(path, HooksFor(channel), system);
        },
        [this, report] { PreparationFinished(report); });
    UpdateControls();
}

void TForm1::PreparationFinished(const std::shared_ptr<app::FileReport>& report) {
    m_job.reset();
    m_bWaitingForLock = false;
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
    AppendAction(app::kStartedFrom + DatabasePath);
    if (!prepared.sideFileProblem.empty()) {
        m_dialogs.ShowMessageBox(prepared.sideFileProblem + ".", app::kApplicationTitle,
                                 platform::IconKind::Error);
        return finish();
    }
    if (report->locked) {
        AppendAction(app::kInUseNothingChanged);
        m_dialogs.ShowMessageBox(app::kInUseNothingChanged, app::kApplicationTitle,
                                 platform::IconKind::Error);
        return finish();
    }
    if (!report->foundInstead.empty()) {
        // What was found comes first; the engine's word for such a file follows.
        AppendAction(report->foundInstead);
        m_dialogs.ShowMessageBox(report->wrongPassword
                                     ? report->foundInstead + "\n" + app::kWrongPassword
                                     : report->foundInstead,
                                 app::kApplicationTitle, platform::IconKind::Error);
        return finish();
    }
    if (!prepared.readable) {
        // Nothing more is asked of an unreadable file, and the program goes on.
        m_dialogs.ShowMessageBox(report->unreadableReason + "\n" + app::kWrongPassword,
                                 app::kApplicationTitle, platform::IconKind::Error);
        return finish();
    }
    if (report->notClientDatabase) {
        m_dialogs.ShowMessageBox(gs::NotClientDatabaseText("This file") + ".", app::kApplicationTitle,
                                 platform::IconKind::Error);
        m_pCounterControl->SetCaption("0 / 0");
        return finish();
    }
    for (const std::string& message : report->engineMessages) m_dialogs.ShowMessage(message);

    // The engine's own words for what it could not do, from whichever thread
    // asked, reach the user as a box on the window's thread.
    prepared.database->SetMessageSink([this](const std::string& message) {
        m_dispatcher.Post([this, message] { m_dialogs.ShowMessage(message); });
    });
    Database = prepared.database;
    QSettings().setValue(QString::fromLatin1(kLastDatabaseKey),
                         QFileInfo(QString::fromStdString(DatabasePath)).absoluteFilePath());
    m_bSettingsFound = prepared.unit.settingsFound;
    m_strSettingsUnit = prepared.unit.unitText;
    const bool known = prepared.unit.unitCode == gs::kUnitKilograms || prepared.unit.unitCode == gs::kUnitPounds;
    m_nSettingsUnitCode = known ? prepared.unit.unitCode : 0;
    // A converted file's loads are grams, whatever unit the settings name.
    SetUnitCode(prepared.alreadyConverted ? 0 : m_nSettingsUnitCode);
    if (!prepared.alreadyConverted) {
        if (!prepared.unit.settingsFound)
            AppendAction(app::kNoUnitInSettings);
        else if (known)
            AppendAction("Loads are stored in " + UnitLabel(prepared.unit.unitCode) +
                         ", from the site's settings.");
        else
            AppendAction("The site's settings name an unknown unit (\"" + prepared.unit.unitText +
                         "\"): choose Kg or Lb.");
    }

    TotalRows = prepared.counts.total;
    ShowIdleProgress(app::kProgressCaption, 0, 0);
    m_bConvertedBefore = prepared.convertedBefore;
    m_bConverted = prepared.alreadyConverted;
    m_bReady = TotalRows > 0 && !prepared.alreadyConverted && prepared.logProblems.empty();
    if (prepared.alreadyConverted) {
        AppendAction(app::kAlreadyConverted);
        AppendAction(app::kConvertedLoadsInGrams);
    }
    if (!prepared.alreadyConverted && !prepared.logProblems.empty())
        AppendAction("It cannot be converted: the conversion could not be recorded in Log: " +
                     prepared.logProblems.front() + ".");
    if (m_bConvertedBefore) AppendAction(gs::kConvertedBeforeText);
    m_strFolderProblem = report->folderProblem;
    if (!m_strFolderProblem.empty()) {
        m_bReady = false;
        AppendAction(m_strFolderProblem + " " +
                     (platform::CanStartAsAdministrator() ? app::kAdministratorHint
                                                          : app::kFolderRightsHint));
    }
    finish();
}

void TForm1::SetUnitCode(int32_t code) {
    UnitCode = code;
    if (code == gs::kUnitKilograms || code == gs::kUnitPounds) {
        (code == gs::kUnitPounds ? rdoUnitsLb : rdoUnitsKg)->setChecked(true);
        return;
    }
    // No unit: neither button, until the user chooses one.
    m_pUnitButtons->setExclusive(false);
    rdoUnitsKg->setChecked(false);
    rdoUnitsLb->setChecked(false);
    m_pUnitButtons->setExclusive(true);
}
