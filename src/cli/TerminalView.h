#pragma once
// A conversion on a terminal: action lines printed as they come, and (on a
// terminal) one progress line redrawn in place below them.

#include <ostream>
#include <string>
#include <vector>

namespace gs::cli {

class TerminalView {
public:
    // Action lines go to `lines` (null: only collected). With `progress` set,
    // a progress line is kept at the bottom of that stream, which must be a
    // terminal (it is redrawn with a carriage return).
    TerminalView(std::ostream* lines, std::ostream* progress);

    // The rows to convert, before any progress: the first line said shows
    // the progress line below it at 0.
    void SetTotal(int maximum);
    // Redraws the progress line (where there is one) with these numbers.
    void ShowProgress(int position, int maximum, const std::string& timeLeft);
    // Prints an action line above the progress line.
    void Say(const std::string& line);
    // Removes the progress line (before the program's last words).
    void ClearProgress();
    const std::vector<std::string>& Lines() const { return m_lines; }

    // The progress line as drawn: bar, counter, percent, time left.
    static std::string ProgressText(int position, int maximum, const std::string& timeLeft);

private:
    void Redraw();

    std::ostream* m_linesOut;
    std::ostream* m_progressOut;
    bool m_progressShown = false;
    int m_position = 0;
    int m_maximum = 0;
    std::string m_timeLeft;
    std::vector<std::string> m_lines;
};

}  // namespace gs::cli
