// Conversions of texts and dates at the database boundary.
#include "db/DbConv.h"

#include <cstring>

#include "runtime/Civil.h"

void Db_CopyText(char* dst, const char* src, size_t n) {
  size_t len = 0;
  if (src) {
    while (len < n && src[len]) len++;
    memcpy(dst, src, len);
  }
  dst[len] = '\0';
}

static bool IsDigits(const char* s, int n) {
  for (int i = 0; i < n; i++)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

static int Num(const char* s, int n) {
  int v = 0;
  for (int i = 0; i < n; i++) v = v * 10 + (s[i] - '0');
  return v;
}

static int MonthDays(int month, int year) { return Civil_MonthDays(month, year); }

static bool ValidMoment(int y, int mo, int d, int h, int mi, int s) {
  return y >= 1 && mo >= 1 && mo <= 12 && d >= 1 && d <= MonthDays(mo, y) && h <= 23 && mi <= 59 &&
         s <= 59;
}

// Parses an ISO text into its six fields. Time-only texts take the day 2000-01-01, as SQLite does.
static bool ParseIso(const char* t, int f[6]) {
  if (!t) return false;
  size_t n = strlen(t);
  const char* time = nullptr;
  f[0] = 2000; f[1] = 1; f[2] = 1; f[3] = f[4] = f[5] = 0;
  if (n >= 10 && t[4] == '-' && t[7] == '-' && IsDigits(t, 4) && IsDigits(t + 5, 2) && IsDigits(t + 8, 2)) {
    f[0] = Num(t, 4); f[1] = Num(t + 5, 2); f[2] = Num(t + 8, 2);
    if (n > 10) {
      if (t[10] != ' ' && t[10] != 'T') return false;
      time = t + 11;
    }
  } else {
    time = t;
  }
  if (time) {
    size_t m = strlen(time);
    if (m < 5 || time[2] != ':' || !IsDigits(time, 2) || !IsDigits(time + 3, 2)) return false;
    f[3] = Num(time, 2); f[4] = Num(time + 3, 2);
    if (m > 5) {
      if (m < 8 || time[5] != ':' || !IsDigits(time + 6, 2)) return false;
      f[5] = Num(time + 6, 2);
      // Fractions of a second are dropped; the program works to the second.
      if (m > 8 && time[8] != '.') return false;
    }
  }
  return ValidMoment(f[0], f[1], f[2], f[3], f[4], f[5]);
}

// The conversions below run for every date column read or bound, so they write their digits by hand
// rather than through a formatted print, which cost more than the rest of a row's conversion.

// Writes v (0 <= v < 10^n, as ParseIso's fields are) as n digits and returns the place after them.
static char* Digits(char* out, int v, int n) {
  for (int i = n - 1; i >= 0; i--, v /= 10) out[i] = (char)('0' + v % 10);
  return out + n;
}

void Db_IsoToDate(const char* iso, char* out) {
  int f[6];
  if (!ParseIso(iso, f)) {
    out[0] = '\0';
    return;
  }
  *Digits(Digits(Digits(out, f[0], 4), f[1], 2), f[2], 2) = '\0';
}

void Db_IsoToTime(const char* iso, char* out) {
  int f[6];
  if (!ParseIso(iso, f)) {
    out[0] = '\0';
    return;
  }
  *Digits(Digits(Digits(out, f[3], 2), f[4], 2), f[5], 2) = '\0';
}

void Db_IsoToStamp(const char* iso, char* out) {
  int f[6];
  if (!ParseIso(iso, f)) {
    out[0] = '\0';
    return;
  }
  char* p = Digits(Digits(Digits(out, f[0], 4), f[1], 2), f[2], 2);
  *Digits(Digits(Digits(p, f[3], 2), f[4], 2), f[5], 2) = '\0';
}

// s14 holds 14 digits.
static void FormatIso(const char* s14, char* iso) {
  const char t[20] = {s14[0], s14[1], s14[2],  s14[3],  '-', s14[4],  s14[5],  '-', s14[6],  s14[7],
                      ' ',    s14[8], s14[9],  ':',     s14[10], s14[11], ':', s14[12], s14[13], '\0'};
  memcpy(iso, t, sizeof t);
}

DbStatus Db_StampToIso(const char* stamp, char* iso) {
  iso[0] = '\0';
  size_t n = stamp ? strlen(stamp) : 0;
  while (n > 0 && stamp[n - 1] == ' ') n--;  // "%8s%6s" of an empty time part leaves blanks
  if (n == 0) return 1;
  // A date alone is midnight; hours, minutes and seconds may follow in pairs.
  if (n > 14 || n < 8 || n % 2 != 0 || !IsDigits(stamp, (int)n)) return kDbBadStamp;
  char full[15] = "00000000000000";
  memcpy(full, stamp, n);
  if (!ValidMoment(Num(full, 4), Num(full + 4, 2), Num(full + 6, 2), Num(full + 8, 2), Num(full + 10, 2),
                   Num(full + 12, 2)))
    return kDbBadStamp;
  FormatIso(full, iso);
  return kDbOk;
}

// Can the digits s[0..len) be completed to a valid 14-digit stamp? Fields are checked in the order they
// appear, so the year and month are known whenever the day is checked.
static bool Feasible(const char* s, int len) {
  static const int kStart[6] = {0, 4, 6, 8, 10, 12};
  static const int kWidth[6] = {4, 2, 2, 2, 2, 2};
  int year = 0, month = 0;
  for (int f = 0; f < 6; f++) {
    int have = len - kStart[f];
    if (have <= 0) return true;
    if (have > kWidth[f]) have = kWidth[f];
    int lo = Num(s + kStart[f], have), hi = lo;
    for (int k = have; k < kWidth[f]; k++) { lo = lo * 10; hi = hi * 10 + 9; }
    int minv = 0, maxv = 0;
    switch (f) {
      case 0: minv = 1; maxv = 9999; break;
      case 1: minv = 1; maxv = 12; break;
      case 2: minv = 1; maxv = (have == kWidth[f] || month) ? MonthDays(month ? month : 1, year) : 31; break;
      case 3: maxv = 23; break;
      default: maxv = 59; break;
    }
    if (hi < minv || lo > maxv) return false;
    if (have < kWidth[f]) return true;
    if (f == 0) year = lo;
    if (f == 1) month = lo;
    if (f == 2 && lo > MonthDays(month, year)) return false;
  }
  return true;
}

// Completes a feasible prefix of length len to the smallest (low) or largest (!low) valid stamp.
static void Complete(char* s, int len, bool low) {
  for (int i = len; i < 14; i++) {
    for (int k = 0; k < 10; k++) {
      s[i] = (char)(low ? '0' + k : '9' - k);
      if (Feasible(s, i + 1)) break;
    }
  }
  s[14] = '\0';
}

// Finds the smallest (ceil) or largest (floor) valid 14-digit stamp v such that the first width
// characters of v compare >= bound (ceil) or <= bound (floor), byte by byte. Comparing v's first width
// characters is what a comparison of a formatted column of that width does.
static bool Bound(const char* bound, int width, bool ceil, char* iso) {
  char v[15];
  int blen = (int)strlen(bound);
  // A whole valid day or moment of the column's width, the common case: the same completion as below,
  // without its trials digit by digit (every key read binds such bounds).
  if (blen == width && (width == 8 || width == 14) && IsDigits(bound, width)) {
    memcpy(v, bound, width);
    if (width == 8) memcpy(v + 8, ceil ? "000000" : "235959", 6);
    if (ValidMoment(Num(v, 4), Num(v + 4, 2), Num(v + 6, 2), Num(v + 8, 2), Num(v + 10, 2), Num(v + 12, 2))) {
      FormatIso(v, iso);
      return true;
    }
  }
  // A prefix of v's formatted text equal to the whole bound: for ceil, the text is >= bound when it
  // is at least as long; for floor, only a text no longer than bound can be <= it.
  bool equalOk = ceil ? width >= blen : width <= blen;
  int m = blen < width ? blen : width;
  if (equalOk && IsDigits(bound, m) && Feasible(bound, m)) {
    memcpy(v, bound, m);
    // Characters after width do not take part in the comparison: widen to the extreme.
    Complete(v, m, ceil);
    FormatIso(v, iso);
    return true;
  }
  for (int k = m - 1; k >= 0; k--) {
    if (!IsDigits(bound, k) || !Feasible(bound, k)) continue;
    memcpy(v, bound, k);
    unsigned char c = (unsigned char)bound[k];
    for (int step = 0; step < 10; step++) {
      char d = (char)(ceil ? '0' + step : '9' - step);
      if (ceil ? (unsigned char)d <= c : (unsigned char)d >= c) continue;
      v[k] = d;
      if (Feasible(v, k + 1)) {
        Complete(v, k + 1, ceil);
        FormatIso(v, iso);
        return true;
      }
    }
  }
  iso[0] = '\0';
  return false;
}

bool Db_StampCeil(const char* bound, int width, char* iso) { return Bound(bound ? bound : "", width, true, iso); }

bool Db_StampFloor(const char* bound, int width, char* iso) { return Bound(bound ? bound : "", width, false, iso); }
