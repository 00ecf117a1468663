#include "MainWindow.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QUrl>

#include <algorithm>

#include "platform/Elevation.h"

namespace gs::app {

namespace {

constexpr char kGeometryKey[] = "windowGeometry";

// The one local .s3db file a drag carries, or an empty text.
QString DroppedDatabase(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    return path.endsWith(QStringLiteral(".s3db"), Qt::CaseInsensitive) ? path : QString();
}

}  // namespace

MainWindow::MainWindow(app::Dialogs& dialogs, const QString& startupPath, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("Form1"));
    BuildControls();
    setAcceptDrops(true);
    m_barControl = std::make_unique<app::QtProgressBar>(*progressBar);
    m_counterControl = std::make_unique<app::QtLabel>(*rowCounter);
    m_timeLeftControl = std::make_unique<app::QtLabel>(*timeLeftLabel, app::kTimeLeftPrefix);
    m_actionControl = std::make_unique<app::QtLineList>(*actionList);

    connect(browseButton, &QPushButton::clicked, this, &MainWindow::BrowseClicked);
    // Also when the completion's list has the keys: it hands Enter to the field alone.
    connect(pathEdit, &QLineEdit::returnPressed, this, &MainWindow::PathEntered);
    connect(startButton, &QPushButton::clicked, this, &MainWindow::StartClicked);
    connect(restoreButton, &QPushButton::clicked, this, &MainWindow::RestoreClicked);
    connect(elevateButton, &QPushButton::clicked, this, &MainWindow::ElevateClicked);
    connect(exitButton, &QPushButton::clicked, this, &MainWindow::ExitClicked);
    connect(m_unitButtons, &QButtonGroup::idClicked, this, &MainWindow::UnitClicked);
    connect(progressBar, &QProgressBar::valueChanged, this, &MainWindow::UpdateTitle);

    restoreGeometry(QSettings().value(QString::fromLatin1(kGeometryKey)).toByteArray());
    UpdateTitle();
    OpenAtStartup(startupPath);
}

MainWindow::~MainWindow() {
    m_job.reset();  // stops it; it never waits for the window
    // A run still going is stopped and rolled back before the window goes;
    // it reports through queued signals, so it waits for nothing here.
    m_run.reset();
    ReleaseDatabase();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    m_job.reset();  // a preparation or backup in progress is simply dropped
    if (!m_run) {
        QSettings().setValue(QString::fromLatin1(kGeometryKey), saveGeometry());
        QWidget::closeEvent(event);
        return;
    }
    // Stop the run and close once it has rolled back; the window stays
    // responsive meanwhile.
    event->ignore();
    m_closeWhenDone = true;
    m_run->RequestStop();
    exitButton->setEnabled(false);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // Exit when idle, Abort while converting, Cancel while waiting.
            if (exitButton->isEnabled()) exitButton->click();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Reaches the window only from a control that does not use Enter itself.
            if (startButton->isEnabled()) startButton->click();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (browseButton->isEnabled() && !DroppedDatabase(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = DroppedDatabase(event->mimeData());
    if (!browseButton->isEnabled() || path.isEmpty()) return;
    event->acceptProposedAction();
    SelectDatabase(path);
}

QString MainWindow::TypedPath() const {
    return pathEdit->text().trimmed();
}

void MainWindow::PathEntered() {
    // A path typed into the field is chosen first; Enter on the chosen one
    // goes on to the window, which starts.
    if (TypedPath() != QString::fromStdString(m_databasePath) && browseButton->isEnabled())
        SelectDatabase(TypedPath());
}

// The same program on the same file, asked of Windows as an administrator;
// this window closes once the other has been started.
void MainWindow::ElevateClicked() {
    std::string error;
    if (platform::StartAsAdministrator(QCoreApplication::applicationFilePath().toStdString(),
                                       {m_databasePath}, error)) {
        close();
        return;
    }
    m_dialogs.ShowMessageBox(
        "QEL Gramshift could not be started as an administrator: " + error + ".",
        app::kApplicationTitle, app::IconKind::Error);
}

void MainWindow::UpdateTitle() {
    QString title = QString::fromLatin1(app::kApplicationTitle);
    // The file's name alone, whichever separator the path was written with.
    const QString path = QString::fromStdString(m_databasePath);
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    if (!name.isEmpty()) title += QStringLiteral(" - ") + name;
    if (m_converting) {
        const int maximum = m_barControl ? m_barControl->Maximum() : 0;
        const int percent =
            maximum > 0 ? static_cast<int>(int64_t{progressBar->value()} * 100 / maximum) : 0;
        title = QStringLiteral("%1% - ").arg(percent) + title;
    }
    setWindowTitle(title);
}

void MainWindow::UpdateControls() {
    const bool busy = m_job != nullptr || m_run != nullptr;
    const bool unitChosen = kilogramsButton->isChecked() || poundsButton->isChecked();
    startButton->setEnabled(!busy && m_ready && unitChosen);
    restoreButton->setEnabled(!busy && RestoreOffered());
    elevateButton->setVisible(!m_folderProblem.empty() && platform::CanStartAsAdministrator());
    elevateButton->setEnabled(!busy);
    browseButton->setEnabled(!busy);
    pathEdit->setReadOnly(busy);
    unitBox->setEnabled(!busy && m_ready);
    if (m_job) {
        exitButton->setText(QString::fromLatin1(app::kCancelCaption));
    } else {
        exitButton->setText(QString::fromLatin1(m_run ? app::kAbortCaption : app::kExitCaption));
    }
    exitButton->setAccessibleName(exitButton->text().remove(QLatin1Char('&')));
    if (!m_closeWhenDone && !(m_run && m_run->StopRequested())) exitButton->setEnabled(true);
    if (m_job)
        m_hourglass.emplace(*this);
    else
        m_hourglass.reset();
}

void MainWindow::ReleaseDatabase() {
    auto database = std::static_pointer_cast<CQelDatabase_SQLite>(std::move(m_database));
    app::ReleaseWithoutWaiting(database);
}

void MainWindow::AppendAction(const std::string& line) {
    m_actionControl->AppendLine(line);
}

}  // namespace gs::app
