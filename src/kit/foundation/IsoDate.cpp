/*
 * Converts system_clock time points to and from the fixed UTC text forms, using its own day-count
 * arithmetic. formatWith splits milliseconds since the epoch into whole days and a second of the
 * day, flooring both so that times before 1970 stay on the right day. civilFromDays then turns the
 * day count into a year, month and day. parse checks the exact twenty-character layout and
 * validates each field. It then runs daysFromCivil the other way and checks the result against the
 * clock's range.
 */
#include "kit/foundation/IsoDate.hpp"

#include <cstdio>

namespace corvane::isodate {
namespace {

// Civil date from days since 1970-01-01 (Howard Hinnant's algorithm); no
// dependence on the C library's time zone or locale.
struct Civil {
    long long year;
    unsigned month, day;
};

// Works on years that begin in March, so the leap day falls at the end of each year; 146097 is the
// number of days in 400 Gregorian years. Example: z = 0 gives era 4, day of era 135080, year of
// era 369, day of year 306 and mp 10, which is month 1, day 1 of 1970.
Civil civilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Inverse of civilFromDays: January and February count as the last months of the previous
    // year, so y drops by one for them.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::string formatWith(TimePoint t, bool millis) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    long long secs = ms / 1000;
    long long msPart = ms % 1000;
    // Division truncates toward zero, so a negative remainder is folded back. For example, -1 ms
    // becomes second -1 with 999 ms, and then day -1 with second 86399, which formats as
    // 1969-12-31T23:59:59.999Z.
    if (msPart < 0) {
        msPart += 1000;
        secs -= 1;
    }
    long long days = secs / 86400;
    long long rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        days -= 1;
    }
    const Civil c = civilFromDays(days);
    char buffer[48];
    if (millis) {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", c.year, c.month, c.day, rem / 3600,
                      (rem / 60) % 60, rem % 60, msPart);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", c.year, c.month, c.day, rem / 3600,
                      (rem / 60) % 60, rem % 60);
    }
    return buffer;
}

// Callers keep pos + count within s; parse has already checked the length.
bool digits(std::string_view s, std::size_t pos, std::size_t count, unsigned& value) {
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return true;
}

}  // namespace

std::string format(TimePoint t) { return formatWith(t, false); }
std::string formatMillis(TimePoint t) { return formatWith(t, true); }

std::optional<TimePoint> parse(std::string_view s) {
    // yyyy-MM-ddTHH:mm:ssZ
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z')
        return std::nullopt;
    unsigned y, mo, d, h, mi, se;
    if (!digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) || !digits(s, 11, 2, h) ||
        !digits(s, 14, 2, mi) || !digits(s, 17, 2, se))
        return std::nullopt;
    static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // kDays allows 29 days for February; the next check drops 29 February outside leap years, so
    // "2025-02-29T00:00:00Z" is no date.
    if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || se > 59) return std::nullopt;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return std::nullopt;
    const long long days = daysFromCivil(y, mo, d);
    const long long secs = days * 86400 + h * 3600 + mi * 60 + se;
    // The clock counts nanoseconds in 64 bits (about the years 1678 to 2262):
    // a date it cannot hold is no date rather than an overflow.
    using namespace std::chrono;
    constexpr long long kMin = duration_cast<seconds>(TimePoint::duration::min()).count() + 1;
    constexpr long long kMax = duration_cast<seconds>(TimePoint::duration::max()).count() - 1;
    // The one-second margins keep the converted tick count inside the duration's range after
    // duration_cast has truncated the limits.
    if (secs < kMin || secs > kMax) return std::nullopt;
    return TimePoint(seconds(secs));
}

// floor rounds toward the past, the same way formatWith drops the fraction for times before 1970.
TimePoint wholeSeconds(TimePoint t) {
    return std::chrono::floor<std::chrono::seconds>(t);
}

}  // namespace corvane::isodate
