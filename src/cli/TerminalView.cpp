/*
 * Shows message lines above a progress bar that is redrawn in place. Say erases the bar, writes
 * its line and draws the bar again, using the position, maximum and time left from the last
 * SetTotal or ShowProgress. Either stream may be null, which turns off that half of the output.
 */
#include "TerminalView.h"

#include <algorithm>

namespace gs::cli {

namespace {
constexpr int kBarWidth = 24;
// Returns to the start of the line and erases to its end, so a shorter bar leaves nothing of a
// longer one behind.
constexpr char kClearLine[] = "\r\033[K";
}  // namespace

TerminalView::TerminalView(std::ostream* lines, std::ostream* progress)
    : m_linesOut(lines), m_progressOut(progress) {}

void TerminalView::SetTotal(int maximum) {
    // Only resets the state; the bar on screen changes at the next redraw.
    m_position = 0;
    m_maximum = maximum;
    m_timeLeft.clear();
}

void TerminalView::ShowProgress(int position, int maximum, const std::string& timeLeft) {
    m_position = position;
    m_maximum = maximum;
    m_timeLeft = timeLeft;
    Redraw();
}

std::string TerminalView::ProgressText(int position, int maximum, const std::string& timeLeft) {
    // The upper bound is kept at 0 or more because clamp needs its bounds in order. The wide type
    // keeps the multiplications below from overflowing an int. Position 50 of 200 gives 25 percent
    // and 50 * 24 / 200 = 6 filled cells.
    const long long shown = std::clamp<long long>(position, 0, std::max(maximum, 0));
    const int percent = maximum > 0 ? static_cast<int>(shown * 100 / maximum) : 0;
    const int filled = maximum > 0 ? static_cast<int>(shown * kBarWidth / maximum) : 0;
    // Appended piece by piece: GCC 12 at -O3 takes the chain of + for an
    // overlapping copy (a false -Wrestrict).
    std::string text = "[";
    text.append(static_cast<size_t>(filled), '#');
    text.append(static_cast<size_t>(kBarWidth - filled), '.');
    text += "] ";
    text += std::to_string(position);
    text += " / ";
    text += std::to_string(maximum);
    text += "  " + std::to_string(percent) + "%";
    if (!timeLeft.empty()) text += "  " + timeLeft;
    return text;
}

void TerminalView::Say(const std::string& line) {
    // Recorded even when there is no stream to print to.
    m_lines.push_back(line);
    if (!m_linesOut) return;
    // Without this the message would be written onto the end of the bar.
    ClearProgress();
    *m_linesOut << line << '\n' << std::flush;
    Redraw();
}

void TerminalView::ClearProgress() {
    if (!m_progressOut || !m_progressShown) return;
    *m_progressOut << kClearLine << std::flush;
    m_progressShown = false;
}

void TerminalView::Redraw() {
    if (!m_progressOut) return;
    *m_progressOut << kClearLine << ProgressText(m_position, m_maximum, m_timeLeft) << std::flush;
    m_progressShown = true;
}

}  // namespace gs::cli
