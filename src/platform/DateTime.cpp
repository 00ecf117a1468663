/*
 * Turns clock moments into local day counts by adding the UTC offset that holds at that moment, so
 * summer and winter dates each get their own.
 */
#include "DateTime.h"

#include <ctime>

namespace gs::platform {

namespace {
// 1970-01-01 is day 25569 of the count that starts on 1899-12-30.
constexpr double kUnixEpochDay = 25569.0;
}  // namespace

double ToDayCount(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(when.time_since_epoch());
    const std::time_t seconds = system_clock::to_time_t(when);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
    long offset = 0;
    {
        std::tm utc{};
        gmtime_s(&utc, &seconds);
        // mktime reads both values as local time, so their difference is the offset; sharing the
        // daylight flag keeps it from shifting one of them by an hour.
        utc.tm_isdst = local.tm_isdst;
        offset = static_cast<long>(std::difftime(std::mktime(&local), std::mktime(&utc)));
    }
#else
    localtime_r(&seconds, &local);
    const long offset = local.tm_gmtoff;
#endif
    const double localSeconds =
        static_cast<double>(sinceEpoch.count()) / 1e6 + static_cast<double>(offset);
    // 11:00 UTC on 1970-01-01 at offset 3600 gives 39600 + 3600 = 43200 seconds, so 25569.5.
    return kUnixEpochDay + localSeconds / 86400.0;
}

bool LocalTime(std::time_t when, std::tm& local) {
#if defined(_WIN32)
    return localtime_s(&local, &when) == 0;
#else
    return localtime_r(&when, &local) != nullptr;
#endif
}

double Now() {
    return ToDayCount(std::chrono::system_clock::now());
}

}  // namespace gs::platform
