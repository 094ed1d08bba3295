// quindrel-admin run: the workers' progress as one line, and their summaries combined.
#include "tools/run/RunProgress.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "driver/Progress.h"

namespace {

// How bad a worker's exit code is: a worker that did not end on its own (a signal, or a program that
// could not be started) is worst, one that computed nothing (1, no connect) worse than one that stopped
// with days left (4, its connection given up), that worse than one whose writes failed (3; both with
// QUINDREL_STRICT_EXIT), and 0 is good. The run ends with the code of the worst worker.
int Badness(int code) {
  switch (code) {
    case 0: return 0;
    case 3: return 1;
    case 4: return 2;
    case 1: return 3;
    default: return 4;
  }
}

}  // namespace

void Run_ShowProgress(const std::vector<RunWorker>& ws, RunClock::time_point start, bool final) {
  long units = 0, total = 0, days = 0, runDays = 0;
  int running = 0;
  bool totals = true, allDays = true;
  double left = 0;  // the run ends with its slowest worker
  for (const RunWorker& w : ws) {
    units += w.units;
    days += w.days;
    if (w.total < 0) totals = false;
    total += w.total;
    if (w.runDays < 0 && !w.ended) allDays = false;
    if (w.runDays > 0) runDays += w.runDays;
    if (!w.ended) {
      running++;
      if (w.left < 0) left = -1;
      if (left >= 0 && w.left > left) left = w.left;
    }
  }
  double secs = std::chrono::duration<double>(RunClock::now() - start).count();
  char of[32] = "", ofDays[40] = "", leftText[48] = "";
  if (totals) snprintf(of, sizeof of, " of %ld", total);
  if (allDays && runDays > 0) snprintf(ofDays, sizeof ofDays, " of at most %ld", runDays);
  if (!final && running > 0 && left >= 0) {
    char text[32];
    Progress_FormatLeft(left, text, sizeof text);
    snprintf(leftText, sizeof leftText, ", about %s left", text);
  }
  fprintf(stderr, "\rpersons %ld%s, person-days %ld%s, %.1f person-days/s%s, workers running %d of %zu   ", units,
          of, days, ofDays, secs > 0 ? days / secs : 0.0, leftText, running, ws.size());
  if (final) fputc('\n', stderr);
  fflush(stderr);
}

int Run_Summary(const std::vector<RunWorker>& ws, double secs) {
  const int jobs = (int)ws.size();
  long computed = 0, failed = 0;
  int worst = 0;
  for (const RunWorker& w : ws) {
    printf("worker %d/%d, persons %s to %s: ", w.number, jobs, w.slice.first.c_str(), w.slice.last.c_str());
    if (w.computed >= 0)
      printf("%ld person-days computed, %ld writes failed", w.computed, w.failed);
    else
      printf("no summary");
    printf(", exit code %d", w.code);
    // Why a worker failed, as it said on its standard error, or the signal that ended it.
    if (w.signal) printf(" (signal %d: %s)", w.signal, strsignal(w.signal));
    if (w.code != 0 && !w.said.empty())
      printf("; it said: %s", w.said.c_str());
    printf("\n");
    if (w.computed > 0) computed += w.computed;
    failed += w.failed;
    if (Badness(w.code) > Badness(worst)) worst = w.code;
  }
  printf("run: %ld person-days computed, %ld writes failed, %.2f s, %.1f person-days/s, %d worker%s, exit code %d\n",
         computed, failed, secs, secs > 0 ? computed / secs : 0.0, jobs, jobs == 1 ? "" : "s", worst);
  fflush(stdout);
  return worst;
}
