/*
 * Puts the dialogs' messages and questions on the console's streams. ShowMessageBox ends in
 * ShowMessage, which keeps the text for Messages(), clears the progress line and then writes to
 * the error stream.
 */
#include "ConsoleDialogs.h"

#include "TerminalView.h"

namespace gs::cli {

ConsoleDialogs::ConsoleDialogs(std::istream& in, std::ostream& out, std::ostream& err,
                               TerminalView* view)
    : m_in(in), m_out(out), m_err(err), m_view(view) {}

void ConsoleDialogs::ShowMessage(const std::string& text) {
    m_messages.push_back(text);
    if (m_view) m_view->ClearProgress();
    m_err << text << '\n' << std::flush;
}

void ConsoleDialogs::ShowMessageBox(const std::string& text, const std::string& caption,
                                    platform::IconKind) {
    // The caption "Error" with the text "No file" becomes "Error: No file", also in the kept
    // messages.
    ShowMessage(caption.empty() ? text : caption + ": " + text);
}

bool ConsoleDialogs::Confirm(const std::string& text, const std::string&, platform::IconKind) {
    m_out << text << " [y/N] " << std::flush;
    std::string answer;
    // At the end of input nobody pressed Enter, so the line is ended here.
    if (!std::getline(m_in, answer)) {
        m_out << '\n';
        return false;
    }
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

std::string ConsoleDialogs::ChooseFile(const std::string&) {
    return {};
}

}  // namespace gs::cli
