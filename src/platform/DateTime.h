#pragma once
// Date-time as a day count: days since 30 December 1899 00:00 local time, with
// the time of day as the fraction (noon on 1 January 1900 is 2.5).

#include <chrono>
#include <ctime>

namespace gs::platform {

double Now();
// The same count for a given moment, in local time.
double ToDayCount(std::chrono::system_clock::time_point when);

// The broken-down local time of `when`; false when the system cannot say.
bool LocalTime(std::time_t when, std::tm& local);

}  // namespace gs::platform
