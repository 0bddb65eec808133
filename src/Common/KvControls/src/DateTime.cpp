/*
 * Converts between calendar fields and a TDateTime, a double counting days with the time of day as
 * its fraction. Encoding checks the fields and then counts days from 1970; decoding rounds to
 * whole milliseconds and undoes the same arithmetic on 400-year eras. Both shift the result by
 * UnixEpochDay, and no state is shared.
 */
#include "KvControls/DateTime.h"

#include <chrono>
#include <cmath>

namespace kv {

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years start in March here, so a leap day falls last: 2000-02-29 belongs to year 1999.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era is 4 and doe 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

} // namespace

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, TDateTime& out)
{
    // The month test must precede DaysInMonth, which indexes its table with month - 1. On failure
    // out stays untouched.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
    const double days = static_cast<double>(DaysFromCivil(year, month, day)) + UnixEpochDay;
    out = days + (hour * 3600 + minute * 60 + second) / SecondsPerDay;
    return true;
}

TDateParts DecodeDateTime(TDateTime value)
{
    // Round to the millisecond first so 08:49:37 does not come back as 08:49:36.999.
    const long long ms = std::llround((value - UnixEpochDay) * SecondsPerDay * 1000.0);
    // Division truncates toward zero, so negative remainders step down one: ms = -1 gives secs -1,
    // then day -1 at 23:59:59.
    long long secs = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    long long days = secs / 86400 - (secs % 86400 < 0 ? 1 : 0);
    long long rest = secs - days * 86400;
    TDateParts p;
    p.hour = static_cast<int>(rest / 3600);
    p.minute = static_cast<int>(rest / 60 % 60);
    p.second = static_cast<int>(rest % 60);
    p.dayOfWeek = static_cast<int>(((days % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The last term keeps an era's final day, doe 146096, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    p.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    p.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    p.year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (p.month <= 2));
    return p;
}

TDateTime Now()
{
    const auto now = std::chrono::system_clock::now();
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    // Adding the zone's offset makes the result local time, not UTC.
    return UnixToDateTime(seconds + static_cast<double>(local.tm_gmtoff));
}

} // namespace kv
