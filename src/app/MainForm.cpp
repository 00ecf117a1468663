#include "MainForm.h"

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

TForm1::TForm1(platform::Dialogs& dialogs, const QString& startupPath, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("Form1"));
    BuildControls();
    setAcceptDrops(true);
    m_pBarControl = std::make_unique<app::QtProgressBar>(*ProgressBar);
    m_pCounterControl = std::make_unique<app::QtLabel>(*lblProg);
    m_pTimeLeftControl = std::make_unique<app::QtLabel>(*TimeLeftLabel, app::kTimeLeftPrefix);
    m_pActionControl = std::make_unique<app::QtLineList>(*Memo1);

    connect(btnBrowse, &QPushButton::clicked, this, &TForm1::btnBrowseClick);
    // Also when the completion's list has the keys: it hands Enter to the field alone.
    connect(txtPath, &QLineEdit::returnPressed, this, &TForm1::PathEntered);
    connect(btnStart, &QPushButton::clicked, this, &TForm1::btnStartClick);
    connect(btnRestore, &QPushButton::clicked, this, &TForm1::btnRestoreClick);
    connect(btnElevate, &QPushButton::clicked, this, &TForm1::btnElevateClick);
    connect(ExitBtn, &QPushButton::clicked, this, &TForm1::ExitBtnClick);
    connect(m_pUnitButtons, &QButtonGroup::idClicked, this, &TForm1::rdoUnitsClick);
    connect(ProgressBar, &QProgressBar::valueChanged, this, &TForm1::UpdateTitle);

    restoreGeometry(QSettings().value(QString::fromLatin1(kGeometryKey)).toByteArray());
    UpdateTitle();
    FormCreate(startupPath);
}

TForm1::~TForm1() {
    m_job.reset();  // stops it; it never waits for the window
    // A run still going is stopped and rolled back before the window goes;
    // it reports through queued signals, so it waits for nothing here.
    m_run.reset();
    ReleaseDatabase();
}

void TForm1::closeEvent(QCloseEvent* event) {
    m_job.reset();  // a preparation or backup in progress is simply dropped
    if (!m_run) {
        QSettings().setValue(QString::fromLatin1(kGeometryKey), saveGeometry());
        QWidget::closeEvent(event);
        return;
    }
    // Stop the run and close once it has rolled back; the window stays
    // responsive meanwhile.
    event->ignore();
    m_bCloseWhenDone = true;
    m_run->RequestStop();
    ExitBtn->setEnabled(false);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // Exit when idle, Abort while converting, Cancel while waiting.
            if (ExitBtn->isEnabled()) ExitBtn->click();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Reaches the window only from a control that does not use Enter itself.
            if (btnStart->isEnabled()) btnStart->click();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (btnBrowse->isEnabled() && !DroppedDatabase(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString path = DroppedDatabase(event->mimeData());
    if (!btnBrowse->isEnabled() || path.isEmpty()) return;
    event->acceptProposedAction();
    SelectDatabase(path);
}

QString TForm1::TypedPath() const { return txtPath->text().trimmed(); }

void TForm1::PathEntered() {
    // A path typed into the field is chosen first; Enter on the chosen one
    // goes on to the window, which starts.
    if (TypedPath() != QString::fromStdString(DatabasePath) && btnBrowse->isEnabled())
        SelectDatabase(TypedPath());
}

// The same program on the same file, asked of Windows as an administrator;
// this window closes once the other has been started.
void TForm1::btnElevateClick() {
    std::string error;
    if (platform::StartAsAdministrator(QCoreApplication::applicationFilePath().toStdString(),
                                       {DatabasePath}, error)) {
        close();
        return;
    }
    m_dialogs.ShowMessageBox("QEL Gramshift could not be started as an administrator: " + error + ".",
                             app::kApplicationTitle, platform::IconKind::Error);
}

void TForm1::UpdateTitle() {
    QString title = QString::fromLatin1(app::kApplicationTitle);
    // The file's name alone, whichever separator the path was written with.
    const QString path = QString::fromStdString(DatabasePath);
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    if (!name.isEmpty()) title += QStringLiteral(" - ") + name;
    if (Converting) {
        const int maximum = m_pBarControl ? m_pBarControl->Maximum() : 0;
        const int percent =
            maximum > 0 ? static_cast<int>(int64_t{ProgressBar->value()} * 100 / maximum) : 0;
        title = QStringLiteral("%1% - ").arg(percent) + title;
    }
    setWindowTitle(title);
}

void TForm1::UpdateControls() {
    const bool busy = m_job != nullptr || m_run != nullptr;
    const bool unitChosen = rdoUnitsKg->isChecked() || rdoUnitsLb->isChecked();
    btnStart->setEnabled(!busy && m_bReady && unitChosen);
    btnRestore->setEnabled(!busy && RestoreOffered());
    btnElevate->setVisible(!m_strFolderProblem.empty() && platform::CanStartAsAdministrator());
    btnElevate->setEnabled(!busy);
    btnBrowse->setEnabled(!busy);
    txtPath->setReadOnly(busy);
    rdoUnits->setEnabled(!busy && m_bReady);
    if (m_job) {
        ExitBtn->setText(QString::fromLatin1(app::kCancelCaption));
    } else {
        ExitBtn->setText(QString::fromLatin1(m_run ? app::kAbortCaption : app::kExitCaption));
    }
    ExitBtn->setAccessibleName(ExitBtn->text().remove(QLatin1Char('&')));
    if (!m_bCloseWhenDone && !(m_run && m_run->StopRequested())) ExitBtn->setEnabled(true);
    if (m_job)
        m_hourglass.emplace(*this);
    else
        m_hourglass.reset();
}

void TForm1::ReleaseDatabase() {
    auto database = std::static_pointer_cast<CQelDatabase_SQLite>(std::move(Database));
    app::ReleaseWithoutWaiting(database);
}

void TForm1::AppendAction(const std::string& line) { m_pActionControl->AppendLine(line); }
