/*
 * Pins the exact text TerminalView writes: the progress bar as a string, then the order in which
 * action lines, bar drawings and erasures reach the streams. The constructor's first stream takes
 * the action lines and the second the progress line; a null second stream means no progress is
 * drawn.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/TerminalView.h"

namespace {

using gs::cli::TerminalView;

TEST(TerminalView, ProgressTextShowsBarCounterPercentAndTimeLeft) {
    EXPECT_EQ(TerminalView::ProgressText(0, 200, ""), "[........................] 0 / 200  0%");
    // The bar has 24 cells, so 50 of 200 fills 24 * 50 / 200 = 6 of them.
    EXPECT_EQ(TerminalView::ProgressText(50, 200, "Estimated time left: 3 sec"),
              "[######..................] 50 / 200  25%  Estimated time left: 3 sec");
    EXPECT_EQ(TerminalView::ProgressText(200, 200, ""),
              "[########################] 200 / 200  100%");
    // More rows than counted, or nothing to count, never overflow the bar.
    EXPECT_EQ(TerminalView::ProgressText(250, 200, ""),
              "[########################] 250 / 200  100%");
    EXPECT_EQ(TerminalView::ProgressText(5, 0, ""), "[........................] 5 / 0  0%");
}

TEST(TerminalView, WithoutATerminalOnlyTheLinesArePrinted) {
    std::ostringstream lines;
    TerminalView view(&lines, nullptr);
    view.SetTotal(10);
    view.ShowProgress(5, 10, "Estimated time left: 1 sec");
    view.Say("Starting to edit TrExercs table...");
    view.Say("Edited TrExercs ok. Rows affected = 5");
    EXPECT_EQ(lines.str(),
              "Starting to edit TrExercs table...\nEdited TrExercs ok. Rows affected = 5\n");
    EXPECT_EQ(view.Lines().size(), 2u);
}

TEST(TerminalView, OnATerminalTheProgressLineStaysBelowTheActionLines) {
    std::ostringstream screen;  // both streams on one terminal
    TerminalView view(&screen, &screen);
    view.SetTotal(4);
    view.Say("first");
    view.ShowProgress(2, 4, "Estimated time left: 2 sec");
    view.Say("second");
    view.ClearProgress();
    // Return to column one and erase to the end of the line. It precedes each drawing of the bar
    // and any line that would land on one; "first" needs none, as no bar is drawn yet.
    const std::string clear = "\r\033[K";
    EXPECT_EQ(screen.str(),
              "first\n" + clear + "[........................] 0 / 4  0%" + clear +
                  "[############............] 2 / 4  50%  Estimated time left: 2 sec" + clear +
                  "second\n" + clear +
                  "[############............] 2 / 4  50%  Estimated time left: 2 sec" + clear);
}

}  // namespace
