/*
 * Checks the mapping between calendar dates and a signed day count whose zero is 1899-12-30, in
 * both directions, including years zero and below. It also checks that days past a month's end
 * roll into the next month. A final sweep of 1,600,001 consecutive numbers confirms each one
 * round-trips and follows the one before by exactly one day.
 */
#include "support/base/DayNumber.h"

#include <gtest/gtest.h>

namespace xxj {
namespace {

TEST(DayNumber, CountsDaysFrom1899December30) {
  const struct {
    int year, month, day;
    int64_t number;
  } cases[] = {
      {1899, 12, 30, 0},      {1899, 12, 31, 1},   {1899, 12, 29, -1},
      {1900, 1, 1, 2},        {1900, 2, 28, 60},   {1900, 3, 1, 61},  // 1900 has no leap day
      {2000, 2, 29, 36585},   {2000, 3, 1, 36586}, {1970, 1, 1, 25569},
      {2019, 12, 1, 43800},   {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
      {1600, 2, 29, -109512}, {0, 1, 1, -693959},  {-1, 12, 31, -693960},  // year 0 leaps
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.number)
        << c.year << "-" << c.month << "-" << c.day;
    const CalendarDate date = DateOfDayNumber(c.number);
    EXPECT_EQ(date.year, c.year) << c.number;
    EXPECT_EQ(date.month, c.month) << c.number;
    EXPECT_EQ(date.day, c.day) << c.number;
  }
}

TEST(DayNumber, ADayPastTheMonthsEndCountsIntoTheNextMonth) {
  // February 2023 has 28 days, so day 31 is three days past its end: March 3.
  EXPECT_EQ(DayNumber(2023, 2, 31), DayNumber(2023, 3, 3));
  // 1900 is not a leap year, so February 29 rolls over to March 1.
  EXPECT_EQ(DayNumber(1900, 2, 29), DayNumber(1900, 3, 1));
  EXPECT_EQ(DayNumber(2024, 2, 29) + 1, DayNumber(2024, 3, 1));
}

TEST(DayNumber, EveryDayFollowsTheOneBefore) {
  // 800000 days is about 2190 years each way, so the sweep crosses year 0 into negative years.
  CalendarDate previous = DateOfDayNumber(-800000);
  for (int64_t n = -799999; n <= 800000; ++n) {
    const CalendarDate date = DateOfDayNumber(n);
    ASSERT_EQ(DayNumber(date.year, date.month, date.day), n);
    const bool nextDay =
        date.year == previous.year && date.month == previous.month && date.day == previous.day + 1;
    const bool nextMonth =
        date.day == 1 &&
        (date.month == previous.month + 1 ||
         (date.month == 1 && previous.month == 12 && date.year == previous.year + 1));
    ASSERT_TRUE(nextDay || nextMonth) << n;
    // A move into a new month must come from day 28 or later, which catches a jump out of the
    // middle of a month.
    ASSERT_GE(previous.day, nextMonth ? 28 : 1) << n;
    previous = date;
  }
}

}  // namespace
}  // namespace xxj
