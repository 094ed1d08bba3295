#include "driver/Progress.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = ProgressClock;

Clock::time_point (*g_now)() = nullptr;  // Progress_SetClock's; nullptr: the steady clock

Clock::time_point Now() { return g_now ? g_now() : Clock::now(); }

bool g_show = false;
const char* g_what = "persons";
long g_total = 0, g_units = 0, g_days = 0, g_daysAtStart = 0;
long g_unitDays = 0;  // calendar days of each unit; 0 until known
long g_dayOfUnit = 0;  // days of the current unit looked at
Clock::time_point g_start, g_last;

void Show(bool force, bool last) {
  if (!g_show) return;
  Clock::time_point now = Now();
  if (!force && now - g_last < std::chrono::milliseconds(200)) return;
  g_last = now;
  double secs = std::chrono::duration<double>(now - g_start).count();
  long days = g_days - g_daysAtStart;
  char total[32] = "", of[40] = "", left[48] = "";
  if (g_total > 0) snprintf(total, sizeof total, " of %ld", g_total);
  const long runDays = g_total * g_unitDays;
  // A marker run also computes a marked day's neighbour that shares a step with it: past the bound, none
  // is shown.
  if (runDays > 0 && days <= runDays) snprintf(of, sizeof of, " of at most %ld", runDays);
  // The time left goes by the person-days looked at, skipped ones included: the work still ahead is the
  // calendar days not yet reached, each taking on average what those reached took.
  long reached = g_units * g_unitDays + g_dayOfUnit;
  if (!last && runDays > 0 && reached > 0 && reached <= runDays) {
    char text[32];
    Progress_FormatLeft(secs * (double)(runDays - reached) / (double)reached, text, sizeof text);
    snprintf(left, sizeof left, ", about %s left", text);
  }
  fprintf(stderr, "\r%s %ld%s, person-days %ld%s, %.1f person-days/s%s   ", g_what, g_units, total, days, of,
          secs > 0 ? days / secs : 0.0, left);
  fflush(stderr);
}

}  // namespace

void Progress_FormatLeft(double seconds, char* out, size_t size) {
  long s = seconds > 0 ? (long)std::ceil(seconds) : 0;
  long m = (s + 59) / 60;  // whole minutes, rounded up
  if (s < 120)
    snprintf(out, size, "%ld s", s);
  else if (s < 7200)
    snprintf(out, size, "%ld min", m);
  else
    snprintf(out, size, "%ld h %ld min", m / 60, m % 60);
}

void Progress_Start(const char* what, long total) {
  // Nothing at all goes to a log file or a pipe, unless QUINDREL_PROGRESS asks for it: the companion
  // tool reads its workers' lines from a pipe and shows them as one.
  const char* env = getenv("QUINDREL_PROGRESS");
  g_show = isatty(2) != 0 || (env && *env && strcmp(env, "0") != 0);
  g_what = what;
  g_total = total;
  g_units = 0;
  g_unitDays = 0;
  g_dayOfUnit = 0;
  g_daysAtStart = g_days;
  g_start = g_last = Now();
  Show(true, false);
}

void Progress_Total(long total) {
  g_total = total;
  Show(false, false);
}

void Progress_UnitDays(long days) {
  g_unitDays = days;
  Show(false, false);
}

void Progress_Unit() {
  g_units++;
  g_dayOfUnit = 0;
  Show(false, false);
}

void Progress_Day() {
  if (g_dayOfUnit < g_unitDays) g_dayOfUnit++;  // nothing is counted before the days are known
  Show(false, false);
}

void Progress_PersonDay() {
  g_days++;
  Show(false, false);
}

void Progress_End() {
  Show(true, true);
  if (g_show) fputc('\n', stderr);
  g_show = false;
}

long Progress_PersonDays() { return g_days; }

void Progress_SetClock(ProgressClock::time_point (*now)()) { g_now = now; }
