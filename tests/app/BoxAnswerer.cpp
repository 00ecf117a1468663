#include "BoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

BoxAnswerer::BoxAnswerer() {
    connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::Poll);
    m_timer.start(10);
}

QStringList BoxAnswerer::Texts() const {
    QStringList texts;
    for (const SeenBox& box : seen) texts << box.text;
    return texts;
}

void BoxAnswerer::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        // The dialog may still be listing a folder and let an answer pass;
        // like a person, answer again until it closes.
        if (modal != m_answered) dialogFolders << dialog->directory().absolutePath();
        m_answered = modal;
        if (fileToChoose.isEmpty()) {
            dialog->reject();
        } else {
            // Typed as a person would: the file's folder, then its name.
            const QFileInfo file(fileToChoose);
            if (dialog->directory() != file.absoluteDir()) dialog->setDirectory(file.absoluteDir());
            dialog->selectFile(file.fileName());
            static_cast<QDialog*>(dialog)->accept();
        }
        return;
    }
    if (modal == m_answered) return;
    m_answered = modal;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return;
    seen.push_back({box->text(), box->windowTitle(), box->icon(),
                    box->standardButton(box->defaultButton())});
    QMessageBox::StandardButton answer =
        box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
    if (!answers.empty() && box->button(answers.front())) {
        answer = answers.front();
        answers.pop_front();
    }
    QTest::mouseClick(box->button(answer), Qt::LeftButton);
}
