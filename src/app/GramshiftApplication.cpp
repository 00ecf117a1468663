#include "GramshiftApplication.h"

#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <QSettings>

#include "FormTexts.h"

namespace gs::app {

GramshiftApplication::GramshiftApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Not the display name: Qt would add it to every window title.
    setApplicationName(QString::fromLatin1(kApplicationTitle));
    // Where QSettings keeps what the window remembers (its place, the last
    // database and folder).
    setOrganizationName(QStringLiteral("QEL"));
    UseRealFontFamily();
}

void GramshiftApplication::UseRealFontFamily() {
#ifdef Q_OS_WIN
    // A system may name its message font by a substitute ("MS Shell Dlg", as
    // wine does) that is no family of its own; Qt then draws in a serif face.
    // The family it stands for, as the system's registry says, is the font
    // the system's own dialogs use.
    QFont font = QApplication::font();
    if (QFontDatabase::hasFamily(font.family())) return;
    const QSettings substitutes(
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\"
                       "FontSubstitutes"),
        QSettings::NativeFormat);
    const QString real = substitutes.value(font.family()).toString();
    if (real.isEmpty() || !QFontDatabase::hasFamily(real)) return;
    font.setFamily(real);
    setFont(font);
#endif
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
