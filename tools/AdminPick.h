// quindrel-admin pick: names person-days worth explaining, for the demo's walk-through
// (scripts/pick-day.sh).
#ifndef QUINDREL_TOOLS_ADMINPICK_H
#define QUINDREL_TOOLS_ADMINPICK_H

// quindrel-admin pick DATABASE [--any]; argv[0] is the database. Prints "PERSON DAY" per line: up to 40
// person-days with steps side by side, an interruption and setup, the most step rows first; with --any
// the one person-day with the most step rows. Nothing when the plant has no step rows. Returns the exit
// code: 0, 1 (database), 2 (wrong usage).
int Admin_Pick(int argc, char** argv);
const char* Admin_PickHelp();

#endif  // QUINDREL_TOOLS_ADMINPICK_H
