#include "QtDialogs.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

#include "FormTexts.h"

namespace app {

namespace {

QMessageBox::Icon ToQtIcon(platform::IconKind icon) {
    switch (icon) {
        case platform::IconKind::Information: return QMessageBox::Information;
        case platform::IconKind::Warning: return QMessageBox::Warning;
        case platform::IconKind::Error: return QMessageBox::Critical;
        case platform::IconKind::Question: return QMessageBox::Question;
        case platform::IconKind::None: break;
    }
    return QMessageBox::NoIcon;
}

// A box wraps at blanks, and breaks a word longer than its line anywhere: a
// path cut in the middle is hard to read and to copy. Its text is given the
// width of its longest word, as far as the screen allows.
void KeepWordsWhole(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label) return;
    int widest = 0;
    for (const QString& word : box.text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(word));
    const QScreen* screen = box.screen();
    const int most = screen ? screen->availableGeometry().width() * 3 / 4 : widest;
    label->setMinimumWidth(std::min(widest, most));
}

// Texts come from the engine and from file names; never let Qt read them as HTML.
int RunBox(QWidget* parent, const std::string& text, const std::string& caption,
           platform::IconKind icon, QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton) {
    QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    KeepWordsWhole(box);
    return box.exec();
}

}  // namespace

void QtDialogs::ShowMessage(const std::string& text) {
    ShowMessageBox(text, m_strPlainCaption, platform::IconKind::None);
}

void QtDialogs::ShowMessageBox(const std::string& text, const std::string& caption,
                               platform::IconKind icon) {
    RunBox(m_parent, text, caption, icon, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtDialogs::ShowMessageWithAction(const std::string& text, const std::string& caption,
                                      platform::IconKind icon, const std::string& action) {
    QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    KeepWordsWhole(box);
    QPushButton* extra = box.addButton(QString::fromStdString(action), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == extra;
}

bool QtDialogs::Confirm(const std::string& text, const std::string& caption,
                        platform::IconKind icon) {
    return RunBox(m_parent, text, caption, icon, QMessageBox::Yes | QMessageBox::No,
                  QMessageBox::No) == QMessageBox::Yes;
}

std::string QtDialogs::ChooseFile(const std::string& filter) { return ChooseFileIn(filter, {}); }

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

}  // namespace app
