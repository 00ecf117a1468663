// The window program. One optional argument: a database file to prepare at
// start-up instead of the client software's default location.

#include <QCoreApplication>

#include <exception>

#if defined(GRAMSHIFT_TEST_HOOKS)
#include "DemoHooks.h"
#endif
#include "GramshiftApplication.h"
#include "MainWindow.h"
#include "QtDialogs.h"
#include "database/PageMemory.h"

// Sets up the application object, the dialogs and the main window, then hands control to the event
// loop, whose result becomes the exit code.
int main(int argc, char** argv) {
    gs::db::ConfigureEngineMemory();  // before anything uses SQLite
    gs::app::GramshiftApplication application(argc, argv);
    // The application object is built outside the try, so it still exists when a handler below
    // reports a failure; the window and dialogs are already destroyed by then.
    try {
        const QStringList arguments = QCoreApplication::arguments();
        // Element 0 is the program's name, so a size of 1 means no path was given.
        const QString startupPath =
            arguments.size() > 1 ? arguments.at(1) : gs::app::MainWindow::StartupPath();

        gs::app::QtDialogs boxes(gs::app::kApplicationTitle);
#if defined(GRAMSHIFT_TEST_HOOKS)
        gs::app::AutoAnswerDialogs dialogs(boxes, gs::app::AutostartRequested());
#else
        gs::app::Dialogs& dialogs = boxes;
#endif
        gs::app::MainWindow window(dialogs, startupPath);
        // The window's constructor needs the dialogs first, so their parent can only be set
        // afterwards.
        boxes.SetParent(&window);
        window.show();
#if defined(GRAMSHIFT_TEST_HOOKS)
        gs::app::InstallDemoHooks(window);
#endif
        return application.exec();
    } catch (const std::exception& failure) {
        gs::app::ShowEscapedException(&failure);
    } catch (...) {
        gs::app::ShowEscapedException(nullptr);
    }
    return 0;
}
