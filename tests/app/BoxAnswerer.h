#pragma once
// Answers the window's real boxes as a person would: a timer finds each modal
// box while its own event loop runs, notes what it says, and clicks a button.

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <vector>

struct SeenBox {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

class BoxAnswerer : public QObject {
public:
    BoxAnswerer();
    // Fails the running test if a dialog had to be closed by force.
    ~BoxAnswerer() override;

    // Buttons to click, in order; a box with none of its own in the queue gets
    // OK, or No when it asks a question.
    std::deque<QMessageBox::StandardButton> answers;
    // The file a file dialog is given; empty cancels it.
    QString fileToChoose;

    std::vector<SeenBox> seen;
    QStringList dialogFolders;         // the folder each file dialog opened in
    QStringList dialogTitles;          // and its title
    QList<QStringList> dialogFilters;  // and the file types it offers

    QStringList Texts() const;

private:
    void Poll();
    void AnswerFileDialog(class QFileDialog& dialog, bool firstSight);
    void AnswerBox(QMessageBox& box);
    void CloseStuck(QWidget& modal);

    QTimer m_timer;
    QPointer<QWidget> m_current;  // the modal dialog being answered
    QPointer<QAbstractButton> m_clicked;
    QElapsedTimer m_since;  // since m_current was first seen
    QElapsedTimer m_sinceClick;
    QStringList m_forced;  // dialogs that never closed when answered
};
