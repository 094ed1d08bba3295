// Date and time helpers.
#include "runtime/Dat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>

namespace dat_test {

TEST(DatTest, MinToHms) {
  struct Case {
    int32_t minutes;
    const char* hms;
  } cases[] = {
      {0, "000000"},    {1, "000100"},    {59, "005900"},   {60, "010000"},
      {450, "073000"},  {1439, "235900"}, {1440, "235959"},  // never "240000"
      // No meaning in the design: clamped into 0..1440.
      {-1, "000000"},   {-61, "000000"},  {1441, "235959"}, {100000, "235959"},
      {INT32_MIN, "000000"}, {INT32_MAX, "235959"},
  };
  for (const Case& c : cases) {
    char buf[7 + 4];
    memset(buf, 'G', sizeof buf);
    Dat_MinToHms(c.minutes, buf);
    EXPECT_STREQ(buf, c.hms) << c.minutes;
    EXPECT_EQ(std::string(buf + 7, 4), "GGGG") << "wrote past 7 bytes for " << c.minutes;
  }
}

TEST(DatTest, MonthDays) {
  struct Case {
    int32_t month, year, days;
  } cases[] = {
      {2, 2000, 29}, {2, 2004, 29}, {2, 1900, 28}, {2, 2100, 28}, {2, 2003, 28}, {2, 1600, 29},
      {1, 2003, 31}, {3, 2003, 31}, {4, 2003, 30}, {5, 2003, 31}, {6, 2003, 30}, {7, 2003, 31},
      {8, 2003, 31}, {9, 2003, 30}, {10, 2003, 31}, {11, 2003, 30}, {12, 2003, 31},
      {0, 2003, 31}, {13, 2003, 31}, {-2, 2003, 31},  // every other month number gives 31
  };
  for (const Case& c : cases) EXPECT_EQ(Dat_MonthDays(c.month, c.year), c.days) << c.month << "/" << c.year;
}

TEST(DatTest, DayOfYear) {
  struct Case {
    int32_t day, month, year, n;
  } cases[] = {
      {1, 1, 2004, 1},    {31, 1, 2004, 31},  {29, 2, 2004, 60},  {1, 3, 2004, 61},
      {1, 3, 2003, 60},   {31, 12, 2004, 366}, {31, 12, 2003, 365}, {31, 12, 1900, 365},
      {31, 12, 2000, 366}, {1, 13, 2003, 366},  // month 13: all twelve months before it
  };
  for (const Case& c : cases) EXPECT_EQ(Dat_DayOfYear(c.day, c.month, c.year), c.n);
}

TEST(DatTest, DaysBetween) {
  struct Case {
    int32_t d1, m1, y1, d2, m2, y2, days;
  } cases[] = {
      {1, 1, 1970, 1, 1, 1971, 365}, {1, 1, 2000, 1, 1, 2001, 366}, {1, 1, 1900, 1, 1, 1901, 365},
      {28, 2, 2004, 1, 3, 2004, 2},  {28, 2, 2003, 1, 3, 2003, 1},  {31, 12, 2004, 1, 1, 2005, 1},
      {1, 1, 2005, 31, 12, 2004, 1},  // never negative
      {5, 5, 2005, 5, 5, 2005, 0},   {1, 1, 1970, 1, 1, 2004, 12418},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dat_DaysBetween(c.d1, c.m1, c.y1, c.d2, c.m2, c.y2), c.days)
        << c.d1 << "." << c.m1 << "." << c.y1 << " " << c.d2 << "." << c.m2 << "." << c.y2;
}

TEST(DatTest, DateToSeconds) {
  struct Case {
    int32_t day, month, year;
    int64_t seconds;
  } cases[] = {
      {1, 1, 1970, 0},
      {2, 1, 1970, 86400},
      {1, 1, 2004, 1072915200},
      {1, 3, 2004, 1078099200},
      {1, 1, 70, 0},                       // 70 and later: 19yy
      {1, 1, 99, 915148800},               // 1999
      {1, 1, 4, 1072915200},               // below 70: 20yy
      {31, 12, 1969, 86400},               // before 1970: the distance, never negative
      {1, 1, 2040, 2208988800LL},          // beyond 32 bits
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dat_DateToSeconds(c.day, c.month, c.year), c.seconds) << c.day << "." << c.month << "." << c.year;
}

TEST(DatTest, HmsToSeconds) {
  EXPECT_EQ(Dat_HmsToSeconds("00:00:00"), 0);
  EXPECT_EQ(Dat_HmsToSeconds("07:05:09"), 7 * 3600 + 5 * 60 + 9);
  EXPECT_EQ(Dat_HmsToSeconds("23:59:59"), 86399);
  EXPECT_EQ(Dat_HmsToSeconds("24:00:00"), 86400);
  EXPECT_EQ(Dat_HmsToSeconds("12"), 12 * 3600);  // short: the missing parts count 0
}

TEST(DatTest, SplitStamp) {
  struct Case {
    const char* stamp;
    const char* date;
    const char* time;
  } cases[] = {
      {"20040303070509", "03.03.2004", "07:05:09"},
      {"19991231235959", "31.12.1999", "23:59:59"},
      {"20040303", "03.03.2004", "00:00:00"},  // short: filled up with "0"
      {"", "00.00.0000", "00:00:00"},
      {"200403030705091234", "03.03.2004", "07:05:09"},  // only 14 characters count
  };
  for (const Case& c : cases) {
    char date[11 + 2];
    char time[9 + 2];
    memset(date, 'G', sizeof date);
    memset(time, 'G', sizeof time);
    Dat_SplitStamp(c.stamp, date, time);
    EXPECT_STREQ(date, c.date) << c.stamp;
    EXPECT_STREQ(time, c.time) << c.stamp;
    EXPECT_EQ(std::string(date + 11, 2), "GG");
    EXPECT_EQ(std::string(time + 9, 2), "GG");
  }
}

// A stamp joined from its parts, as "%8.8s%6.6s" joins them: a short part right-aligned with blanks, a
// long one cut, and never a byte written past the 15.
TEST(DatTest, JoinStamp) {
  struct Case {
    const char* date;
    const char* time;
    const char* stamp;
  } cases[] = {
      {"20261001", "063000", "20261001063000"},
      {"20261001", "", "20261001      "},
      {"", "0630", "          0630"},
      {"2026100199", "06300099", "20261001063000"},
  };
  for (const Case& c : cases) {
    char out[15 + 2];
    memset(out, 'G', sizeof out);
    Dat_JoinStamp(c.date, c.time, out);
    EXPECT_STREQ(out, c.stamp) << c.date << "|" << c.time;
    EXPECT_EQ(std::string(out + 15, 2), "GG");
  }
}

TEST(DatTest, SecondsBetween) {
  struct Case {
    const char* a;
    const char* b;
    int32_t seconds;
  } cases[] = {
      {"20040301000000", "20040229235900", 60},
      {"20040301000000", "20040228235900", 86400 + 60},
      {"20030301000000", "20030228235900", 60},
      {"20040229235900", "20040301000000", -60},  // a minus b
      {"20050101000000", "20041231235959", 1},
      {"20040303070509", "20040303070509", 0},
      {"20040304060000", "20040303220000", 8 * 3600},  // across midnight, in full
  };
  for (const Case& c : cases) EXPECT_EQ(Dat_SecondsBetween(c.a, c.b), c.seconds) << c.a << " - " << c.b;
}

// Seconds and stamps: Dat_SecToStamp undoes Dat_DaySec plus the seconds of the day, over month, year
// and leap-day ends and before 1970; a minute value lands where Dat_MinToHms puts it.
TEST(DatTest, SecondsAndStamps) {
  struct Case {
    const char* date;
    int32_t minutes;
    const char* stamp;
  } cases[] = {
      {"19700101", 0, "19700101000000"},    {"20240229", 1439, "20240229235900"},
      {"20240229", 1440, "20240229235959"},  // the day's last minute stays on the day
      {"20241231", 1320, "20241231220000"}, {"19691231", 60, "19691231010000"},
      {"20000301", -5, "20000301000000"},   {"21000228", 100000, "21000228235959"},
  };
  for (const Case& c : cases) {
    char buf[15 + 2];
    memset(buf, 'G', sizeof buf);
    int64_t at = Dat_DaySec(c.date) + Dat_MinToSec(c.minutes);
    Dat_SecToStamp(at, buf);
    EXPECT_STREQ(buf, c.stamp) << c.date << " " << c.minutes;
    EXPECT_EQ(std::string(buf + 15, 2), "GG");
    EXPECT_EQ(Dat_StampSec(buf), at) << buf;
    char hms[7];
    Dat_MinToHms(c.minutes, hms);
    EXPECT_EQ(std::string(buf + 8), hms);
  }
  // The next day by seconds, across a month end, a year end, a leap day and 1970, and back again; the
  // time of day stays.
  const char* days[][2] = {{"20240228", "20240229"}, {"20240229", "20240301"}, {"20231231", "20240101"},
                           {"21000228", "21000301"}, {"19691231", "19700101"}};
  for (const auto& d : days) {
    char buf[9 + 2];
    memset(buf, 'G', sizeof buf);
    const int64_t at = Dat_DaySec(d[0]) + 3723;
    Dat_SecToDate(Dat_DaysLater(at, 1), buf);
    EXPECT_STREQ(buf, d[1]);
    EXPECT_EQ(std::string(buf + 9, 2), "GG");
    EXPECT_EQ(Dat_DaysLater(at, 1), Dat_DaySec(d[1]) + 3723);
    EXPECT_EQ(Dat_DaysLater(Dat_DaysLater(at, 1), -1), at);
  }
  EXPECT_EQ(Dat_SecondsBetween("20240301003000", "20240229220000"),
            Dat_DaySec("20240301") + 1800 - (Dat_DaySec("20240229") + 22 * 3600));
}

TEST(DatTest, RunStamp) {
  char buf[15 + 2];
  memset(buf, 'G', sizeof buf);
  time_t t0 = time(nullptr);
  Dat_RunStamp(buf);
  time_t t1 = time(nullptr);
  EXPECT_EQ(strlen(buf), 14u);
  EXPECT_EQ(std::string(buf + 15, 2), "GG");
  bool match = false;
  for (time_t t = t0; t <= t1; ++t) {
    struct tm lt;
    localtime_r(&t, &lt);
    char want[32];
    // yyyy mm dd HH MM SS one after the other, the century written as "20"
    snprintf(want, sizeof want, "20%02d%02d%02d%02d%02d%02d", lt.tm_year % 100, lt.tm_mon + 1, lt.tm_mday,
             lt.tm_hour, lt.tm_min, lt.tm_sec);
    match = match || strcmp(buf, want) == 0;
  }
  EXPECT_TRUE(match) << buf;
}

}  // namespace dat_test
