#include "driver/Progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

bool g_show = false;
const char* g_what = "persons";
long g_total = 0, g_units = 0, g_days = 0, g_daysAtStart = 0;
Clock::time_point g_start, g_last;

void Show(bool force) {
  if (!g_show) return;
  Clock::time_point now = Clock::now();
  if (!force && now - g_last < std::chrono::milliseconds(200)) return;
  g_last = now;
  double secs = std::chrono::duration<double>(now - g_start).count();
  long days = g_days - g_daysAtStart;
  char total[32] = "";
  if (g_total > 0) snprintf(total, sizeof total, " of %ld", g_total);
  fprintf(stderr, "\r%s %ld%s, person-days %ld, %.1f person-days/s   ", g_what, g_units, total, days,
          secs > 0 ? days / secs : 0.0);
  fflush(stderr);
}

}  // namespace

void Progress_Start(const char* what, long total) {
  // Nothing at all goes to a log file or a pipe, unless QUINDREL_PROGRESS asks for it: the companion
  // tool reads its workers' lines from a pipe and shows them as one.
  const char* env = getenv("QUINDREL_PROGRESS");
  g_show = isatty(2) != 0 || (env && *env && strcmp(env, "0") != 0);
  g_what = what;
  g_total = total;
  g_units = 0;
  g_daysAtStart = g_days;
  g_start = g_last = Clock::now();
  Show(true);
}

void Progress_Total(long total) {
  g_total = total;
  Show(false);
}

void Progress_Unit() {
  g_units++;
  Show(false);
}

void Progress_PersonDay() {
  g_days++;
  Show(false);
}

void Progress_End() {
  Show(true);
  if (g_show) fputc('\n', stderr);
  g_show = false;
}

long Progress_PersonDays() { return g_days; }
