#include "BoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// A click that did not close its box is tried again after this long, as a
// person would; a dialog still up after the last limit is a fault of the test
// or of the window, and is closed so that the test fails instead of hanging.
constexpr int kClickAgainMs = 500;
constexpr int kStuckMs = 30000;

}  // namespace

BoxAnswerer::BoxAnswerer() {
    connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::Poll);
    m_timer.start(10);
}

BoxAnswerer::~BoxAnswerer() {
    if (!m_forced.isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("dialogs closed by force: ") + m_forced.join("; ")),
                     __FILE__, __LINE__);
}

QStringList BoxAnswerer::Texts() const {
    QStringList texts;
    for (const SeenBox& box : seen) texts << box.text;
    return texts;
}

void BoxAnswerer::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    const bool firstSight = modal != m_current;
    if (firstSight) {
        m_current = modal;
        m_clicked = nullptr;
        m_since.start();
    } else if (m_since.elapsed() > kStuckMs) {
        return CloseStuck(*modal);
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(modal))
        return AnswerFileDialog(*dialog, firstSight);
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return;
    if (firstSight) return AnswerBox(*box);
    if (m_clicked && m_sinceClick.elapsed() > kClickAgainMs) {
        qWarning("box \"%s\" still open after its click; clicking again",
                 qPrintable(box->text().section(QLatin1Char('\n'), 0, 0)));
        m_clicked->click();
        m_sinceClick.start();
    }
}

void BoxAnswerer::AnswerFileDialog(QFileDialog& dialog, bool firstSight) {
    if (firstSight) {
        dialogFolders << dialog.directory().absolutePath();
        dialogTitles << dialog.windowTitle();
        dialogFilters << dialog.nameFilters();
    }
    if (fileToChoose.isEmpty()) return dialog.reject();
    // Typed as a person would: the whole path into the name field, then Open.
    // Answered again on every poll until it closes: a dialog still listing its
    // folder can let an answer pass.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return CloseStuck(dialog);
    const QString path = QFileInfo(fileToChoose).absoluteFilePath();
    if (name->text() != path) name->setText(path);
    static_cast<QDialog&>(dialog).accept();
}

void BoxAnswerer::AnswerBox(QMessageBox& box) {
    seen.push_back(
        {box.text(), box.windowTitle(), box.icon(), box.standardButton(box.defaultButton())});
    QMessageBox::StandardButton answer =
        box.button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
    if (!answers.empty() && box.button(answers.front())) {
        answer = answers.front();
        answers.pop_front();
    }
    m_clicked = box.button(answer);
    m_sinceClick.start();
    QTest::mouseClick(m_clicked, Qt::LeftButton);
}

void BoxAnswerer::CloseStuck(QWidget& modal) {
    QString what = QString::fromLatin1(modal.metaObject()->className()) + QStringLiteral(" \"") +
                   modal.windowTitle() + QLatin1Char('"');
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) what += QStringLiteral(": ") + box->text();
    if (auto* dialog = qobject_cast<QFileDialog*>(&modal))
        what += QStringLiteral(" in ") + dialog->directory().absolutePath() +
                QStringLiteral(", selected: ") + dialog->selectedFiles().join(QLatin1Char(','));
    qWarning("closing a dialog that would not close: %s", qPrintable(what));
    m_forced << what;
    if (auto* dialog = qobject_cast<QDialog*>(&modal)) {
        dialog->done(QDialog::Rejected);
    } else {
        modal.close();
    }
}
