// Date and time helpers. Dates travel as "yyyymmdd" (8 characters), times of day as HHMMSS
// (6), time stamps as yyyymmddHHMMSS (14), minute values as minutes since midnight (0 to 1440). Output
// buffers are the caller's; each function names the room it needs and never writes beyond it.
#ifndef QUINDREL_RUNTIME_DAT_H
#define QUINDREL_RUNTIME_DAT_H

#include <cstdint>

// Writes the current local date and time as the 14-character stamp "20" yymmddHHMMSS (the century is
// always "20") into out (at least 15 bytes). Cannot fail.
void Dat_RunStamp(char* out);

// Writes the time of day of a minute value as HHMM00 into out (at least 7 bytes); 1440 gives "235959",
// so a day's last minute never rolls into the next day. Cannot fail.
void Dat_MinToHms(int32_t minutes, char* out);

// Seconds of a minute value within its day, as Dat_MinToHms writes it: values below 0 count as 0, above
// 1440 as 1440, and 1440 is 23:59:59, so a day's last minute never rolls into the next day.
int32_t Dat_MinToSec(int32_t minutes);

// The seconds of a day.
const int64_t kDatDaySec = 86400;

// The same time of day n days later (earlier for n < 0), by arithmetic on seconds since 1970: the next
// day of a moment whether or not the factory calendar holds it (Dat_DayOffset steps dates through the
// calendar). Cannot fail.
int64_t Dat_DaysLater(int64_t moment, int32_t n);

// Seconds from 1970-01-01 00:00 to 00:00 of date yyyymmdd (proleptic Gregorian, no time zone; earlier
// days are negative). The first 8 characters are read as digits; a shorter text counts as "0"-filled.
int64_t Dat_DaySec(const char* date);

// Seconds from 1970-01-01 00:00 to the moment of a stamp yyyymmddHHMMSS (a shorter one counts as
// "0"-filled).
int64_t Dat_StampSec(const char* stamp);

// Writes the 14-character stamp yyyymmddHHMMSS of sec, seconds since 1970-01-01 00:00, into out (at
// least 15 bytes). The inverse of Dat_DaySec plus the seconds of the day, for the years 0 to 9999.
void Dat_SecToStamp(int64_t sec, char* out);

// Writes the date yyyymmdd of sec, as Dat_SecToStamp's first 8 characters, into out (at least 9 bytes).
void Dat_SecToDate(int64_t sec, char* out);

// The seconds from stamp b to stamp a (a minus b), both yyyymmddHHMMSS. A stamp shorter than 14
// characters is read as if filled up with "0".
int32_t Dat_SecondsBetween(const char* a, const char* b);

// Splits a stamp yyyymmddHHMMSS into the date dd.mm.yyyy (date: at least 11 bytes) and the time
// HH:MM:SS (time: at least 9 bytes). A shorter stamp is read as if filled up with "0".
void Dat_SplitStamp(const char* stamp, char* date, char* time);

// Joins a date part and a time part into a stamp as "%8.8s%6.6s" would: each cut to its width (8, 6)
// and a shorter one right-aligned with blanks. out holds at least 15 bytes. Cannot fail.
void Dat_JoinStamp(const char* date, const char* time, char* out);

// Seconds since midnight of a time HH:MM:SS (each part read from its two characters).
int32_t Dat_HmsToSeconds(const char* hms);

// Seconds from 1 January 1970 00:00 to the start of the day: 86400 times Dat_DaysBetween of the two
// dates, so never negative. A year below 100 means 19yy from 70 on, else 20yy.
int64_t Dat_DateToSeconds(int32_t day, int32_t month, int32_t year);

// The number of days between two dates, never negative.
int32_t Dat_DaysBetween(int32_t day1, int32_t month1, int32_t year1, int32_t day2, int32_t month2,
                        int32_t year2);

// The day's number within its year, 1 for 1 January: day plus the days of all months before month.
int32_t Dat_DayOfYear(int32_t day, int32_t month, int32_t year);

// The days of a month: February 29 in leap years (divisible by 4 and not by 100, or by 400), else 28;
// months 4, 6, 9 and 11 have 30; every other month number gives 31.
int32_t Dat_MonthDays(int32_t month, int32_t year);

#endif  // QUINDREL_RUNTIME_DAT_H
