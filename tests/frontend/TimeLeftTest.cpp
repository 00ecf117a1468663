/*
 * Checks the text of a remaining-time estimate, with moments given as fractional days: elapsed
 * seconds times rows left, divided by rows done, then split into hours, minutes and seconds.
 */
#include <gtest/gtest.h>

#include "frontend/TimeLeft.h"

namespace {

constexpr double kSecond = 1.0 / 86400.0;

struct TimeLeftCase {
    int32_t position, maximum;
    double elapsedSeconds;
    const char* expected;
};

// With 1 of 3726 rows done in 1 s, 3725 rows remain: 3725 s reads as 1 hours, 2 min, 5 sec.
// Position 0 gives no rate, hence the dash.
const TimeLeftCase kCases[] = {
    {0, 100, 5, "Estimated time left: -"},
    {10, 100, 5, "Estimated time left: 45 sec"},
    {100, 100, 30, "Estimated time left: "},
    {120, 100, 30, "Estimated time left: "},  // ran past the total: no negative estimate
    {1, 60, 1, "Estimated time left: 59 sec"},
    {1, 61, 1, "Estimated time left: 1 min, 0 sec"},
    {1, 3601, 1, "Estimated time left: 1 hours, 0 min, 0 sec"},
    {1, 3726, 1, "Estimated time left: 1 hours, 2 min, 5 sec"},
    // 64-bit: 5000 s x 999,999 rows left overflows 32 bits.
    {1, 1000000, 5000, "Estimated time left: 1388887 hours, 30 min, 0 sec"},
};

}  // namespace

TEST(TimeLeftText, MatchesTheEstimateRules) {
    const double start = 45000.25;
    for (const auto& c : kCases) {
        // The extra hundredth of a second keeps rounding in the day fractions from landing just
        // below a whole second.
        EXPECT_EQ(gs::TimeLeftText(c.position, c.maximum, start,
                                   start + c.elapsedSeconds * kSecond + kSecond / 100),
                  c.expected)
            << c.position << "/" << c.maximum << " after " << c.elapsedSeconds << " s";
    }
}
