// The window's controls and their arrangement. The designed look is a 364 x 341
// client area at 96 dpi in Tahoma 8; layouts keep that arrangement while fonts,
// screens and the window's size vary, and design sizes grow with the font.

#include <QButtonGroup>
#include <QEvent>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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

QFont DesignFont(const QFont& systemFont) {
    QFont tahoma(QStringLiteral("Tahoma"), 8);
    if (QFontInfo(tahoma).family().compare(QStringLiteral("Tahoma"), Qt::CaseInsensitive) == 0)
        return tahoma;
    return systemFont;
}

}  // namespace

void TForm1::BuildControls() {
    setWindowTitle(QString::fromLatin1(app::kWindowTitle));
    setFont(DesignFont(font()));
    // The button face is the window's colour, whatever the theme calls it.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Label1 = Named(new QLabel(tr("Path to database:"), this), "Label1");
    txtPath = Named(new QLineEdit(this), "txtPath");
    txtPath->setReadOnly(true);  // only the browse button chooses a file
    btnBrowse = Named(new QPushButton(QStringLiteral("..."), this), "btnBrowse");

    rdoUnits = Named(new QGroupBox(tr("Select used units in database"), this), "rdoUnits");
    rdoUnitsKg = Named(new QRadioButton(tr("Kg"), rdoUnits), "rdoUnitsKg");
    rdoUnitsLb = Named(new QRadioButton(tr("Lb"), rdoUnits), "rdoUnitsLb");
    m_pUnitButtons = new QButtonGroup(this);
    m_pUnitButtons->addButton(rdoUnitsKg, 0);
    m_pUnitButtons->addButton(rdoUnitsLb, 1);
    rdoUnitsKg->setChecked(true);
    auto* unitColumns = new QGridLayout(rdoUnits);
    unitColumns->addWidget(rdoUnitsKg, 0, 0);
    unitColumns->addWidget(rdoUnitsLb, 0, 1);

    Label4 = Named(new QLabel(tr("Progress:"), this), "Label4");
    lblProg = Named(new QLabel(QString::fromLatin1(app::kInitialCounter), this), "lblProg");
    lblProg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblProg->setLayoutDirection(Qt::LeftToRight);
    Label6 = Named(new QLabel(tr("Rows"), this), "Label6");
    ProgressBar = Named(new QProgressBar(this), "ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    Label2 = Named(new QLabel(tr("Estimated time left:"), this), "Label2");
    TimeLeftLabel = Named(new QLabel(this), "TimeLeftLabel");
    Label5 = Named(new QLabel(tr("Actions:"), this), "Label5");
    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    btnStart = Named(new QPushButton(tr("Start"), this), "btnStart");
    btnStart->setEnabled(false);
    ExitBtn = Named(new QPushButton(QString::fromLatin1(app::kExitCaption), this), "ExitBtn");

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

    setTabOrder(btnStart, txtPath);
    setTabOrder(txtPath, btnBrowse);
    setTabOrder(btnBrowse, Memo1);
    setTabOrder(Memo1, ExitBtn);
    setTabOrder(ExitBtn, rdoUnitsKg);

    UpdateMinimumSize();
    resize(minimumSize());
}

// Design sizes are minimums, so a larger font widens a control instead of clipping it.
void TForm1::UpdateMinimumSize() {
    // Styles give every push button a wide minimum; "..." needs far less.
    const int browseText = btnBrowse->fontMetrics().horizontalAdvance(btnBrowse->text());
    btnBrowse->setFixedSize(std::max(Px(*this, 49), browseText + Px(*this, 24)),
                            std::max(Px(*this, 25), btnBrowse->minimumSizeHint().height()));
    for (QPushButton* button : {btnStart, ExitBtn}) {
        button->setMinimumSize(Px(*this, 89), Px(*this, 33));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    ProgressBar->setMinimumHeight(Px(*this, 25));
    Memo1->setMinimumHeight(Px(*this, 60));
    setMinimumSize(QSize(Px(*this, 364), Px(*this, 341)).expandedTo(layout()->minimumSize()));
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && layout())
        UpdateMinimumSize();
}
