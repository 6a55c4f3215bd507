/*
 * Converts between the local date record, 64-bit file times and the packed DOS date-time, and
 * compares times. It also wraps attribute queries and computes the 0-based day of the year. Year 0
 * marks an unset record throughout: toFileTime64 maps it to 0 before any comparison.
 */
#include "sys/file_time.h"

#include "sys/backend.h"

namespace zel {

uint64_t toFileTime64(const LocalDateTime& time) { return time.year == 0 ? 0 : toFileTime(time); }

bool isLater(const LocalDateTime& a, const LocalDateTime& b) {
    // An unset time counts as 0, so it is never later than a set one. Two unset times compare as
    // not later.
    return static_cast<int64_t>(toFileTime64(a)) > static_cast<int64_t>(toFileTime64(b));
}

// Compares every field except weekday and dayOfYear, since only fromFileTime fills those.
bool sameTime(const LocalDateTime& a, const LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.remainder == b.remainder;
}

bool isLaterOrEqual(const LocalDateTime& a, const LocalDateTime& b) { return isLater(a, b) || sameTime(a, b); }

uint32_t toDosTime(const LocalDateTime& t) {
    // Packed layout from bit 0: seconds/2 in 5 bits, minute 6, hour 5, day 5, month 4, year-1980
    // 7. For example, 2000-03-15 10:20:31 stores second 15, which decodes back as 30, because odd
    // seconds are lost.
    return static_cast<uint32_t>(t.second / 2) | static_cast<uint32_t>(t.minute) << 5 |
           static_cast<uint32_t>(t.hour) << 11 | static_cast<uint32_t>(t.day) << 16 |
           static_cast<uint32_t>(t.month) << 21 | static_cast<uint32_t>(t.year - 1980) << 25;
}

LocalDateTime fromDosTime(uint32_t v) {
    // Zero-initialised, so remainder, weekday and dayOfYear come out 0.
    LocalDateTime t{};
    t.second = static_cast<int32_t>(v & 0x1F) * 2;
    t.minute = static_cast<int32_t>(v >> 5 & 0x3F);
    t.hour = static_cast<int32_t>(v >> 11 & 0x1F);
    t.day = static_cast<int32_t>(v >> 16 & 0x1F);
    t.month = static_cast<int32_t>(v >> 21 & 0x0F);
    t.year = static_cast<int32_t>(v >> 25) + 1980;
    return t;
}

bool isLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

void clearTime(LocalDateTime& time) { time.year = 0; }

bool clearAttributes(const char* name, const char16_t* wideName) { return setAttributes(name, wideName, 0); }

bool isDirectoryAttribute(uint32_t attributes) {
    // ATTR_INVALID has every bit set, the directory bit included, so it must be ruled out first.
    return attributes != ATTR_INVALID && (attributes & ATTR_DIRECTORY) != 0;
}

namespace {
const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

// Shared by the backends: the 0-based day within the year.
int dayOfYearOf(int year, int month, int day) {
    int d = day - 1;
    // Example: 2024-03-01 gives 0 + 31 + 28 = 59, plus one for the leap year, so 60. The m <= 12
    // bound keeps a month above 12 inside the table.
    for (int m = 1; m < month && m <= 12; ++m) d += monthDays[m - 1];
    if (month > 2 && isLeapYear(year)) ++d;
    return d;
}

}  // namespace zel
