// The window program. One optional argument: a database file to prepare at
// start-up instead of the client software's default location.

#include <QCoreApplication>

#include <exception>

#include "DemoHooks.h"
#include "GramshiftApplication.h"
#include "MainForm.h"
#include "QtDialogs.h"

int main(int argc, char** argv) {
    app::GramshiftApplication application(argc, argv);
    try {
        const QStringList arguments = QCoreApplication::arguments();
        const QString startupPath = arguments.size() > 1 ? arguments.at(1) : TForm1::StartupPath();

        app::QtDialogs boxes(app::kApplicationTitle);
        app::AutoAnswerDialogs dialogs(boxes, app::AutostartRequested());
        TForm1 Form1(dialogs, startupPath);
        boxes.SetParent(&Form1);
        Form1.show();
        app::InstallDemoHooks(Form1);
        return application.exec();
    } catch (const std::exception& failure) {
        app::ShowEscapedException(&failure);
    } catch (...) {
        app::ShowEscapedException(nullptr);
    }
    return 0;
}
