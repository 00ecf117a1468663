#pragma once
// Message boxes on a console: messages go to standard error (and are kept
// for the JSON report); a confirmation reads y/n from the input.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace gs::cli {

class TerminalView;

class ConsoleDialogs : public platform::Dialogs {
public:
    // `view`, when given, has its progress line cleared before a message.
    ConsoleDialogs(std::istream& in, std::ostream& out, std::ostream& err,
                   TerminalView* view = nullptr);

    void ShowMessage(const std::string& text) override;
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        platform::IconKind icon) override;
    // Asks "text [y/N] "; only an answer starting with y or Y is a yes.
    bool Confirm(const std::string& text, const std::string& caption,
                 platform::IconKind icon) override;
    // A console has no file chooser.
    std::string ChooseFile(const std::string& filter) override;

    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
    TerminalView* m_view;
    std::vector<std::string> m_messages;
};

}  // namespace gs::cli
