// quindrel-admin run's view of its workers: each one's state as read from its standard error, the one
// progress line for all of them, and the summary at the end.
#ifndef QUINDREL_TOOLS_RUN_RUNPROGRESS_H
#define QUINDREL_TOOLS_RUN_RUNPROGRESS_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/run/RunSplit.h"

struct RunWorker {
  RunSlice slice;
  int number = 0;     // 1..jobs
  pid_t pid = -1;
  int fd = -1;        // its standard error
  std::string pending;
  bool ended = false;
  int code = 0;       // exit code; 128 + the signal that ended it
  int signal = 0;     // the signal that ended it; 0 when it exited
  long units = 0, total = -1, days = 0;  // its progress line
  long runDays = -1;                     // the person-days of its range ("of at most"); -1 until shown
  double left = -1;                      // seconds left by its own reckoning; -1 until shown
  long computed = -1, failed = 0;        // its summary; -1 until it gave one
  std::string said;                      // the first other line it wrote: why it failed, when it did
};

using RunClock = std::chrono::steady_clock;

// Shows the progress line of all workers on standard error, ending it when final. Cannot fail.
void Run_ShowProgress(const std::vector<RunWorker>& ws, RunClock::time_point start, bool final);

// Prints each worker's summary and the run's total, the run taking secs seconds; returns the worst exit
// code of the workers.
int Run_Summary(const std::vector<RunWorker>& ws, double secs);

#endif  // QUINDREL_TOOLS_RUN_RUNPROGRESS_H
