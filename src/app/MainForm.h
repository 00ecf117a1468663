#pragma once
// The one window: choose and prepare a client database, then start, watch,
// abort and finish its conversion.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "FormTexts.h"
#include "QtControls.h"
#include "QtDispatcher.h"
#include "conversion/ConvertThread.h"
#include "database/QelDatabase.h"
#include "platform/Dialogs.h"

class QButtonGroup;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // `dialogs` answers every box the window and its worker raise; it must
    // outlive the window. `startupPath` is prepared at once, before showing.
    explicit TForm1(platform::Dialogs& dialogs,
                    const QString& startupPath = QString::fromLatin1(app::kDefaultDatabasePath),
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, under the names the product uses for them.
    QPushButton* btnStart = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtPath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* Label4 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* lblProg = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* TimeLeftLabel = nullptr;
    QPushButton* ExitBtn = nullptr;
    QLabel* Label6 = nullptr;
    QGroupBox* rdoUnits = nullptr;
    QRadioButton* rdoUnitsKg = nullptr;  // item 0
    QRadioButton* rdoUnitsLb = nullptr;  // item 1

    // What the window holds, for whoever watches it (tests, the demo hooks).
    const std::string& GetDatabasePath() const { return DatabasePath; }
    const std::shared_ptr<CaQelDatabase>& GetDatabase() const { return Database; }
    int32_t GetUnitCode() const { return UnitCode; }
    int32_t GetTotalRows() const { return TotalRows; }
    // The running worker; null once it ended or was aborted.
    const ConvertThread* GetWorker() const { return Worker; }
    bool IsConverting() const { return Converting; }
    // A worker still runs (converting, or rolling back after Abort).
    bool WorkerAlive() const { return m_runningWorker != nullptr; }
    // The file could not be read: the program is to end (see endRequested).
    bool EndRequested() const { return m_bEndRequested; }

signals:
    // The application should end; emitted after "Wrong password".
    void endRequested();
    // WorkerTerminated has done its work, the closing box included.
    void conversionEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void btnBrowseClick();
    void btnStartClick();
    void ExitBtnClick();
    void rdoUnitsClick();

private:
    // Layout (MainFormLayout.cpp).
    void BuildControls();
    void UpdateMinimumSize();

    // Preparation (MainFormPreparation.cpp).
    void FormCreate(const QString& startupPath);
    void SelectDatabase(const QString& candidate);
    bool ConnectDatabase();
    bool ReadLoadUnitSetting(std::string& unitText);
    void CountRows();
    bool IsAlreadyConverted();
    void SetUnitCode(int32_t code);
    void ShowEngineError(const std::string& message);

    // Conversion (MainFormConversion.cpp).
    bool MakeBackupOrAsk();
    void StartWorker();
    void WorkerTerminated();
    void SetConverting(bool converting);
    void RequestAbort();

    platform::Dialogs& m_dialogs;
    app::QtDispatcher m_dispatcher;
    std::unique_ptr<app::QtProgressBar> m_pBarControl;
    std::unique_ptr<app::QtLabel> m_pCounterControl;
    std::unique_ptr<app::QtLabel> m_pTimeLeftControl;
    std::unique_ptr<app::QtLineList> m_pActionControl;
    QButtonGroup* m_pUnitButtons = nullptr;
    // Start waits for a unit: the settings of a convertible file name none Gramshift knows.
    bool m_bUnitAwaited = false;

    std::string DatabasePath;
    std::shared_ptr<CaQelDatabase> Database;
    int32_t UnitCode = 0;
    int32_t TotalRows = 0;
    ConvertThread* Worker = nullptr;
    bool Converting = false;

    // Owns the worker from Start until its end event has run; the window has
    // to wait for it on close, so it never frees itself.
    std::unique_ptr<ConvertThread> m_runningWorker;
    bool m_bCloseWhenDone = false;
    bool m_bEndRequested = false;
};
