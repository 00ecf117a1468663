#include "DemoHooks.h"

#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "MainForm.h"

namespace app {

bool AutostartRequested() { return qEnvironmentVariableIntValue("GRAMSHIFT_AUTOSTART") == 1; }

void InstallDemoHooks(TForm1& form) {
    if (AutostartRequested()) QTimer::singleShot(0, form.btnStart, &QPushButton::click);

    const QString screenshot = qEnvironmentVariable("GRAMSHIFT_SCREENSHOT");
    if (screenshot.isEmpty()) return;
    bool valid = false;
    int delay = qEnvironmentVariableIntValue("GRAMSHIFT_SCREENSHOT_MS", &valid);
    if (!valid) delay = 2500;
    QTimer::singleShot(delay, &form, [&form, screenshot] {
        if (!form.grab().save(screenshot)) qWarning("Could not write %s", qPrintable(screenshot));
        form.close();
    });
}

}  // namespace app
