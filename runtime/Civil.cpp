/*
 * Converts between calendar dates and day numbers counted from 1970-01-01, and from a day number
 * derives its weekday, day of year and ISO week by going back to its date; no function keeps
 * state.
 */
#include "runtime/Civil.h"

bool Civil_Leap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int64_t Civil_LeapDaysBefore(int64_t year) {
  int64_t y = year - 1;
  // Counts the leap years from year 1 up to year - 1: for 2001, y is 2000 and 500 - 20 + 5 = 485.
  return y / 4 - y / 100 + y / 400;
}

int32_t Civil_MonthDays(int32_t month, int64_t year) {
  if (month == 2) return Civil_Leap(year) ? 29 : 28;
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  return 31;
}

// H. Hinnant's days-from-civil algorithms.
int64_t Civil_DaysFromDate(int64_t y, int64_t m, int64_t d) {
  // Years start on 1 March here, so a leap day is a year's last day. For 1970-01-01, y becomes
  // 1969, doy 306 and doe 135080, and 4 eras of 146097 days plus that make 719468, which the
  // offset turns into 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void Civil_DateFromDays(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp + (mp < 10 ? 3 : -9);
  *y = yoe + era * 400 + (*m <= 2);
}

// The + 7 lifts the negative remainders of days before 1970: day -1 gives (-1 + 7 + 3) % 7 + 1 =
// 3, a Wednesday.
int32_t Civil_Weekday(int64_t days) { return (int32_t)((days % 7 + 7 + 3) % 7) + 1; }  // 1970-01-01: Thursday

int32_t Civil_DayOfYear(int64_t days) {
  int64_t y, m, d;
  Civil_DateFromDays(days, &y, &m, &d);
  return (int32_t)(days - Civil_DaysFromDate(y, 1, 1)) + 1;
}

// The weeks of an ISO year: 53 when it begins on a Thursday, or on a Wednesday in a leap year.
static int32_t IsoWeeks(int64_t y) {
  // p(x) is the weekday of 31 December of year x, with 0 Sunday and 4 Thursday: for 2020, 2510 % 7
  // = 4, so 2020 has 53 weeks.
  auto p = [](int64_t x) { return (x + x / 4 - x / 100 + x / 400) % 7; };
  return 52 + (p(y) == 4 || p(y - 1) == 3);
}

int32_t Civil_IsoWeek(int64_t days) {
  int64_t y, m, d;
  Civil_DateFromDays(days, &y, &m, &d);
  // For example 2021-01-01, a Friday, gives (1 - 5 + 10) / 7 = 0, so it falls in 2020's last week,
  // 53.
  int32_t w = (Civil_DayOfYear(days) - Civil_Weekday(days) + 10) / 7;
  if (w < 1) return IsoWeeks(y - 1);
  if (w > IsoWeeks(y)) return 1;
  return w;
}
