// quindrel-admin run's workers: a batch process per slice, watched until all have ended, their progress
// shown as one line and their summaries combined.
#ifndef QUINDREL_TOOLS_RUN_RUNWORKERS_H
#define QUINDREL_TOOLS_RUN_RUNWORKERS_H

#include <vector>

#include "tools/run/RunSplit.h"

// The command's arguments and options, as parsed.
struct RunOptions {
  const char* arg[5];  // the batch's five arguments as given
  char firstPerson[9], lastPerson[9];  // cut to eight characters, as the batch cuts them
  int jobs = 1;
  int slice = 0, slices = 0;  // --slice K/M; 0 without
  bool plan = false;
};

// Runs a worker per slice, waits for all, prints the combined summary; returns the worst exit code.
int Run_Workers(const std::vector<RunSlice>& slices, const RunOptions& o);

#endif  // QUINDREL_TOOLS_RUN_RUNWORKERS_H
