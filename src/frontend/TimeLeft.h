#pragma once
// The time-left estimate beside the progress bar, in the words both front ends
// show; the engine itself never formats it.

#include <cstdint>
#include <string>

namespace gs {

// "1 min, 5 sec"; "less than a second" below one.
std::string DurationWords(int64_t seconds);

// "Estimated time left: 1 min, 5 sec" from the rows done of `maximum` since
// `startTime` (platform::Now() days); "-" until a row is done.
std::string TimeLeftText(int32_t position, int32_t maximum, double startTime, double now);

}  // namespace gs
