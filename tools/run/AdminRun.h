// quindrel-admin run: the batch over a person range, split into slices of about equal work, run by
// several worker processes at once and, with --slice, by several machines.
#ifndef QUINDREL_TOOLS_RUN_ADMINRUN_H
#define QUINDREL_TOOLS_RUN_ADMINRUN_H

// quindrel-admin run FIRST_DAY LAST_DAY FIRST_PERSON LAST_PERSON RECORDER [--jobs N] [--slice K/M]
// [--plan]: argv holds the command's arguments. Returns the exit code: the worst of the workers' (see
// Badness, RunProgress.cpp), 1 when the database could not be read for the split, 2 for wrong usage.
int Admin_Run(int argc, char** argv);

// The description printed by --help.
const char* Admin_RunHelp();

#endif  // QUINDREL_TOOLS_RUN_ADMINRUN_H
