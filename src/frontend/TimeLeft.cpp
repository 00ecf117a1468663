/*
 * Extrapolates the remaining time linearly from the rows done so far and words it in hours,
 * minutes and seconds.
 */
#include "TimeLeft.h"

#include <cmath>

namespace gs {

std::string DurationWords(int64_t seconds) {
    if (seconds < 1) return "less than a second";
    const int64_t sec = seconds % 60;
    const int64_t min = (seconds / 60) % 60;
    const int64_t hours = seconds / 3600;
    if (hours > 0)
        return std::to_string(hours) + " hours, " + std::to_string(min) + " min, " +
               std::to_string(sec) + " sec";
    if (min > 0) return std::to_string(min) + " min, " + std::to_string(sec) + " sec";
    return std::to_string(sec) + " sec";
}

std::string TimeLeftText(int32_t position, int32_t maximum, double startTime, double now) {
    std::string text = "Estimated time left: ";
    if (position == 0) return text + "-";
    // Both times are day counts, so their difference times 86400 is seconds. With 60 seconds
    // elapsed at row 30 of 100, `left` is 60 * 70 / 30 = 140, worded "2 min, 20 sec".
    const auto elapsed = static_cast<int64_t>(std::fabs(now - startTime) * 86400.0);
    // 64-bit: elapsed seconds times a million rows left overflows 32 bits.
    const int64_t left = elapsed * (static_cast<int64_t>(maximum) - position) / position;
    if (left < 1) return text;
    return text + DurationWords(left);
}

}  // namespace gs
