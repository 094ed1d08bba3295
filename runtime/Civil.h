// Day arithmetic of the proleptic Gregorian calendar: the one place where the program computes with
// days, months and years. Depends on nothing; every other module that needs a day number, a month's
// length or a weekday comes here.
#ifndef QUINDREL_RUNTIME_CIVIL_H
#define QUINDREL_RUNTIME_CIVIL_H

#include <cstdint>

// True for leap years: divisible by 4 and not by 100, or by 400.
bool Civil_Leap(int64_t year);

// The leap days of the years before year (counted from year 1).
int64_t Civil_LeapDaysBefore(int64_t year);

// The days of a month: February 29 in leap years, else 28; months 4, 6, 9 and 11 have 30; every other
// month number gives 31.
int32_t Civil_MonthDays(int32_t month, int64_t year);

// Days since 1970-01-01 of a date, and back. Exact for every day of the proleptic Gregorian calendar.
int64_t Civil_DaysFromDate(int64_t year, int64_t month, int64_t day);
void Civil_DateFromDays(int64_t days, int64_t* year, int64_t* month, int64_t* day);

// Of a day given as days since 1970-01-01: the weekday (1 Monday .. 7 Sunday), the day of its year
// (1 for 1 January) and its ISO 8601 week (1 .. 53).
int32_t Civil_Weekday(int64_t days);
int32_t Civil_DayOfYear(int64_t days);
int32_t Civil_IsoWeek(int64_t days);

#endif  // QUINDREL_RUNTIME_CIVIL_H
