// The window's controls and their arrangement. The designed look is a 364 x 341
// client area at 96 dpi with a 13-pixel line; layouts keep that arrangement in
// the platform's own font while fonts, screens and the window's size vary, and
// design sizes grow with the font.

#include <QButtonGroup>
#include <QCompleter>
#include <QEvent>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "MainWindow.h"

namespace gs::app {

namespace {

template <class Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Design pixels at the current font: Tahoma 8 has a 13-pixel line at 96 dpi.
int Px(const QWidget& widget, int designPixels) {
    const double scale = std::max(1.0, widget.fontMetrics().height() / 13.0);
    return static_cast<int>(std::lround(designPixels * scale));
}

// A button whose keyboard focus is plain to see: styles draw focus and the
// default button's frame alike, and Start is both at once.
class FocusRingButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        if (!hasFocus()) return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DotLine));
        painter.drawRect(rect().adjusted(4, 4, -5, -5));
    }
};

// Read aloud by screen readers, and the name tests find a control by.
template <class Widget>
Widget* Spoken(Widget* widget, const QString& name) {
    widget->setAccessibleName(name);
    return widget;
}

}  // namespace

void MainWindow::BuildControls() {
    setAccessibleDescription(QString::fromLatin1(app::kWindowTitle));
    // The button face is the window's colour, whatever the theme calls it.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    pathLabel = Named(new QLabel(tr("&Path to database:"), this), "pathLabel");
    pathEdit = Spoken(Named(new QLineEdit(this), "pathEdit"), tr("Path to database"));
    // A typed path and Enter choose the file as Browse does; the completion
    // offers folders and client databases as they are typed.
    auto* pathCompleter = new QCompleter(this);
    auto* fileSystem = new QFileSystemModel(pathCompleter);
    fileSystem->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Drives);
    fileSystem->setNameFilters({QStringLiteral("*.s3db"), QStringLiteral("*.S3DB")});
    fileSystem->setNameFilterDisables(false);
    fileSystem->setRootPath(QString());
    pathCompleter->setModel(fileSystem);
    pathEdit->setCompleter(pathCompleter);
    pathLabel->setBuddy(pathEdit);
    browseButton = Spoken(Named(new FocusRingButton(tr("&Browse..."), this), "browseButton"),
                          tr("Browse for a database"));

    unitBox = Spoken(Named(new QGroupBox(tr("Select used units in database"), this), "unitBox"),
                     tr("Units used in the database"));
    kilogramsButton =
        Spoken(Named(new QRadioButton(tr("&Kg"), unitBox), "kilogramsButton"), tr("Kg"));
    poundsButton = Spoken(Named(new QRadioButton(tr("&Lb"), unitBox), "poundsButton"), tr("Lb"));
    m_unitButtons = new QButtonGroup(this);
    m_unitButtons->addButton(kilogramsButton, 0);
    m_unitButtons->addButton(poundsButton, 1);
    kilogramsButton->setChecked(true);
    auto* unitColumns = new QGridLayout(unitBox);
    unitColumns->addWidget(kilogramsButton, 0, 0);
    unitColumns->addWidget(poundsButton, 0, 1);

    stageLabel = Named(new QLabel(QString::fromLatin1(app::kProgressCaption), this), "stageLabel");
    rowCounter =
        Spoken(Named(new QLabel(QString::fromLatin1(app::kInitialCounter), this), "rowCounter"),
               tr("Rows converted"));
    rowCounter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rowCounter->setLayoutDirection(Qt::LeftToRight);
    rowsLabel = Named(new QLabel(tr("Rows"), this), "rowsLabel");
    progressBar = Spoken(Named(new QProgressBar(this), "progressBar"), tr("Progress"));
    stageLabel->setBuddy(progressBar);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);

    timeLeftCaption = Named(new QLabel(tr("Estimated time left:"), this), "timeLeftCaption");
    timeLeftLabel = Spoken(Named(new QLabel(this), "timeLeftLabel"), tr("Estimated time left"));
    timeLeftCaption->setBuddy(timeLeftLabel);
    actionsLabel = Named(new QLabel(tr("Ac&tions:"), this), "actionsLabel");
    actionList = Spoken(Named(new QPlainTextEdit(this), "actionList"), tr("Actions"));
    actionList->setReadOnly(true);
    actionList->setTabChangesFocus(true);
    actionsLabel->setBuddy(actionList);
    startButton =
        Spoken(Named(new FocusRingButton(tr("&Start"), this), "startButton"), tr("Start"));
    startButton->setEnabled(false);
    startButton->setDefault(true);
    restoreButton =
        Spoken(Named(new FocusRingButton(tr("&Restore backup..."), this), "restoreButton"),
               tr("Restore backup"));
    restoreButton->setEnabled(false);
    elevateButton =
        Spoken(Named(new FocusRingButton(tr("Restart as a&dministrator"), this), "elevateButton"),
               tr("Restart as administrator"));
    elevateButton->setVisible(false);
    exitButton = Spoken(
        Named(new FocusRingButton(QString::fromLatin1(app::kExitCaption), this), "exitButton"),
        tr("Exit"));
    // Enter presses the button that has the focus, as in a dialog.
    for (QPushButton* button :
         {browseButton, startButton, restoreButton, elevateButton, exitButton})
        button->setAutoDefault(true);

    // The path, the units, the progress header and the bar share one right
    // edge; the browse button and "Rows" share the column beyond it.
    auto* top = new QGridLayout;
    top->setHorizontalSpacing(Px(*this, 6));
    top->setVerticalSpacing(0);
    top->addWidget(pathEdit, 0, 0);
    top->addWidget(browseButton, 0, 1, Qt::AlignLeft);
    top->setRowMinimumHeight(1, Px(*this, 17));
    top->addWidget(unitBox, 2, 0);
    top->setRowMinimumHeight(3, Px(*this, 19));
    auto* progressHeader = new QHBoxLayout;
    progressHeader->setSpacing(Px(*this, 6));
    progressHeader->addWidget(stageLabel);
    progressHeader->addStretch(1);
    progressHeader->addWidget(rowCounter);
    top->addLayout(progressHeader, 4, 0);
    top->addWidget(rowsLabel, 4, 1, Qt::AlignLeft);
    top->setRowMinimumHeight(5, Px(*this, 6));
    top->addWidget(progressBar, 6, 0);
    top->setColumnStretch(0, 1);

    // The estimate follows its caption on one line, so the caption is read once.
    auto* timeLeft = new QHBoxLayout;
    timeLeft->setSpacing(Px(*this, 6));
    timeLeft->addWidget(timeLeftCaption);
    timeLeft->addWidget(timeLeftLabel, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(Px(*this, 4));
    buttons->addWidget(startButton);
    buttons->addWidget(restoreButton);
    buttons->addWidget(elevateButton);
    buttons->addWidget(exitButton);
    buttons->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(Px(*this, 6));
    bottom->addWidget(actionList, 1);
    bottom->addLayout(buttons);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(Px(*this, 8), Px(*this, 8), Px(*this, 4), Px(*this, 9));
    form->setSpacing(0);
    form->addWidget(pathLabel);
    form->addSpacing(Px(*this, 3));
    form->addLayout(top);
    form->addSpacing(Px(*this, 6));
    form->addLayout(timeLeft);
    form->addSpacing(Px(*this, 6));
    form->addWidget(actionsLabel);
    form->addSpacing(Px(*this, 6));
    form->addLayout(bottom, 1);

    // In reading order: the file, the units, then what to do with them.
    setTabOrder(pathEdit, browseButton);
    setTabOrder(browseButton, kilogramsButton);
    setTabOrder(kilogramsButton, poundsButton);
    setTabOrder(poundsButton, startButton);
    setTabOrder(startButton, restoreButton);
    setTabOrder(restoreButton, elevateButton);
    setTabOrder(elevateButton, exitButton);
    setTabOrder(exitButton, actionList);

    UpdateMinimumSize();
    resize(minimumSize());
}

// Design sizes are minimums, so a larger font widens a control instead of clipping it.
void MainWindow::UpdateMinimumSize() {
    // Styles give every push button a wide minimum; "..." needs far less.
    const int browseText = browseButton->fontMetrics().horizontalAdvance(browseButton->text());
    browseButton->setFixedSize(std::max(Px(*this, 49), browseText + Px(*this, 24)),
                               std::max(Px(*this, 25), browseButton->minimumSizeHint().height()));
    // One width for the column, wide enough for its longest caption: a design
    // minimum below a caption's own width clipped "Restore backup...".
    QSize buttonSize(Px(*this, 89), Px(*this, 33));
    for (QPushButton* button : {startButton, restoreButton, exitButton})
        buttonSize = buttonSize.expandedTo(button->sizeHint());
    for (QPushButton* button : {startButton, restoreButton, exitButton}) {
        button->setMinimumSize(buttonSize);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Room for every stage's name beside the counter, so neither covers the other.
    int stageWidth = 0;
    for (const char* stage :
         {app::kProgressCaption, app::kStageConverting, app::kStageProving, app::kStageAborting,
          app::kEndConverted, app::kEndAborted, app::kEndFailed})
        stageWidth = std::max(
            stageWidth, stageLabel->fontMetrics().horizontalAdvance(QString::fromLatin1(stage)));
    stageLabel->setMinimumWidth(stageWidth);
    // And for the counter of a file of millions of rows, in the locale's digits.
    const QString largeCount = QString::fromStdString(app::Grouped(9999999));
    rowCounter->setMinimumWidth(rowCounter->fontMetrics().horizontalAdvance(
        largeCount + QStringLiteral(" / ") + largeCount));
    progressBar->setMinimumHeight(Px(*this, 25));
    actionList->setMinimumHeight(Px(*this, 60));
    setMinimumSize(QSize(Px(*this, 364), Px(*this, 341)).expandedTo(layout()->minimumSize()));
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && layout())
        UpdateMinimumSize();
}

}  // namespace gs::app
