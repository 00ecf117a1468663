#pragma once
// Ways for scripts to drive the window without a person, read from the
// environment, built only with GRAMSHIFT_TEST_HOOKS (never in a user's program):
//   GRAMSHIFT_AUTOSTART=1       clicks Start once the file is prepared, answers
//                               every Yes/No question with Yes and writes the
//                               texts of other boxes to standard error instead
//   GRAMSHIFT_SCREENSHOT=a.png  saves the window as a.png once, after
//   GRAMSHIFT_SCREENSHOT_MS=n   n milliseconds (default 1000), an estimate of
//                               the time left is shown (or the conversion has
//                               ended), then closes it (a running conversion
//                               is aborted and rolled back)
//   GRAMSHIFT_SCREENSHOT_AT=p   ... and once the bar stands at p per cent or more

#include <memory>
#include <string>

#include "Dialogs.h"

namespace gs::app {

class MainWindow;

// With nobody at the screen (autostart) no box may wait for a click;
// otherwise everything goes to `inner`.
class AutoAnswerDialogs : public app::Dialogs {
public:
    AutoAnswerDialogs(app::Dialogs& inner, bool unattended)
        : m_inner(inner), m_unattended(unattended) {}
    void ShowMessage(const std::string& text) override;
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        app::IconKind icon) override;
    bool ShowMessageWithAction(const std::string& text, const std::string& caption,
                               app::IconKind icon, const std::string& action) override;
    bool Confirm(const std::string& text, const std::string& caption, app::IconKind icon) override;
    std::string ChooseFile(const std::string& filter) override {
        return m_inner.ChooseFile(filter);
    }
    std::string ChooseFileIn(const std::string& filter, const std::string& folder) override {
        return m_inner.ChooseFileIn(filter, folder);
    }

private:
    app::Dialogs& m_inner;
    bool m_unattended;
};

bool AutostartRequested();

// Schedules what the environment asks for on the shown window.
void InstallDemoHooks(MainWindow& form);

}  // namespace gs::app
