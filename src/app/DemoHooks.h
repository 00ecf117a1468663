#pragma once
// Ways for scripts to drive the window without a person, read from the
// environment and never offered to users:
//   GRAMSHIFT_AUTOSTART=1       clicks Start once the window shows and answers
//                               every Yes/No question with Yes
//   GRAMSHIFT_SCREENSHOT=a.png  saves the window as a.png after
//   GRAMSHIFT_SCREENSHOT_MS=n   n milliseconds (default 2500), then closes it
//                               (a running conversion is aborted and rolled back)

#include <memory>
#include <string>

#include "platform/Dialogs.h"

class TForm1;

namespace app {

// Answers questions with Yes when autostart is on; passes everything else on.
class AutoAnswerDialogs : public platform::Dialogs {
public:
    AutoAnswerDialogs(platform::Dialogs& inner, bool answerYes)
        : m_inner(inner), m_bAnswerYes(answerYes) {}
    void ShowMessage(const std::string& text) override { m_inner.ShowMessage(text); }
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        platform::IconKind icon) override {
        m_inner.ShowMessageBox(text, caption, icon);
    }
    bool Confirm(const std::string& text, const std::string& caption,
                 platform::IconKind icon) override {
        return m_bAnswerYes || m_inner.Confirm(text, caption, icon);
    }
    std::string ChooseFile(const std::string& filter) override { return m_inner.ChooseFile(filter); }

private:
    platform::Dialogs& m_inner;
    bool m_bAnswerYes;
};

bool AutostartRequested();

// Schedules what the environment asks for on the shown window.
void InstallDemoHooks(TForm1& form);

}  // namespace app
