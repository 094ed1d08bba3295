// The date and stamp conversions, checked against the C library's own calendar arithmetic (timegm and
// gmtime_r, proleptic Gregorian, 64-bit seconds): civil days, month lengths, days of the year, days and
// seconds between dates, stamps to ISO texts and back, the bounds that turn text comparisons into ranges,
// and minute values to times of day. Every output buffer is exactly as large as its contract says.
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "db/DbConv.h"
#include "fuzz/support/FuzzSupport.h"
#include "runtime/Civil.h"
#include "runtime/Dat.h"

namespace {

struct Moment {
  int y, mo, d, h, mi, s;
};

// Seconds since 1970 of a moment by the C library; the moment is valid when gmtime_r gives it back.
bool Seconds(const Moment& m, int64_t* secs) {
  struct tm t = {};
  t.tm_year = m.y - 1900;
  t.tm_mon = m.mo - 1;
  t.tm_mday = m.d;
  t.tm_hour = m.h;
  t.tm_min = m.mi;
  t.tm_sec = m.s;
  time_t v = timegm(&t);
  struct tm back;
  if (!gmtime_r(&v, &back)) return false;
  *secs = v;
  return back.tm_year == m.y - 1900 && back.tm_mon == m.mo - 1 && back.tm_mday == m.d && back.tm_hour == m.h &&
         back.tm_min == m.mi && back.tm_sec == m.s;
}

Moment FromSeconds(int64_t secs) {
  time_t v = (time_t)secs;
  struct tm t;
  gmtime_r(&v, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::string Stamp(const Moment& m) {
  char b[32];
  snprintf(b, sizeof b, "%04d%02d%02d%02d%02d%02d", m.y, m.mo, m.d, m.h, m.mi, m.s);
  return b;
}

std::string Iso(const Moment& m) {
  char b[32];
  snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", m.y, m.mo, m.d, m.h, m.mi, m.s);
  return b;
}

std::string Str(int64_t v) { return std::to_string(v); }

// A moment of the years 1 to 9999 from the input, not always a valid one (day 31 of every month, hour 24).
Moment AnyMoment(FuzzIn& in) {
  Moment m;
  uint32_t y = in.U32();
  m.y = (int)(y & 0x80000000u ? 1970 + y % 100 : 1 + y % 9999);  // often near today, sometimes anywhere
  m.mo = 1 + in.Byte() % 12;
  m.d = 1 + in.Byte() % 31;
  m.h = in.Byte() % 25;
  m.mi = in.Byte() % 60;
  m.s = in.Byte() % 60;
  return m;
}

const int64_t kFirst = -62135596800;  // 0001-01-01 00:00:00
const int64_t kLast = 253402300799;   // 9999-12-31 23:59:59

void CheckCalendar(FuzzIn& in) {
  Moment a = AnyMoment(in), b = AnyMoment(in);
  a.h = a.h % 24;
  b.h = b.h % 24;
  int64_t sa, sb;
  // Month lengths: the C library's day 0 of the next month is the last day of this one.
  Moment last = {a.y, a.mo + 1, 0, 0, 0, 0};
  struct tm t = {};
  t.tm_year = last.y - 1900;
  t.tm_mon = last.mo - 1;
  t.tm_mday = 0;
  time_t v = timegm(&t);
  if (Dat_MonthDays(a.mo, a.y) != FromSeconds(v).d)
    Fuzz_Fail("Dat_MonthDays", Str(a.mo) + "/" + Str(a.y) + ": " + Str(Dat_MonthDays(a.mo, a.y)));

  const bool va = Seconds(a, &sa), vb = Seconds(b, &sb);
  if (va) {
    int64_t days = (sa - a.h * 3600 - a.mi * 60 - a.s) / 86400;
    if (Civil_DaysFromDate(a.y, a.mo, a.d) != days) Fuzz_Fail("Civil_DaysFromDate", Iso(a));
    int64_t y, mo, d;
    Civil_DateFromDays(days, &y, &mo, &d);
    if (y != a.y || mo != a.mo || d != a.d) Fuzz_Fail("Civil_DateFromDays", Iso(a));
    struct tm g;
    time_t tv = (time_t)sa;
    gmtime_r(&tv, &g);
    if (Dat_DayOfYear(a.d, a.mo, a.y) != g.tm_yday + 1) Fuzz_Fail("Dat_DayOfYear", Iso(a));
    if (a.y >= 1970 && Dat_DateToSeconds(a.d, a.mo, a.y) != days * 86400) Fuzz_Fail("Dat_DateToSeconds", Iso(a));
    // Two-digit years are 19yy from 70 on, else 20yy.
    int yy = a.y % 100;
    Moment full = {yy >= 70 ? 1900 + yy : 2000 + yy, a.mo, a.d, 0, 0, 0};
    int64_t fs;
    if (Seconds(full, &fs) && Dat_DateToSeconds(a.d, a.mo, yy) != fs)
      Fuzz_Fail("Dat_DateToSeconds of a two-digit year", Iso(a));
  }
  if (va && vb) {
    int64_t da = Civil_DaysFromDate(a.y, a.mo, a.d), db = Civil_DaysFromDate(b.y, b.mo, b.d);
    int64_t between = da > db ? da - db : db - da;
    if (Dat_DaysBetween(a.d, a.mo, a.y, b.d, b.mo, b.y) != between)
      Fuzz_Fail("Dat_DaysBetween", Iso(a) + " " + Iso(b));
    if (a.y >= 1970 && b.y >= 1970) {
      int64_t diff = sa - sb;
      int64_t want = diff > INT32_MAX ? INT32_MAX : diff < INT32_MIN ? INT32_MIN : diff;
      int32_t got = Dat_SecondsBetween(Stamp(a).c_str(), Stamp(b).c_str());
      if (got != want) Fuzz_Fail("Dat_SecondsBetween", Stamp(a) + " - " + Stamp(b) + " = " + Str(got));
    }
  }
}

void CheckStamps(FuzzIn& in) {
  // A text of the input, or a moment's stamp cut to an even length from 8 to 14.
  std::string stamp;
  Moment m = AnyMoment(in);
  uint8_t how = in.Byte();
  if (how & 1) {
    stamp = in.Text(16);
  } else {
    stamp = Stamp(m).substr(0, 8 + 2 * ((how >> 1) % 4));
  }
  std::vector<char> iso(20);
  DbStatus st = Db_StampToIso(stamp.c_str(), iso.data());
  // What the C library says: an even number of 8 to 14 digits (trailing blanks dropped) naming a moment.
  std::string t = stamp;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  bool digits = t.size() >= 8 && t.size() <= 14 && t.size() % 2 == 0 &&
                t.find_first_not_of("0123456789") == std::string::npos;
  std::string full = digits ? t + std::string(14 - t.size(), '0') : "";
  Moment f = {0, 0, 0, 0, 0, 0};
  if (digits) sscanf(full.c_str(), "%4d%2d%2d%2d%2d%2d", &f.y, &f.mo, &f.d, &f.h, &f.mi, &f.s);
  int64_t secs;
  bool valid = digits && f.y >= 1 && Seconds(f, &secs);
  DbStatus want = t.empty() ? 1 : valid ? kDbOk : kDbBadStamp;
  if (st != want) Fuzz_Fail("Db_StampToIso status", Fuzz_Show(stamp) + ": " + Str(st) + ", not " + Str(want));
  if (st == kDbOk) {
    if (iso.data() != Iso(f)) Fuzz_Fail("Db_StampToIso text", Fuzz_Show(stamp) + ": " + iso.data());
    std::vector<char> back(15), date(9), time(7);
    Db_IsoToStamp(iso.data(), back.data());
    Db_IsoToDate(iso.data(), date.data());
    Db_IsoToTime(iso.data(), time.data());
    if (full != back.data() || full.substr(0, 8) != date.data() || full.substr(8) != time.data())
      Fuzz_Fail("ISO round trip", full + " -> " + iso.data() + " -> " + back.data());
  }

  // Any text as a stored value: an exact buffer, and a stamp only of a valid moment.
  std::string any = in.Text(40);
  std::vector<char> s15(15), d9(9), t7(7);
  Db_IsoToStamp(any.c_str(), s15.data());
  Db_IsoToDate(any.c_str(), d9.data());
  Db_IsoToTime(any.c_str(), t7.data());
  std::string got = s15.data();
  if (!got.empty()) {
    std::vector<char> again(20);
    if (got.size() != 14 || Db_StampToIso(got.c_str(), again.data()) != kDbOk)
      Fuzz_Fail("Db_IsoToStamp made no valid stamp", Fuzz_Show(any) + " -> " + got);
    if (got.substr(0, 8) != d9.data() || got.substr(8) != t7.data())
      Fuzz_Fail("Db_IsoToDate/Time differ from Db_IsoToStamp", Fuzz_Show(any));
  } else if (d9[0] || t7[0]) {
    Fuzz_Fail("Db_IsoToDate/Time read what Db_IsoToStamp did not", Fuzz_Show(any));
  }
}

// The bounds: the smallest moment whose stamp's first width characters compare >= bound (ceil), the
// largest whose compare <= bound (floor), byte by byte; checked by stepping one second aside.
void CheckBounds(FuzzIn& in) {
  const int width = 1 + in.Byte() % 14;
  const bool ceil = in.Byte() & 1;
  std::string bound = in.Byte() & 1 ? in.Text(16) : Stamp(AnyMoment(in)).substr(0, in.Byte() % 15);
  std::vector<char> iso(20);
  bool found = ceil ? Db_StampCeil(bound.c_str(), width, iso.data()) : Db_StampFloor(bound.c_str(), width, iso.data());
  auto holds = [&](int64_t secs) {
    int c = Stamp(FromSeconds(secs)).substr(0, width).compare(bound);
    return ceil ? c >= 0 : c <= 0;
  };
  std::string what = std::string(ceil ? "ceil " : "floor ") + Str(width) + " " + Fuzz_Show(bound);
  if (!found) {
    if (holds(ceil ? kLast : kFirst)) Fuzz_Fail("a bound exists but none was found", what);
    return;
  }
  std::vector<char> st(15);
  Db_IsoToStamp(iso.data(), st.data());
  Moment m = {0, 0, 0, 0, 0, 0};
  int64_t secs;
  if (sscanf(st.data(), "%4d%2d%2d%2d%2d%2d", &m.y, &m.mo, &m.d, &m.h, &m.mi, &m.s) != 6 || !Seconds(m, &secs))
    Fuzz_Fail("the bound is no moment", what + ": " + iso.data());
  if (!holds(secs)) Fuzz_Fail("the bound does not hold", what + ": " + iso.data());
  int64_t beyond = ceil ? secs - 1 : secs + 1;
  if (beyond >= kFirst && beyond <= kLast && holds(beyond)) Fuzz_Fail("the bound is not the extreme", what + ": " + iso.data());
}

void CheckTimes(FuzzIn& in) {
  int32_t minutes = (int32_t)in.U32();
  if (in.Byte() & 1) minutes = minutes % 1442 - 1;  // mostly inside and around 0..1440
  std::vector<char> out(7);
  Dat_MinToHms(minutes, out.data());
  char want[8];
  if (minutes >= 1440) snprintf(want, sizeof want, "235959");
  else if (minutes <= 0) snprintf(want, sizeof want, "000000");
  else snprintf(want, sizeof want, "%02d%02d00", minutes / 60, minutes % 60);
  if (strcmp(out.data(), want) != 0) Fuzz_Fail("Dat_MinToHms", Str(minutes) + ": " + out.data());

  std::string any = in.Text(20);
  std::vector<char> date(11), time(9);
  Dat_SplitStamp(any.c_str(), date.data(), time.data());
  Dat_HmsToSeconds(any.c_str());
  if (any.size() >= 14 && any.find_first_not_of("0123456789") == std::string::npos) {
    std::string s = any.substr(0, 14);
    std::string d = s.substr(6, 2) + "." + s.substr(4, 2) + "." + s.substr(0, 4);
    std::string h = s.substr(8, 2) + ":" + s.substr(10, 2) + ":" + s.substr(12, 2);
    if (d != date.data() || h != time.data()) Fuzz_Fail("Dat_SplitStamp", s);
    int32_t secs = Dat_HmsToSeconds(h.c_str());
    if (secs != std::stoi(s.substr(8, 2)) * 3600 + std::stoi(s.substr(10, 2)) * 60 + std::stoi(s.substr(12, 2)))
      Fuzz_Fail("Dat_HmsToSeconds", h);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzIn in{data, size};
  CheckCalendar(in);
  CheckStamps(in);
  CheckBounds(in);
  CheckTimes(in);
  return 0;
}
