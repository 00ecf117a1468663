/*
 * Scales the time spent so far by the ratio of rows left to rows done, then splits it into hours,
 * minutes and seconds, leaving out leading units that are zero.
 */
#include "TimeLeft.h"

#include <cmath>

namespace gs {

std::string TimeLeftText(int32_t position, int32_t maximum, double startTime, double now) {
    std::string text = "Estimated time left: ";
    if (position == 0) return text + "-";
    const auto elapsed = static_cast<int64_t>(std::fabs(now - startTime) * 86400.0);
    // 64-bit: elapsed seconds times a million rows left overflows 32 bits.
    const int64_t left = elapsed * (static_cast<int64_t>(maximum) - position) / position;
    // Example: 100 seconds for 10 of 400 rows gives left = 100 * 390 / 10 = 3900, so sec 0, min 5
    // and hours 1.
    const int64_t sec = left % 60;
    const int64_t min = ((left - sec) / 60) % 60;
    const int64_t hours = (left - sec - 60 * min) / 3600;
    if (hours > 0) {
        text += std::to_string(hours) + " hours, " + std::to_string(min) + " min, " +
                std::to_string(sec) + " sec";
    } else if (min > 0) {
        text += std::to_string(min) + " min, " + std::to_string(sec) + " sec";
    } else if (sec > 0) {
        text += std::to_string(sec) + " sec";
    }
    return text;
}

}  // namespace gs
