// quindrel-admin demo: a deterministic demo plant.
#ifndef QUINDREL_TOOLS_DEMO_ADMINDEMO_H
#define QUINDREL_TOOLS_DEMO_ADMINDEMO_H

// quindrel-admin demo DATABASE [--persons N] [--days D] [--from yyyymmdd] [--seed S]: argv[0] is the
// database. Returns the exit code: 0, 1 (the database failed or is not empty), 2 (wrong usage).
int Admin_Demo(int argc, char** argv);

// The description printed by --help.
const char* Admin_DemoHelp();

#endif  // QUINDREL_TOOLS_DEMO_ADMINDEMO_H
