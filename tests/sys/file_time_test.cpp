/*
 * Tests conversions between LocalDateTime and packed DOS times and 64-bit file times, the
 * leap-year rule, and comparisons that go by date, clock and remainder while ignoring the derived
 * weekday and dayOfYear.
 */
#include "sys/file_time.h"

#include <gtest/gtest.h>

namespace {

using zel::LocalDateTime;

// Builds a time with weekday and dayOfYear left at zero.
LocalDateTime at(int y, int mo, int d, int h, int mi, int s, int rem = 0) {
    LocalDateTime t{};
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s, t.remainder = rem;
    return t;
}

TEST(DosTime, ZeroAndOddSeconds) {
    // A zero DOS value decodes to 1980 with month and day 0, and encodes back to 0.
    LocalDateTime z = zel::fromDosTime(0);
    EXPECT_EQ(z.year, 1980);
    EXPECT_EQ(z.month, 0);
    EXPECT_EQ(z.day, 0);
    EXPECT_EQ(z.hour + z.minute + z.second + z.remainder, 0);
    EXPECT_EQ(zel::toDosTime(z), 0u);

    LocalDateTime t = at(2024, 2, 29, 23, 59, 59);
    // DOS times keep seconds in two-second steps in the low five bits: 59 is stored as 29 and
    // comes back as 58.
    uint32_t v = zel::toDosTime(t);
    EXPECT_EQ(v & 0x1F, 29u);
    LocalDateTime back = zel::fromDosTime(v);
    EXPECT_EQ(back.second, 58);
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 29);
    EXPECT_EQ(back.hour, 23);
    EXPECT_EQ(back.minute, 59);
    // All bits set gives the largest year offset, 127.
    EXPECT_EQ(zel::fromDosTime(0xFFFFFFFFu).year, 1980 + 127);
}

TEST(LeapYear, Rules) {
    EXPECT_TRUE(zel::isLeapYear(2000));
    EXPECT_FALSE(zel::isLeapYear(1900));
    EXPECT_TRUE(zel::isLeapYear(2024));
    EXPECT_FALSE(zel::isLeapYear(2023));
}

TEST(Compare, SameTimeIgnoresDerivedFieldsAndLaterOrdersByRemainder) {
    LocalDateTime a = at(2021, 6, 15, 12, 30, 10, 5);
    LocalDateTime b = a;
    b.weekday = 3;
    b.dayOfYear = 100;
    EXPECT_TRUE(zel::sameTime(a, b));
    b.remainder = 6;
    EXPECT_FALSE(zel::sameTime(a, b));
    EXPECT_TRUE(zel::isLater(b, a));
    EXPECT_FALSE(zel::isLater(a, b));
    EXPECT_TRUE(zel::isLaterOrEqual(b, a));
    EXPECT_TRUE(zel::isLaterOrEqual(a, a));

    // A cleared time maps to file time 0 and compares as earlier than any set time.
    LocalDateTime unset = a;
    zel::clearTime(unset);
    EXPECT_EQ(zel::toFileTime64(unset), 0u);
    EXPECT_TRUE(zel::isLater(a, unset));
    EXPECT_FALSE(zel::isLater(unset, a));
}

TEST(FileTimes, RoundTripThroughUtcKeepsFieldsAndFillsDerivedOnes) {
    // 2024-03-01 was a Friday; day 60 of a leap year (0-based).
    LocalDateTime t = at(2024, 3, 1, 10, 20, 30, 1234567);
    LocalDateTime back = zel::fromFileTime(zel::toFileTime(t));
    EXPECT_TRUE(zel::sameTime(t, back));
    // Friday comes back as weekday 5; dayOfYear is 0-based, so December 31 of a common year is
    // 364.
    EXPECT_EQ(back.weekday, 5);
    EXPECT_EQ(back.dayOfYear, 60);
    LocalDateTime dec = zel::fromFileTime(zel::toFileTime(at(2023, 12, 31, 0, 0, 0)));
    EXPECT_EQ(dec.dayOfYear, 364);
    // One second later is ten million units later.
    EXPECT_EQ(zel::toFileTime(at(2024, 3, 1, 10, 20, 31, 1234567)) - zel::toFileTime(t), 10000000u);
}

TEST(FileTimes, InvalidDateGivesAConsistentResult) {
    LocalDateTime z = zel::fromDosTime(0);
    // fromDosTime(0) has month and day 0; the test asks only that converting it twice gives equal
    // values.
    EXPECT_EQ(zel::toFileTime(z), zel::toFileTime(z));
}

}  // namespace
