#pragma once
// Day numbers: the platform's dates count days from 1899-12-30 (day 0), as
// package headers, recordset dates and date cells store them. The calendar is
// the Gregorian one extended backwards; days before 1899-12-30 are negative.

#include <cstdint>

namespace xxj {

struct CalendarDate {
  int64_t year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// The day number of a date. A day past the end of its month counts on into
// the next one (2023-02-31 is 2023-03-03), as the formats' readers expect.
int64_t DayNumber(int64_t year, int month, int day);

CalendarDate DateOfDayNumber(int64_t dayNumber);

}  // namespace xxj
