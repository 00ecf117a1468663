#pragma once
// The worker's four controls on a terminal: action lines printed as they
// come, and (on a terminal) one progress line redrawn in place below them.

#include <ostream>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/PlainControls.h"

namespace gs::cli {

class TerminalView {
public:
    // Action lines go to `lines` (null: only collected). With `progress` set,
    // a progress line is kept at the bottom of that stream, which must be a
    // terminal (it is redrawn with a carriage return).
    TerminalView(std::ostream* lines, std::ostream* progress);

    platform::ProgressBarControl& ProgressBar() { return m_bar; }
    platform::LabelControl& CounterLabel() { return m_counter; }
    platform::LabelControl& TimeLeftLabel() { return m_timeLeft; }
    platform::LineListControl& ActionList() { return m_actions; }

    const std::vector<std::string>& Lines() const { return m_lines; }
    // Prints a line of our own above the progress line.
    void Say(const std::string& line);
    // Removes the progress line (before the program's last words).
    void ClearProgress();

    // The progress line as drawn: bar, counter, percent, time left.
    static std::string ProgressText(int position, int maximum, const std::string& counter,
                                    const std::string& timeLeft);

private:
    // The worker sets the time left last in each progress hand-over, so only
    // that label redraws: one redraw per hand-over, never a half-updated line.
    class Label : public platform::LabelControl {
    public:
        Label(TerminalView& view, bool redraws) : m_view(view), m_bRedraws(redraws) {}
        std::string Caption() const override { return m_caption; }
        void SetCaption(const std::string& caption) override {
            m_caption = caption;
            if (m_bRedraws) m_view.Redraw();
        }

    private:
        TerminalView& m_view;
        bool m_bRedraws;
        std::string m_caption;
    };
    class Actions : public platform::LineListControl {
    public:
        explicit Actions(TerminalView& view) : m_view(view) {}
        void AppendLine(const std::string& line) override { m_view.Say(line); }
        void Repaint() override {}

    private:
        TerminalView& m_view;
    };

    void Redraw();

    std::ostream* m_linesOut;
    std::ostream* m_progressOut;
    bool m_progressShown = false;
    platform::PlainProgressBar m_bar;
    Label m_counter{*this, false};
    Label m_timeLeft{*this, true};
    Actions m_actions{*this};
    std::vector<std::string> m_lines;
};

}  // namespace gs::cli
