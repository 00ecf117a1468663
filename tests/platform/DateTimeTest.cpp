/*
 * Checks the conversion of clock moments to a fractional count of local days since 1899-12-30. One
 * test builds moments through the C library's local time and compares them with a count made from
 * calendar arithmetic, so the two sides share no conversion code. The other compares the current
 * moment with today's local date.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/DateTime.h"

namespace {

std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour,
                                                  int minute) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // A negative value makes mktime work out whether daylight saving applies. Zero would claim
    // standard time and could shift the July moment by an hour.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Days from 1899-12-30 to a civil date, counted without any clock.
int64_t DaysSinceDayZero(int year, int month, int day) {
    using namespace std::chrono;
    const sys_days date =
        year_month_day{std::chrono::year{year}, std::chrono::month(static_cast<unsigned>(month)),
                       std::chrono::day(static_cast<unsigned>(day))};
    const sys_days zero = year_month_day{std::chrono::year{1899}, December, std::chrono::day(30)};
    return (date - zero).count();
}

struct Moment {
    int year, month, day, hour, minute;
};

TEST(DateTime, DayCountMatchesTheLocalDateAndTime) {
    for (const Moment& m :
         {Moment{1900, 1, 1, 12, 0}, Moment{1970, 1, 1, 0, 0}, Moment{2000, 2, 29, 6, 0},
          Moment{2024, 7, 15, 18, 30}, Moment{2024, 12, 31, 23, 45}}) {
#if defined(_WIN32)
        // The Windows C runtime's mktime and localtime stop at 1970; the
        // program only ever asks for the current time.
        if (m.year < 1971) continue;
#endif
        // Whole days plus the minutes of the day over 1440: 18:30 is 1110 / 1440 = 0.770833.
        const double expected = static_cast<double>(DaysSinceDayZero(m.year, m.month, m.day)) +
                                (m.hour * 60 + m.minute) / 1440.0;
        EXPECT_NEAR(gs::platform::ToDayCount(LocalMoment(m.year, m.month, m.day, m.hour, m.minute)),
                    expected, 1e-6)
            << m.year << "-" << m.month << "-" << m.day << " " << m.hour << ":" << m.minute;
    }
#if !defined(_WIN32)
    // A fixed number that doesn't depend on DaysSinceDayZero: 1 January 1900 is two days after day
    // zero, and noon adds a half.
    EXPECT_NEAR(gs::platform::ToDayCount(LocalMoment(1900, 1, 1, 12, 0)), 2.5, 1e-6);
#endif
}

TEST(DateTime, NowIsTodayInLocalTime) {
    // Read before Now(), so a midnight in between can only make Now() the later day.
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    const double now = gs::platform::Now();
    const int64_t today = DaysSinceDayZero(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // Either today or, if midnight passed in between, tomorrow.
    EXPECT_GE(std::floor(now), static_cast<double>(today));
    EXPECT_LE(std::floor(now), static_cast<double>(today + 1));
}

}  // namespace
