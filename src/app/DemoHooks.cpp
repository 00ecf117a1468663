#include "DemoHooks.h"

#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "MainWindow.h"

namespace gs::app {

void AutoAnswerDialogs::ShowMessage(const std::string& text) {
    if (m_unattended)
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        m_inner.ShowMessage(text);
}

void AutoAnswerDialogs::ShowMessageBox(const std::string& text, const std::string& caption,
                                       app::IconKind icon) {
    if (m_unattended)
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    else
        m_inner.ShowMessageBox(text, caption, icon);
}

// Unattended, the action is not taken: nobody is there to see what it opens.
bool AutoAnswerDialogs::ShowMessageWithAction(const std::string& text, const std::string& caption,
                                              app::IconKind icon, const std::string& action) {
    if (!m_unattended) return m_inner.ShowMessageWithAction(text, caption, icon, action);
    ShowMessageBox(text, caption, icon);
    return false;
}

bool AutoAnswerDialogs::Confirm(const std::string& text, const std::string& caption,
                                app::IconKind icon) {
    return m_unattended || m_inner.Confirm(text, caption, icon);
}

bool AutostartRequested() {
    return qEnvironmentVariableIntValue("GRAMSHIFT_AUTOSTART") == 1;
}

void InstallDemoHooks(MainWindow& form) {
    if (AutostartRequested()) {
        // The file is prepared off the window's thread; Start waits for it.
        auto click = [&form] { QTimer::singleShot(0, form.startButton, &QPushButton::click); };
        if (form.JobRunning())
            QObject::connect(&form, &MainWindow::preparationEnded, &form, click,
                             Qt::SingleShotConnection);
        else
            click();
    }

    const QString screenshot = qEnvironmentVariable("GRAMSHIFT_SCREENSHOT");
    if (screenshot.isEmpty()) return;
    bool valid = false;
    int delay = qEnvironmentVariableIntValue("GRAMSHIFT_SCREENSHOT_MS", &valid);
    if (!valid) delay = 1000;
    const int percent = qEnvironmentVariableIntValue("GRAMSHIFT_SCREENSHOT_AT", &valid);
    const int barAt = valid ? percent : -1;
    // The estimate appears once a second of rows has passed; until then the
    // picture would show less than a user sees.
    auto* poll = new QTimer(&form);
    QObject::connect(poll, &QTimer::timeout, &form, [&form, poll, screenshot, barAt] {
        const QString estimate = form.timeLeftLabel->text();
        const bool estimating = !estimate.isEmpty() && estimate != QStringLiteral("-");
        const QProgressBar& bar = *form.progressBar;
        const bool reached =
            barAt < 0 || int64_t{bar.value()} * 100 >= int64_t{barAt} * bar.maximum();
        // The preparation and the backup come before any estimate.
        if (!(estimating && reached) && (form.WorkerAlive() || form.JobRunning())) return;
        poll->stop();
        if (!form.grab().save(screenshot)) qWarning("Could not write %s", qPrintable(screenshot));
        form.close();
    });
    QTimer::singleShot(delay, poll, [poll] { poll->start(20); });
}

}  // namespace gs::app
