#include "MainForm.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>

TForm1::TForm1(platform::Dialogs& dialogs, const QString& startupPath, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("Form1"));
    BuildControls();
    m_pBarControl = std::make_unique<app::QtProgressBar>(*ProgressBar);
    m_pCounterControl = std::make_unique<app::QtLabel>(*lblProg);
    m_pTimeLeftControl = std::make_unique<app::QtLabel>(*TimeLeftLabel, app::kTimeLeftPrefix);
    m_pActionControl = std::make_unique<app::QtLineList>(*Memo1);

    connect(btnBrowse, &QPushButton::clicked, this, &TForm1::btnBrowseClick);
    connect(btnStart, &QPushButton::clicked, this, &TForm1::btnStartClick);
    connect(ExitBtn, &QPushButton::clicked, this, &TForm1::ExitBtnClick);
    connect(m_pUnitButtons, &QButtonGroup::idClicked, this, &TForm1::rdoUnitsClick);

    FormCreate(startupPath);
}

TForm1::~TForm1() {
    // Only when the program ends some other way than through close(): the
    // worker still needs the event loop for its hand-overs while it rolls back.
    if (!m_runningWorker) return;
    m_bCloseWhenDone = true;
    m_runningWorker->Terminate();
    QEventLoop loop;
    connect(this, &TForm1::conversionEnded, &loop, &QEventLoop::quit);
    loop.exec();
    // Free the worker now, while everything it was given still exists.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!m_runningWorker) {
        QWidget::closeEvent(event);
        return;
    }
    // Stop the worker and close once it has rolled back; the window keeps
    // serving the worker's hand-overs meanwhile.
    event->ignore();
    m_bCloseWhenDone = true;
    if (Converting) RequestAbort();
    m_runningWorker->Terminate();
    ExitBtn->setEnabled(false);
}
