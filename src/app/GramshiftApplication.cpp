#include "GramshiftApplication.h"

#include <QMessageBox>

#include "FormTexts.h"

namespace gs::app {

GramshiftApplication::GramshiftApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Not the display name: Qt would add it to every window title.
    setApplicationName(QString::fromLatin1(kApplicationTitle));
    // Where QSettings keeps what the window remembers (its place, the last
    // database and folder).
    setOrganizationName(QStringLiteral("QEL"));
}

bool GramshiftApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        ShowEscapedException(&failure);
    } catch (...) {
        ShowEscapedException(nullptr);
    }
    return false;
}

void ShowEscapedException(const std::exception* failure) {
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                    failure ? QString::fromLocal8Bit(failure->what()) : QString(), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace gs::app
