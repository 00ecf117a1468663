#pragma once
// The one window: choose and prepare a client database, then start, watch,
// abort and finish its conversion.

#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "BackgroundJob.h"
#include "CursorGuards.h"
#include "FilePreparation.h"
#include "FormTexts.h"
#include "QtControls.h"
#include "QtDispatcher.h"
#include "StagedProgress.h"
#include "ConversionRun.h"
#include "database/QelDatabase.h"
#include "platform/Dialogs.h"

namespace gs {
struct RestoreResult;
}

class QButtonGroup;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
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
    // outlive the window. `startupPath` is prepared at once, off the window's
    // thread; preparationEnded tells when it is done.
    explicit TForm1(platform::Dialogs& dialogs,
                    const QString& startupPath = QString::fromLatin1(app::kDefaultDatabasePath),
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // The database to open when none is named: the last one opened while it
    // still exists, else the client software's default location.
    static QString StartupPath();

    // The controls, under the names the product uses for them.
    QPushButton* btnStart = nullptr;
    QPushButton* btnRestore = nullptr;
    // Shown on Windows for a database in a folder only an administrator may write.
    QPushButton* btnElevate = nullptr;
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
    bool IsConverting() const { return Converting; }
    // A conversion still runs (converting, or rolling back after Abort).
    bool WorkerAlive() const { return m_run != nullptr; }
    // How long a run waits for another program's lock (tests shorten it).
    void SetLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }
    // How the folder and space checks ask the system, from the next file
    // chosen on (tests replace it).
    void SetPreFlightSystem(gs::PreFlightSystem system) { m_preFlightSystem = std::move(system); }
    // A file is being prepared or backed up off the window's thread.
    bool JobRunning() const { return m_job != nullptr; }
    // Waiting for another program to release the file.
    bool WaitingForLock() const { return m_bWaitingForLock; }

signals:
    // A chosen file has been prepared (or its preparation ended otherwise).
    void preparationEnded();
    // The worker's thread has ended and the window has said how it went.
    void conversionEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void btnBrowseClick();
    void btnStartClick();
    void btnRestoreClick();
    void btnElevateClick();
    void ExitBtnClick();
    void PathEntered();
    void rdoUnitsClick();

private:
    // Layout (MainFormLayout.cpp).
    void BuildControls();
    void UpdateMinimumSize();

    void UpdateTitle();
    QString TypedPath() const;
    void UpdateControls();
    void AppendAction(const std::string& line);
    void ReleaseDatabase();

    // Preparation (MainFormPreparation.cpp).
    void FormCreate(const QString& startupPath);
    void SelectDatabase(const QString& candidate);
    void PreparationFinished(const std::shared_ptr<app::FileReport>& report);
    void ShowWaitingForLock();
    void SetUnitCode(int32_t code);
    QString StartFolder() const;
    app::LockWaitHooks HooksFor(app::BackgroundJob::Channel& channel);

    // Conversion (MainFormConversion.cpp).
    std::string ConfirmationText() const;
    // Where the chosen unit comes from, in words ("from the site's settings").
    std::string UnitSource() const;
    void StartRun(bool backup, bool convertAgain);
    void ShowProgress(int position, int maximum, double startTime, bool proving);
    // The bar, the stage, the counter and the time left as they stand between runs.
    void ShowIdleProgress(const char* stage, int barPosition, int64_t rowsDone);
    // Restore (MainFormRestore.cpp).
    bool RestoreOffered() const;
    void StartRestore(bool force);
    void RestoreFinished(const gs::RestoreResult& result);
    void WorkerEnded();
    void ShowOutcome(const gs::ConversionResult& result, std::chrono::steady_clock::duration took);
    void SetConverting(bool converting);
    void RequestAbort();
    void CancelJob();

    platform::Dialogs& m_dialogs;
    app::QtDispatcher m_dispatcher;
    std::unique_ptr<app::QtProgressBar> m_pBarControl;
    std::unique_ptr<app::QtLabel> m_pCounterControl;
    std::unique_ptr<app::QtLabel> m_pTimeLeftControl;
    std::unique_ptr<app::QtLineList> m_pActionControl;
    QButtonGroup* m_pUnitButtons = nullptr;

    std::string DatabasePath;
    std::shared_ptr<CaQelDatabase> Database;
    int32_t UnitCode = 0;
    int32_t TotalRows = 0;
    bool Converting = false;

    // What the chosen file's settings say, for the confirmation.
    bool m_bSettingsFound = false;
    std::string m_strSettingsUnit;
    int32_t m_nSettingsUnitCode = 0;  // 0: no known unit
    bool m_bReady = false;            // prepared, readable, rows to convert, not converted
    bool m_bWaitingForLock = false;
    bool m_bConvertedBefore = false;  // Log names an earlier conversion; no marker
    bool m_bConverted = false;        // marked "gram": a conversion there is to undo
    // Why the chosen file's folder may not be written; "" when it may.
    std::string m_strFolderProblem;
    gs::PreFlightSystem m_preFlightSystem;
    std::chrono::milliseconds m_lockWait = gs::kDefaultLockWait;
    std::chrono::steady_clock::time_point m_conversionStart{};
    std::optional<app::StagedProgress> m_stages;  // the run's, while it runs

    // The preparation or the backup in progress, owned here; destroying it
    // stops it and waits for its thread, which never waits for the window.
    std::unique_ptr<app::BackgroundJob> m_job;
    std::optional<app::WindowHourglass> m_hourglass;

    // The conversion, owned here from Start until its finished() signal has
    // been delivered; destroying it stops it and waits for its rollback.
    std::unique_ptr<app::ConversionRun> m_run;
    bool m_bCloseWhenDone = false;
};
