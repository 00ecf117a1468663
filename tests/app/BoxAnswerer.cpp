#include "BoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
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
    if (!modal || modal == m_answered || !modal->isVisible()) return;
    m_answered = modal;
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        dialogFolders << dialog->directory().absolutePath();
        if (fileToChoose.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(fileToChoose);
            static_cast<QDialog*>(dialog)->accept();
        }
        return;
    }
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
