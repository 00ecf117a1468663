// Choosing a client database and learning what a conversion of it would do.

#include <QFileInfo>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "CursorGuards.h"
#include "MainForm.h"
#include "conversion/LoadUnits.h"
#include "conversion/Preparation.h"

void TForm1::FormCreate(const QString& startupPath) { SelectDatabase(startupPath); }

void TForm1::btnBrowseClick() { SelectDatabase(QString()); }

void TForm1::SelectDatabase(const QString& given) {
    QString candidate = given;
    if (candidate.isEmpty()) {
        candidate = QString::fromStdString(m_dialogs.ChooseFile(app::kOpenDialogFilter));
        if (candidate.isEmpty()) return;
    }
    const app::ScreenHourglass hourglass;
    m_bUnitAwaited = false;

    if (!QFileInfo(candidate).isFile()) {
        txtPath->setText(QString::fromLatin1(app::kNotFound));
        // The box no longer names the database Start would convert.
        btnStart->setEnabled(false);
        return;
    }
    txtPath->setText(candidate);
    DatabasePath = candidate.toStdString();

    if (!ConnectDatabase()) return;  // nothing more is asked of an unreadable file

    std::string unitText;
    ReadLoadUnitSetting(unitText);
    SetUnitCode(gs::DecideUnitCode(unitText));
    CountRows();
    if (IsAlreadyConverted()) {
        m_pActionControl->AppendLine(app::kAlreadyConverted);
        btnStart->setEnabled(false);
    } else {
        m_bUnitAwaited = UnitCode == gs::kUnitUnknown && TotalRows > 0;
    }
}

bool TForm1::ConnectDatabase() {
    Database.reset();  // a worker that was given it keeps its own share
    const app::WindowHourglass hourglass(*this);

    auto database = std::make_shared<CQelDatabase_SQLite>(gs::kDatabaseObjectName);
    Database = database;
    database->SetMessageSink([this](const std::string& message) { ShowEngineError(message); });
    database->Open(DatabasePath.c_str());  // the readability check decides
    const bool readable = database->IsReadable();
    if (!readable) {
        m_dialogs.ShowMessageBox(app::kWrongPassword, app::kApplicationTitle,
                                 platform::IconKind::Error);
        m_bEndRequested = true;
        emit endRequested();
    }
    m_pActionControl->AppendLine(app::kStartedFrom + DatabasePath);
    return readable;
}

bool TForm1::ReadLoadUnitSetting(std::string& unitText) {
    return gs::ReadLoadUnitSetting(Database->GetHandle(), unitText,
                                   [this](const std::string& message) { ShowEngineError(message); });
}

void TForm1::CountRows() {
    const gs::RowCounts counts = gs::CountRows(
        Database->GetHandle(), [this](const std::string& message) { ShowEngineError(message); });
    TotalRows = counts.total;
    m_pCounterControl->SetCaption("0 / " + std::to_string(TotalRows));
    m_pBarControl->SetMaximum(TotalRows);
    // Also off for an empty database chosen after one with rows, and until a
    // unit is chosen when the settings name none Gramshift knows.
    btnStart->setEnabled(TotalRows > 0 && UnitCode != gs::kUnitUnknown);
}

bool TForm1::IsAlreadyConverted() { return gs::IsAlreadyConverted(Database->GetHandle()); }

void TForm1::SetUnitCode(int32_t code) {
    UnitCode = code;
    if (code == gs::kUnitUnknown) {
        // An exclusive group never lets its last checked button go.
        m_pUnitButtons->setExclusive(false);
        rdoUnitsKg->setChecked(false);
        rdoUnitsLb->setChecked(false);
        m_pUnitButtons->setExclusive(true);
        return;
    }
    (code == gs::kUnitPounds ? rdoUnitsLb : rdoUnitsKg)->setChecked(true);
}

void TForm1::ShowEngineError(const std::string& message) { m_dialogs.ShowMessage(message); }
