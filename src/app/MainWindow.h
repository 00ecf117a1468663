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
#include "Dialogs.h"
#include "FilePreparation.h"
#include "FormTexts.h"
#include "QtControls.h"
#include "StagedProgress.h"
#include "conversion/session/ConversionSession.h"
#include "conversion/session/RestoreSession.h"
#include "database/QelDatabase.h"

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

namespace gs::app {

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // `dialogs` answers every box the window and its worker raise; it must
    // outlive the window. `startupPath` is prepared at once, off the window's
    // thread; preparationEnded tells when it is done.
    explicit MainWindow(app::Dialogs& dialogs,
                        const QString& startupPath = QString::fromLatin1(app::kDefaultDatabasePath),
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // The database to open when none is named: the last one opened while it
    // still exists, else the client software's default location.
    static QString StartupPath();

    // The controls, under the names the product uses for them.
    QPushButton* startButton = nullptr;
    QPushButton* restoreButton = nullptr;
    // Shown on Windows for a database in a folder only an administrator may write.
    QPushButton* elevateButton = nullptr;
    QLabel* pathLabel = nullptr;
    QLineEdit* pathEdit = nullptr;
    QPushButton* browseButton = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* stageLabel = nullptr;
    QPlainTextEdit* actionList = nullptr;
    QLabel* actionsLabel = nullptr;
    QLabel* rowCounter = nullptr;
    QLabel* timeLeftCaption = nullptr;
    QLabel* timeLeftLabel = nullptr;
    QPushButton* exitButton = nullptr;
    QLabel* rowsLabel = nullptr;
    QGroupBox* unitBox = nullptr;
    QRadioButton* kilogramsButton = nullptr;  // item 0
    QRadioButton* poundsButton = nullptr;     // item 1

    // What the window holds, for whoever watches it (tests, the demo hooks).
    const std::string& GetDatabasePath() const { return m_databasePath; }
    const std::shared_ptr<CaQelDatabase>& GetDatabase() const { return m_database; }
    gs::Unit GetUnit() const { return m_unit; }
    int32_t GetTotalRows() const { return m_totalRows; }
    bool IsConverting() const { return m_converting; }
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
    bool WaitingForLock() const { return m_waitingForLock; }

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
    void BrowseClicked();
    void StartClicked();
    void RestoreClicked();
    void ElevateClicked();
    void ExitClicked();
    void PathEntered();
    void UnitClicked();

private:
    // Layout (MainWindowLayout.cpp).
    void BuildControls();
    void UpdateMinimumSize();

    void UpdateTitle();
    QString TypedPath() const;
    void UpdateControls();
    void AppendAction(const std::string& line);
    void ReleaseDatabase();

    // Preparation (MainWindowPreparation.cpp).
    void OpenAtStartup(const QString& startupPath);
    void SelectDatabase(const QString& candidate);
    void PreparationFinished(const std::shared_ptr<app::FileReport>& report);
    void ShowWaitingForLock();
    void SetUnit(Unit unit);
    QString StartFolder() const;
    app::LockWaitHooks HooksFor(app::BackgroundJob::Channel& channel);

    // Conversion (MainWindowConversion.cpp).
    std::string ConfirmationText() const;
    // Where the chosen unit comes from, in words ("from the site's settings").
    std::string UnitSource() const;
    void StartRun(bool backup, bool convertAgain);
    void ShowProgress(const gs::ConversionProgress& progress);
    // The bar, the stage, the counter and the time left as they stand between runs.
    void ShowIdleProgress(const char* stage, int barPosition, int64_t rowsDone);
    // Restore (MainWindowRestore.cpp).
    bool RestoreOffered() const;
    void StartRestore(bool force);
    void RestoreFinished(const gs::RestoreResult& result);
    // What a conversion or a restore reports, handed to the window's thread.
    // Every report is a queued call: the job never waits for the window.
    class JobObserver : public gs::SessionObserver, public gs::RestoreObserver {
    public:
        JobObserver(MainWindow& window, app::BackgroundJob::Channel& channel)
            : m_window(window), m_channel(channel) {}
        void Progress(const gs::ConversionProgress& p) override {
            m_channel.Post([&window = m_window, p] { window.ShowProgress(p); });
        }
        // An engine error is said in the action list at once and again in the
        // outcome box: a box of its own would stand in front of the progress
        // while the run goes on.
        void StatusLine(const std::string& text) override { Say(text); }
        void EngineError(const std::string& text) override { Say(text); }
        void WaitingForLock() override {
            m_channel.Post([&window = m_window] { window.ShowWaitingForLock(); });
        }

    private:
        void Say(const std::string& text) {
            m_channel.Post([&window = m_window, text] { window.AppendAction(text); });
        }
        MainWindow& m_window;
        app::BackgroundJob::Channel& m_channel;
    };
    // The run's request and, once its job has ended, its result.
    struct RunState {
        gs::ConversionRequest request;
        gs::ConversionResult result;
    };
    void WorkerEnded(const RunState& run);
    void ShowOutcome(const gs::ConversionResult& result, std::chrono::steady_clock::duration took);
    void SetConverting(bool converting);
    void RequestAbort();
    void CancelJob();

    app::Dialogs& m_dialogs;
    std::unique_ptr<app::QtProgressBar> m_barControl;
    std::unique_ptr<app::QtLabel> m_counterControl;
    std::unique_ptr<app::QtLabel> m_timeLeftControl;
    std::unique_ptr<app::QtLineList> m_actionControl;
    QButtonGroup* m_unitButtons = nullptr;

    std::string m_databasePath;
    std::shared_ptr<CaQelDatabase> m_database;
    Unit m_unit = Unit::Unknown;
    int32_t m_totalRows = 0;
    bool m_converting = false;

    // What the chosen file's settings say, for the confirmation.
    bool m_settingsFound = false;
    std::string m_settingsUnitText;
    Unit m_settingsUnit = Unit::Unknown;
    bool m_ready = false;  // prepared, readable, rows to convert, not converted
    bool m_waitingForLock = false;
    bool m_convertedBefore = false;  // Log names an earlier conversion; no marker
    bool m_converted = false;        // marked "gram": a conversion there is to undo
    // Why the chosen file's folder may not be written; "" when it may.
    std::string m_folderProblem;
    gs::PreFlightSystem m_preFlightSystem;
    std::chrono::milliseconds m_lockWait = gs::kDefaultLockWait;
    std::chrono::steady_clock::time_point m_conversionStart{};
    std::optional<app::StagedProgress> m_stages;  // the run's, while it runs

    // The preparation or the backup in progress, owned here; destroying it
    // stops it and waits for its thread, which never waits for the window.
    std::unique_ptr<app::BackgroundJob> m_job;
    std::optional<app::WindowHourglass> m_hourglass;

    // The conversion, owned here from Start until its end has been
    // delivered; destroying it stops it and waits for its rollback.
    std::unique_ptr<app::BackgroundJob> m_run;
    bool m_closeWhenDone = false;
};

}  // namespace gs::app
