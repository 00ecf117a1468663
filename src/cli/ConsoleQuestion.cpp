/*
 * Asks on one stream and reads the answer from another; an empty line counts as a no.
 */
#include "ConsoleQuestion.h"

namespace gs::cli {

bool AskYesNo(std::istream& in, std::ostream& out, const std::string& text) {
    out << text << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(in, answer)) {
        out << '\n';
        return false;
    }
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace gs::cli
