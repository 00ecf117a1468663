#include "QtDialogs.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcutEvent>
#include <QStyle>

#include <algorithm>

#include "FormTexts.h"

namespace gs::app {

namespace {

QMessageBox::Icon ToQtIcon(app::IconKind icon) {
    switch (icon) {
        case app::IconKind::Information:
            return QMessageBox::Information;
        case app::IconKind::Warning:
            return QMessageBox::Warning;
        case app::IconKind::Error:
            return QMessageBox::Critical;
        case app::IconKind::Question:
            return QMessageBox::Question;
        case app::IconKind::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// A box wraps at blanks, and breaks a word longer than its line anywhere: a
// path cut in the middle is hard to read and to copy. The box is made at
// least as wide as its longest word needs, as far as the screen allows; the
// label keeps its own minimum, which the box measures to decide on wrapping.
void KeepWordsWhole(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!label || !grid) return;
    int widest = 0;
    const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& word : box.text().split(blanks, Qt::SkipEmptyParts))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(word));
    // The icon's column and the spaces around the text come before it.
    const QMargins margins = grid->contentsMargins();
    const int beside = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box) +
                       4 * std::max(grid->horizontalSpacing(), 6) + margins.left() +
                       margins.right();
    const QScreen* screen = box.screen();
    const int most = screen ? screen->availableGeometry().width() * 3 / 4 : widest + beside;
    grid->addItem(new QSpacerItem(std::min(widest + beside, most), 0), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// A button's Alt+letter acts at once. Qt shows the button pressed for a
// tenth of a second first, and a box that closes on the answer is feedback
// enough: on "Yes" to a conversion the wait was a tenth of its whole time.
class ClickAtOnce : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button == nullptr || event->type() != QEvent::Shortcut ||
            static_cast<QShortcutEvent*>(event)->isAmbiguous() || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

void ClickOnShortcutAtOnce(QMessageBox& box) {
    auto* filter = new ClickAtOnce(&box);
    for (QAbstractButton* button : box.buttons()) button->installEventFilter(filter);
}

// Texts come from the engine and from file names; never let Qt read them as HTML.
int RunBox(QWidget* parent, const std::string& text, const std::string& caption, app::IconKind icon,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    KeepWordsWhole(box);
    ClickOnShortcutAtOnce(box);
    return box.exec();
}

}  // namespace

void QtDialogs::ShowMessage(const std::string& text) {
    ShowMessageBox(text, m_strPlainCaption, app::IconKind::None);
}

void QtDialogs::ShowMessageBox(const std::string& text, const std::string& caption,
                               app::IconKind icon) {
    RunBox(m_parent, text, caption, icon, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtDialogs::ShowMessageWithAction(const std::string& text, const std::string& caption,
                                      app::IconKind icon, const std::string& action) {
    QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    KeepWordsWhole(box);
    QPushButton* extra = box.addButton(QString::fromStdString(action), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    ClickOnShortcutAtOnce(box);
    box.exec();
    return box.clickedButton() == extra;
}

bool QtDialogs::Confirm(const std::string& text, const std::string& caption, app::IconKind icon) {
    return RunBox(m_parent, text, caption, icon, QMessageBox::Yes | QMessageBox::No,
                  QMessageBox::No) == QMessageBox::Yes;
}

std::string QtDialogs::ChooseFile(const std::string& filter) {
    return ChooseFileIn(filter, {});
}

std::string QtDialogs::ChooseFileIn(const std::string& filter, const std::string& folder) {
    const auto dialog = CreateOpenFileDialog(filter, m_parent);
    if (!folder.empty()) dialog->setDirectory(QString::fromStdString(folder));
    if (dialog->exec() != QDialog::Accepted) return {};
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) pattern = pattern.trimmed().toLower();
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    }
    return result;
}

std::unique_ptr<QFileDialog> CreateOpenFileDialog(const std::string& filter, QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent, QString::fromLatin1(kOpenDialogTitle));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The description already names the pattern; showing it twice is noise.
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Desktop dialogs elsewhere match patterns by letter case; Qt's own does not.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
#endif
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
    dialog->setNameFilters(QtNameFilters(filter));
    return dialog;
}

}  // namespace gs::app
