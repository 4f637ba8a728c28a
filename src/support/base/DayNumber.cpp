#include "support/base/DayNumber.h"

namespace xxj {
namespace {

// Day 0 of the count the arithmetic below uses is 0000-03-01; 1899-12-30 is
// day 693,899 of it (719,468 days before 1970-01-01, which is day 25,569).
constexpr int64_t kDayZero = 719468 - 25569;
constexpr int64_t kDaysPer400Years = 146097;

int64_t FloorDiv(int64_t a, int64_t b) {
  return (a >= 0 ? a : a - (b - 1)) / b;
}

}  // namespace

// Years start in March, so a leap day is the last day of its year.
int64_t DayNumber(int64_t year, int month, int day) {
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * kDaysPer400Years + dayOfEra - kDayZero;
}

CalendarDate DateOfDayNumber(int64_t dayNumber) {
  const int64_t z = dayNumber + kDayZero;
  const int64_t era = FloorDiv(z, kDaysPer400Years);
  const int64_t dayOfEra = z - era * kDaysPer400Years;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace xxj
