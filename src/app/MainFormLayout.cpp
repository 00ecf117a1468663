// The window's controls and their arrangement. The designed look is a 364 x 341
// client area at 96 dpi with a 13-pixel line; layouts keep that arrangement in
// the platform's own font while fonts, screens and the window's size vary, and
// design sizes grow with the font.

#include <QButtonGroup>
#include <QCompleter>
#include <QFileSystemModel>
#include <QEvent>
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

#include "MainForm.h"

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

void TForm1::BuildControls() {
    setAccessibleDescription(QString::fromLatin1(app::kWindowTitle));
    // The button face is the window's colour, whatever the theme calls it.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Label1 = Named(new QLabel(tr("&Path to database:"), this), "Label1");
    txtPath = Spoken(Named(new QLineEdit(this), "txtPath"), tr("Path to database"));
    // A typed path and Enter choose the file as Browse does; the completion
    // offers folders and client databases as they are typed.
    auto* pathCompleter = new QCompleter(this);
    auto* fileSystem = new QFileSystemModel(pathCompleter);
    fileSystem->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Drives);
    fileSystem->setNameFilters({QStringLiteral("*.s3db"), QStringLiteral("*.S3DB")});
    fileSystem->setNameFilterDisables(false);
    fileSystem->setRootPath(QString());
    pathCompleter->setModel(fileSystem);
    txtPath->setCompleter(pathCompleter);
    Label1->setBuddy(txtPath);
    btnBrowse = Spoken(Named(new FocusRingButton(tr("&Browse..."), this), "btnBrowse"),
                       tr("Browse for a database"));

    rdoUnits = Spoken(Named(new QGroupBox(tr("Select used units in database"), this), "rdoUnits"),
                      tr("Units used in the database"));
    rdoUnitsKg = Spoken(Named(new QRadioButton(tr("&Kg"), rdoUnits), "rdoUnitsKg"), tr("Kg"));
    rdoUnitsLb = Spoken(Named(new QRadioButton(tr("&Lb"), rdoUnits), "rdoUnitsLb"), tr("Lb"));
    m_pUnitButtons = new QButtonGroup(this);
    m_pUnitButtons->addButton(rdoUnitsKg, 0);
    m_pUnitButtons->addButton(rdoUnitsLb, 1);
    rdoUnitsKg->setChecked(true);
    auto* unitColumns = new QGridLayout(rdoUnits);
    unitColumns->addWidget(rdoUnitsKg, 0, 0);
    unitColumns->addWidget(rdoUnitsLb, 0, 1);

    Label4 = Named(new QLabel(QString::fromLatin1(app::kProgressCaption), this), "Label4");
    lblProg = Spoken(Named(new QLabel(QString::fromLatin1(app::kInitialCounter), this), "lblProg"),
                     tr("Rows converted"));
    lblProg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblProg->setLayoutDirection(Qt::LeftToRight);
    Label6 = Named(new QLabel(tr("Rows"), this), "Label6");
    ProgressBar = Spoken(Named(new QProgressBar(this), "ProgressBar"), tr("Progress"));
    Label4->setBuddy(ProgressBar);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    Label2 = Named(new QLabel(tr("Estimated time left:"), this), "Label2");
    TimeLeftLabel = Spoken(Named(new QLabel(this), "TimeLeftLabel"), tr("Estimated time left"));
    Label2->setBuddy(TimeLeftLabel);
    Label5 = Named(new QLabel(tr("Ac&tions:"), this), "Label5");
    Memo1 = Spoken(Named(new QPlainTextEdit(this), "Memo1"), tr("Actions"));
    Memo1->setReadOnly(true);
    Memo1->setTabChangesFocus(true);
    Label5->setBuddy(Memo1);
    btnStart = Spoken(Named(new FocusRingButton(tr("&Start"), this), "btnStart"), tr("Start"));
    btnStart->setEnabled(false);
    btnStart->setDefault(true);
    btnRestore = Spoken(Named(new FocusRingButton(tr("&Restore backup..."), this), "btnRestore"),
                        tr("Restore backup"));
    btnRestore->setEnabled(false);
    btnElevate = Spoken(
        Named(new FocusRingButton(tr("Restart as a&dministrator"), this), "btnElevate"),
        tr("Restart as administrator"));
    btnElevate->setVisible(false);
    ExitBtn = Spoken(
        Named(new FocusRingButton(QString::fromLatin1(app::kExitCaption), this), "ExitBtn"),
                     tr("Exit"));
    // Enter presses the button that has the focus, as in a dialog.
    for (QPushButton* button : {btnBrowse, btnStart, btnRestore, btnElevate, ExitBtn})
        button->setAutoDefault(true);

    // The path, the units, the progress header and the bar share one right
    // edge; the browse button and "Rows" share the column beyond it.
    auto* top = new QGridLayout;
    top->setHorizontalSpacing(Px(*this, 6));
    top->setVerticalSpacing(0);
    top->addWidget(txtPath, 0, 0);
    top->addWidget(btnBrowse, 0, 1, Qt::AlignLeft);
    top->setRowMinimumHeight(1, Px(*this, 17));
    top->addWidget(rdoUnits, 2, 0);
    top->setRowMinimumHeight(3, Px(*this, 19));
    auto* progressHeader = new QHBoxLayout;
    progressHeader->setSpacing(Px(*this, 6));
    progressHeader->addWidget(Label4);
    progressHeader->addStretch(1);
    progressHeader->addWidget(lblProg);
    top->addLayout(progressHeader, 4, 0);
    top->addWidget(Label6, 4, 1, Qt::AlignLeft);
    top->setRowMinimumHeight(5, Px(*this, 6));
    top->addWidget(ProgressBar, 6, 0);
    top->setColumnStretch(0, 1);

    // The estimate follows its caption on one line, so the caption is read once.
    auto* timeLeft = new QHBoxLayout;
    timeLeft->setSpacing(Px(*this, 6));
    timeLeft->addWidget(Label2);
    timeLeft->addWidget(TimeLeftLabel, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(Px(*this, 4));
    buttons->addWidget(btnStart);
    buttons->addWidget(btnRestore);
    buttons->addWidget(btnElevate);
    buttons->addWidget(ExitBtn);
    buttons->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(Px(*this, 6));
    bottom->addWidget(Memo1, 1);
    bottom->addLayout(buttons);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(Px(*this, 8), Px(*this, 8), Px(*this, 4), Px(*this, 9));
    form->setSpacing(0);
    form->addWidget(Label1);
    form->addSpacing(Px(*this, 3));
    form->addLayout(top);
    form->addSpacing(Px(*this, 6));
    form->addLayout(timeLeft);
    form->addSpacing(Px(*this, 6));
    form->addWidget(Label5);
    form->addSpacing(Px(*this, 6));
    form->addLayout(bottom, 1);

    // In reading order: the file, the units, then what to do with them.
    setTabOrder(txtPath, btnBrowse);
    setTabOrder(btnBrowse, rdoUnitsKg);
    setTabOrder(rdoUnitsKg, rdoUnitsLb);
    setTabOrder(rdoUnitsLb, btnStart);
    setTabOrder(btnStart, btnRestore);
    setTabOrder(btnRestore, btnElevate);
    setTabOrder(btnElevate, ExitBtn);
    setTabOrder(ExitBtn, Memo1);

    UpdateMinimumSize();
    resize(minimumSize());
}

// Design sizes are minimums, so a larger font widens a control instead of clipping it.
void TForm1::UpdateMinimumSize() {
    // Styles give every push button a wide minimum; "..." needs far less.
    const int browseText = btnBrowse->fontMetrics().horizontalAdvance(btnBrowse->text());
    btnBrowse->setFixedSize(std::max(Px(*this, 49), browseText + Px(*this, 24)),
                            std::max(Px(*this, 25), btnBrowse->minimumSizeHint().height()));
    // One width for the column, wide enough for its longest caption: a design
    // minimum below a caption's own width clipped "Restore backup...".
    QSize buttonSize(Px(*this, 89), Px(*this, 33));
    for (QPushButton* button : {btnStart, btnRestore, ExitBtn})
        buttonSize = buttonSize.expandedTo(button->sizeHint());
    for (QPushButton* button : {btnStart, btnRestore, ExitBtn}) {
        button->setMinimumSize(buttonSize);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Room for every stage's name beside the counter, so neither covers the other.
    int stageWidth = 0;
    for (const char* stage :
         {app::kProgressCaption, app::kStageConverting, app::kStageProving, app::kStageAborting,
          app::kEndConverted, app::kEndAborted, app::kEndFailed})
        stageWidth = std::max(stageWidth,
                              Label4->fontMetrics().horizontalAdvance(QString::fromLatin1(stage)));
    Label4->setMinimumWidth(stageWidth);
    // And for the counter of a file of millions of rows, in the locale's digits.
    const QString largeCount = QString::fromStdString(app::Grouped(9999999));
    lblProg->setMinimumWidth(
        lblProg->fontMetrics().horizontalAdvance(largeCount + QStringLiteral(" / ") + largeCount));
    ProgressBar->setMinimumHeight(Px(*this, 25));
    Memo1->setMinimumHeight(Px(*this, 60));
    setMinimumSize(QSize(Px(*this, 364), Px(*this, 341)).expandedTo(layout()->minimumSize()));
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && layout())
        UpdateMinimumSize();
}
