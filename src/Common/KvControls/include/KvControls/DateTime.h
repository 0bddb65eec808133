// Date-times as day numbers: days since 1899-12-30, the time of day as the
// fraction. 0 means none.
#pragma once

#include <ctime>

namespace kv {

using TDateTime = double;

inline constexpr double SecondsPerDay = 86400.0;
// Day number of 1970-01-01.
inline constexpr double UnixEpochDay = 25569.0;

// Calendar date and time of day; false for a date that does not exist.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, TDateTime& out);

struct TDateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, dayOfWeek = 0; // 0 = Sunday
};
TDateParts DecodeDateTime(TDateTime value);

// Seconds since 1970 in UTC <-> a UTC day number.
inline TDateTime UnixToDateTime(double seconds)
{
    return UnixEpochDay + seconds / SecondsPerDay;
}
inline double DateTimeToUnix(TDateTime value)
{
    return (value - UnixEpochDay) * SecondsPerDay;
}

// The local date-time now.
TDateTime Now();

} // namespace kv
