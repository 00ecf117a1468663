#pragma once
// Message boxes and the file chooser, as the window asks for them; tests answer
// them through the real boxes or a script of their own.

#include <string>

namespace gs::app {

enum class IconKind { None, Information, Warning, Error, Question };

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A plain message box with one OK button; returns when it was closed.
    virtual void ShowMessage(const std::string& text) = 0;
    // A box with caption, icon and one OK button.
    virtual void ShowMessageBox(const std::string& text, const std::string& caption,
                                IconKind icon) = 0;
    // A box with OK and one more button (`action`, a mnemonic allowed); true
    // when that button closed it. Where there is no such button, OK alone.
    virtual bool ShowMessageWithAction(const std::string& text, const std::string& caption,
                                       IconKind icon, const std::string& action) {
        (void)action;
        ShowMessageBox(text, caption, icon);
        return false;
    }
    // A Yes/No box; true for Yes.
    virtual bool Confirm(const std::string& text, const std::string& caption, IconKind icon) = 0;
    // An open-file dialog with a filter "Description|*.ext"; empty when cancelled.
    virtual std::string ChooseFile(const std::string& filter) = 0;
    // The same, opening in `folder` where the front end can.
    virtual std::string ChooseFileIn(const std::string& filter, const std::string& folder) {
        (void)folder;
        return ChooseFile(filter);
    }
};

}  // namespace gs::app
