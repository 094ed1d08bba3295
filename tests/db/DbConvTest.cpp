/*
 * Tests the conversions between ISO text and the fixed-width date, time and stamp fields, the
 * cut-to-fit text copy, and the range bounds made from a stamp. Each case table runs inputs
 * through the converters and compares the results as strings. The last test checks Db_StampCeil
 * and Db_StampFloor against a plain text comparison over many moments around a leap day.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/DbConv.h"

TEST(DbConvTest, IsoTextsConvertToDateTimeAndStamp) {
  struct Case { const char* iso; const char* date; const char* time; const char* stamp; };
  const Case cases[] = {
      {"2004-03-01 07:05:09", "20040301", "070509", "20040301070509"},
      {"2004-03-01", "20040301", "000000", "20040301000000"},
      {"2004-03-01 07:05", "20040301", "070500", "20040301070500"},
      {"2004-03-01T07:05:09", "20040301", "070509", "20040301070509"},
      {"2004-03-01 07:05:09.750", "20040301", "070509", "20040301070509"},
      {"12:30:00", "20000101", "123000", "20000101123000"},  // time-only values take SQLite's day
      {"", "", "", ""},
      {"2004-02-30 00:00:00", "", "", ""},
      {"garbage", "", "", ""},
  };
  for (const Case& c : cases) {
    // The buffers hold 8, 6 and 14 digits plus the terminator.
    char d[9], t[7], s[15];
    Db_IsoToDate(c.iso, d);
    Db_IsoToTime(c.iso, t);
    Db_IsoToStamp(c.iso, s);
    EXPECT_STREQ(d, c.date) << c.iso;
    EXPECT_STREQ(t, c.time) << c.iso;
    EXPECT_STREQ(s, c.stamp) << c.iso;
  }
  char d[9];
  Db_IsoToDate(nullptr, d);
  EXPECT_STREQ(d, "");
}

TEST(DbConvTest, StampsConvertToIsoOrFail) {
  struct Case { const char* stamp; DbStatus st; const char* iso; };
  const Case cases[] = {
      {"20040301070509", kDbOk, "2004-03-01 07:05:09"},
      {"20040301", kDbOk, "2004-03-01 00:00:00"},            // a date alone is midnight
      {"20040301      ", kDbOk, "2004-03-01 00:00:00"},      // "%8s%6s" of an empty time part
      {"200403010705", kDbOk, "2004-03-01 07:05:00"},
      {"", 1, ""},                                           // stored as NULL
      {"      ", 1, ""},
      {"  040301070509", kDbBadStamp, ""},
      {"20040230000000", kDbBadStamp, ""},
      {"20040301240000", kDbBadStamp, ""},
      {"2004030107050", kDbBadStamp, ""},
      {"200403010705090", kDbBadStamp, ""},
  };
  for (const Case& c : cases) {
    // Room for "YYYY-MM-DD hh:mm:ss", 19 characters, plus the terminator.
    char iso[20];
    EXPECT_EQ(Db_StampToIso(c.stamp, iso), c.st) << c.stamp;
    EXPECT_STREQ(iso, c.iso) << c.stamp;
  }
}

TEST(DbConvTest, CopyTextCutsToTheField) {
  // Three characters plus the terminator, so "ABCDEFG" is cut to "ABC".
  char f[4];
  Db_Copy(f, "ABCDEFG");
  EXPECT_STREQ(f, "ABC");
  Db_Copy(f, nullptr);
  EXPECT_STREQ(f, "");
  Db_Copy(f, "AB");
  EXPECT_STREQ(f, "AB");
}

// Formats an ISO moment as the database's TO_CHAR would with a width of 8 or 14.
static std::string Fmt(const std::string& iso, int width) {
  // Keeps the digits of year, month, day, hour, minute and second: "2004-02-29 06:30:00" gives
  // "20040229063000", or "20040229" at width 8.
  std::string s = iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + iso.substr(11, 2) +
                  iso.substr(14, 2) + iso.substr(17, 2);
  return s.substr(0, width);
}

// Every moment of a few days around a leap day, one per 7 minutes and the day edges.
static std::vector<std::string> Moments() {
  std::vector<std::string> out;
  const char* days[] = {"2003-12-31", "2004-01-01", "2004-02-28", "2004-02-29", "2004-03-01", "2004-12-31"};
  for (const char* d : days)
    for (int s = 0; s < 86400; s += (s == 0 ? 1 : 419)) {
      char buf[20];
      snprintf(buf, sizeof buf, "%s %02d:%02d:%02d", d, s / 3600, s / 60 % 60, s % 60);
      out.push_back(buf);
    }
  // The stepping never reaches 23:59:59, so the last second of the days next to the leap day is
  // added here.
  out.push_back("2004-03-01 23:59:59");
  out.push_back("2004-02-29 23:59:59");
  return out;
}

// The range bounds must select exactly the moments whose formatted text compares as the text
// predicate does, for bounds of every shape: short, long, with blanks, invalid dates.
TEST(DbConvTest, CeilAndFloorSelectExactlyWhatTheTextComparisonSelects) {
  const char* bounds[] = {"20040301",       "20040229",       "20040230",       "2004022",
                          "20040301070509", "20040301      ", "20040301  0000", "2004030107",
                          "20041231235959", "20040228235959x", "",              "2",
                          " 0040301",       "20031231999999", "20041301",       "20040299",
                          "2004030124"};
  auto moments = Moments();
  for (const char* b : bounds) {
    for (int width : {8, 14}) {
      char lo[20], hi[20];
      // A false result means no bound exists, and then no moment may pass the text comparison
      // either.
      bool hasLo = Db_StampCeil(b, width, lo);
      bool hasHi = Db_StampFloor(b, width, hi);
      for (const std::string& m : moments) {
        std::string f = Fmt(m, width);
        // These are byte-wise string comparisons, so a short bound such as "2" compares as a
        // prefix, not as a moment.
        bool textGe = f >= std::string(b), textLe = f <= std::string(b);
        // lo and hi are ISO texts, compared as strings with the ISO moment m.
        EXPECT_EQ(hasLo && m >= std::string(lo), textGe) << "bound '" << b << "' width " << width << " at " << m;
        EXPECT_EQ(hasHi && m <= std::string(hi), textLe) << "bound '" << b << "' width " << width << " at " << m;
      }
    }
  }
}
