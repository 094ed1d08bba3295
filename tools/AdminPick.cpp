/*
 * Opens the database for reading only, reads its step days through Read_StepDays and prints person
 * and eight-digit day for the first qualifying ones in the order they come back: up to 40 with at
 * least two step rows and positive interruption and setup, or with --any just the first row
 * whatever its counts.
 */
#include "tools/AdminPick.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "read/StepDays.h"

const char* Admin_PickHelp() {
  return "Prints person-days worth explaining, \"PERSON DAY\" per line: up to 40 with at least two step rows,\n"
         "an interruption and setup, the one with the most step rows first (then by person and day). --any\n"
         "prints the one person-day with the most step rows instead. Nothing when there are no step rows.\n"
         "It never writes: the database is opened for reading only.";
}

int Admin_Pick(int argc, char** argv) {
  // --any is recognised only as the sole argument after the database, so any other extra or
  // misplaced argument is wrong usage.
  const bool any = argc == 2 && strcmp(argv[1], "--any") == 0;
  if (argc != 1 && !any) {
    fprintf(stderr, "quindrel-admin pick: wrong arguments\nusage: quindrel-admin pick DATABASE [--any]\n");
    return 2;
  }
  DbStatus st = kDbOk;
  std::string error;
  std::unique_ptr<DbBackend> be = Db_OpenServiceReadOnly(argv[0], &st, &error);
  if (!be) {
    fprintf(stderr, "quindrel-admin pick: %s (status %d)\n", error.c_str(), st);
    return 1;
  }
  std::vector<StepDay> days;
  if (Read_StepDays(be.get(), &days, &error)) {
    fprintf(stderr, "quindrel-admin pick: %s\n", error.c_str());
    return 1;
  }
  size_t shown = 0;
  for (const StepDay& d : days) {
    // The cap is checked before the filter, so 40 counts rows printed, not rows read, and --any
    // stops after one.
    if (shown == (any ? 1u : 40u)) break;
    if (!any && (d.stepRows < 2 || d.interruption <= 0 || d.setup <= 0)) continue;
    printf("%s %08d\n", d.pnr.c_str(), (int)d.day);
    shown++;
  }
  return 0;
}
