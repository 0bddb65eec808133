/*
 * Converts between calendar fields and a TDateTime, whose whole part counts days from 1899-12-30
 * and whose fraction is the time of day. Both directions pass through a day count from 1970-01-01,
 * and Now feeds the local clock into the encoder.
 */
#include "LxControls/LxBase.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace lx {

// Civil-from-days after H. Hinnant's algorithms, counted from 1970-01-01.
namespace {
// Subtracted when encoding and added when decoding: 1970-01-01 is day 0 in the civil count and
// 25569 as a TDateTime.
constexpr long long DaysFrom1970To1899 = -25569; // 1899-12-30

long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // January and February count as the end of the previous year, which puts the leap day last and
    // makes 1 March day 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}
} // namespace

// The fields are not checked, so callers must pass a real date. 1899-12-29 06:00 is day -1 with a
// quarter added away from zero, giving -1.25.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                      DaysFrom1970To1899);
    double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
    // Before 1899-12-30 the fraction counts away from zero, as the class library does.
    return days >= 0 ? days + time : days - time;
}

bool DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec)
{
    // The upper limit is the first day of the year 10000; NaN and infinities are refused too.
    if (!std::isfinite(value) || value < -693593.0 || value >= 2958466.0) return false;
    double whole = std::trunc(value);
    long long ms = std::llround(std::fabs(value - whole) * 86400000.0);
    // Rounding can reach a full day: 1.999999999 becomes midnight of day 2 instead of hour 24.
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += value >= 0 ? 1 : -1;
    }
    CivilFromDays(static_cast<long long>(whole) + DaysFrom1970To1899, year, month, day);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
    return true;
}

TDateTime Now()
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // Fills the caller's own buffer, so threads calling Now do not share one.
    localtime_r(&t, &local);
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
                              1000);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, ms);
}

} // namespace lx
