// The window program. One optional argument: a database file to prepare at
// start-up instead of the client software's default location.

#include <QCoreApplication>

#include <exception>

#if defined(GRAMSHIFT_TEST_HOOKS)
#include "DemoHooks.h"
#endif
#include "GramshiftApplication.h"
#include "MainForm.h"
#include "QtDialogs.h"

int main(int argc, char** argv) {
    app::GramshiftApplication application(argc, argv);
    try {
        const QStringList arguments = QCoreApplication::arguments();
        const QString startupPath = arguments.size() > 1 ? arguments.at(1) : TForm1::StartupPath();

        app::QtDialogs boxes(app::kApplicationTitle);
#if defined(GRAMSHIFT_TEST_HOOKS)
        app::AutoAnswerDialogs dialogs(boxes, app::AutostartRequested());
#else
        platform::Dialogs& dialogs = boxes;
#endif
        TForm1 Form1(dialogs, startupPath);
        boxes.SetParent(&Form1);
        Form1.show();
#if defined(GRAMSHIFT_TEST_HOOKS)
        app::InstallDemoHooks(Form1);
#endif
        return application.exec();
    } catch (const std::exception& failure) {
        app::ShowEscapedException(&failure);
    } catch (...) {
        app::ShowEscapedException(nullptr);
    }
    return 0;
}
