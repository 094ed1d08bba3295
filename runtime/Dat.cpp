// Date and time helpers.
#include "runtime/Dat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "runtime/Civil.h"

namespace {

// The numeric value of the n characters at s, read as atoi reads them (the leading decimal text).
int32_t PartValue(const char* s, int n) {
  char part[8];
  memcpy(part, s, static_cast<size_t>(n));
  part[n] = '\0';
  return static_cast<int32_t>(atoi(part));
}

// Copies text into `width` characters, filling a short one up with "0", so that the fixed character
// positions below are always inside the text.
void Fix(const char* text, size_t width, char* fixed) {
  size_t n = strnlen(text, width);
  memcpy(fixed, text, n);
  memset(fixed + n, '0', width - n);
  fixed[width] = '\0';
}

int32_t ClampInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int64_t DayOfYear64(int32_t day, int32_t month, int32_t year) {
  int64_t n = day;
  int64_t before = static_cast<int64_t>(month) - 1;
  for (int32_t m = 1; m <= before && m <= 12; ++m) n += Dat_MonthDays(m, year);
  if (before > 12) n += 31 * (before - 12);  // month numbers beyond 12 have 31 days each
  return n;
}

int64_t DayNumber(int32_t day, int32_t month, int32_t year) {
  return DayOfYear64(day, month, year) + 365 * static_cast<int64_t>(year) + Civil_LeapDaysBefore(year);
}

}  // namespace

void Dat_RunStamp(char* out) {
  time_t now = time(nullptr);
  struct tm lt;
  memset(&lt, 0, sizeof lt);
  localtime_r(&now, &lt);
  if (strftime(out, 15, "20%y%m%d%H%M%S", &lt) == 0) out[0] = '\0';
}

void Dat_MinToHms(int32_t minutes, char* out) {
  // Minute values outside 0..1440 have no meaning in the design; they are clamped into it.
  if (minutes < 0) minutes = 0;
  if (minutes > 1440) minutes = 1440;
  if (minutes == 1440) {
    memcpy(out, "235959", 7);
    return;
  }
  out[0] = static_cast<char>('0' + minutes / 600);
  out[1] = static_cast<char>('0' + minutes / 60 % 10);
  out[2] = static_cast<char>('0' + minutes % 60 / 10);
  out[3] = static_cast<char>('0' + minutes % 10);
  memcpy(out + 4, "00", 3);
}

int32_t Dat_MinToSec(int32_t minutes) {
  if (minutes < 0) return 0;
  if (minutes >= 1440) return 86399;
  return minutes * 60;
}

int64_t Dat_DaysLater(int64_t moment, int32_t n) { return moment + n * kDatDaySec; }

int64_t Dat_DaySec(const char* date) {
  char d[9];
  Fix(date, 8, d);
  return Civil_DaysFromDate(PartValue(d, 4), PartValue(d + 4, 2), PartValue(d + 6, 2)) * kDatDaySec;
}

// Writes n digits of v, most significant first.
static char* Digits(char* out, int64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return out + n;
}

int64_t Dat_StampSec(const char* stamp) {
  char s[15];
  Fix(stamp, 14, s);
  return Dat_DaySec(s) + PartValue(s + 8, 2) * 3600 + PartValue(s + 10, 2) * 60 + PartValue(s + 12, 2);
}

void Dat_SecToStamp(int64_t sec, char* out) {
  int64_t days = sec / kDatDaySec, s = sec % kDatDaySec;
  if (s < 0) {
    s += kDatDaySec;
    days--;
  }
  int64_t y, m, d;
  Civil_DateFromDays(days, &y, &m, &d);
  if (y < 0) y = 0;
  if (y > 9999) y = 9999;
  char* p = Digits(out, y, 4);
  p = Digits(p, m, 2);
  p = Digits(p, d, 2);
  p = Digits(p, s / 3600, 2);
  p = Digits(p, s / 60 % 60, 2);
  p = Digits(p, s % 60, 2);
  *p = '\0';
}

void Dat_SecToDate(int64_t sec, char* out) {
  char s[15];
  Dat_SecToStamp(sec, s);
  memcpy(out, s, 8);
  out[8] = '\0';
}

void Dat_SplitStamp(const char* stamp, char* date, char* time) {
  char s[15];
  Fix(stamp, 14, s);
  // Copied by hand: this runs for every interval the state machine accounts, and a formatted print cost
  // more than the rest of the accounting. s has its 14 characters, none of them the end of the text.
  const char d[11] = {s[6], s[7], '.', s[4], s[5], '.', s[0], s[1], s[2], s[3], '\0'};
  const char t[9] = {s[8], s[9], ':', s[10], s[11], ':', s[12], s[13], '\0'};
  memcpy(date, d, sizeof d);
  memcpy(time, t, sizeof t);
}

void Dat_JoinStamp(const char* date, const char* time, char* out) {
  size_t nd = strnlen(date, 8), nt = strnlen(time, 6);
  memset(out, ' ', 14);
  memcpy(out + 8 - nd, date, nd);
  memcpy(out + 14 - nt, time, nt);
  out[14] = '\0';
}

int32_t Dat_HmsToSeconds(const char* hms) {
  char s[9];
  Fix(hms, 8, s);
  return PartValue(s, 2) * 3600 + PartValue(s + 3, 2) * 60 + PartValue(s + 6, 2);
}

int32_t Dat_SecondsBetween(const char* a, const char* b) {
  const char* stamps[2] = {a, b};
  int64_t value[2];
  for (int i = 0; i < 2; ++i) {
    char date[11];
    char time[9];
    Dat_SplitStamp(stamps[i], date, time);
    int32_t day = PartValue(date, 2);
    int32_t month = PartValue(date + 3, 2);
    int32_t year = PartValue(date + 6, 4);
    value[i] = Dat_DateToSeconds(day, month, year) + Dat_HmsToSeconds(time);
  }
  return ClampInt32(value[0] - value[1]);
}

int64_t Dat_DateToSeconds(int32_t day, int32_t month, int32_t year) {
  if (year < 100) year += year >= 70 ? 1900 : 2000;
  return kDatDaySec * static_cast<int64_t>(Dat_DaysBetween(1, 1, 1970, day, month, year));
}

int32_t Dat_DaysBetween(int32_t day1, int32_t month1, int32_t year1, int32_t day2, int32_t month2,
                        int32_t year2) {
  int64_t d = DayNumber(day1, month1, year1) - DayNumber(day2, month2, year2);
  return ClampInt32(d < 0 ? -d : d);
}

int32_t Dat_DayOfYear(int32_t day, int32_t month, int32_t year) {
  return ClampInt32(DayOfYear64(day, month, year));
}

int32_t Dat_MonthDays(int32_t month, int32_t year) { return Civil_MonthDays(month, year); }
