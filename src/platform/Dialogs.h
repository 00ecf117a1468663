#pragma once
// Message boxes and the file chooser, as the engine and the preparation need them.

#include <string>

namespace platform {

enum class IconKind { None, Information, Warning, Error, Question };

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A plain message box with one OK button; returns when it was closed.
    virtual void ShowMessage(const std::string& text) = 0;
    // A box with caption, icon and one OK button.
    virtual void ShowMessageBox(const std::string& text, const std::string& caption,
                                IconKind icon) = 0;
    // A Yes/No box; true for Yes.
    virtual bool Confirm(const std::string& text, const std::string& caption,
                         IconKind icon) = 0;
    // An open-file dialog with a filter "Description|*.ext"; empty when cancelled.
    virtual std::string ChooseFile(const std::string& filter) = 0;
    // The same, opening in `folder` where the front end can.
    virtual std::string ChooseFileIn(const std::string& filter, const std::string& folder) {
        (void)folder;
        return ChooseFile(filter);
    }
};

}  // namespace platform
