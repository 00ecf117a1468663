#include "GramshiftApplication.h"

#include <QFont>
#include <QFontInfo>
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
    // A system may name its message font by a substitute Qt cannot draw
    // ("MS Shell Dlg", as wine does); Qt then falls back to a serif face.
    // The family the registry says it stands for, or else a common sans-serif
    // face the system has, is nearer the system's own dialogs.
    QFont font = QApplication::font();
    const auto drawn = [&font](const QString& family) {
        QFont candidate = font;
        candidate.setFamily(family);
        return QFontInfo(candidate).family() == family;
    };
    if (drawn(font.family())) return;
    const QSettings substitutes(
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\"
                       "FontSubstitutes"),
        QSettings::NativeFormat);
    const QStringList candidates{substitutes.value(font.family()).toString(),
                                 QStringLiteral("Segoe UI"),
                                 QStringLiteral("Tahoma"),
                                 QStringLiteral("Arial"),
                                 QStringLiteral("Liberation Sans"),
                                 QStringLiteral("DejaVu Sans"),
                                 QStringLiteral("Nimbus Sans")};
    for (const QString& family : candidates) {
        if (family.isEmpty() || !drawn(family)) continue;
        font.setFamily(family);
        setFont(font);
        return;
    }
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
