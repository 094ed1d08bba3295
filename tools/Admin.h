// The companion tool's commands that live in their own files, and what they share.
#ifndef QUINDREL_TOOLS_ADMIN_H
#define QUINDREL_TOOLS_ADMIN_H

#include <memory>

#include "db/DbBackend.h"

// Opens DATABASE (an SQLite file, or a PostgreSQL URI or keyword/value string) for command cmd. With
// create, a missing SQLite file is created and every missing table and index is created on either
// backend. An empty SQLite name and ":memory:" are refused: SQLite would open a database that keeps
// nothing. On failure it says why on standard error and returns nullptr.
std::unique_ptr<DbBackend> Admin_Open(const char* cmd, const char* db, bool create);

// quindrel-admin demo DATABASE [--persons N] [--days D] [--from yyyymmdd] [--seed S]: argv[0] is the
// database. Returns the exit code: 0, 1 (the database failed or is not empty), 2 (wrong usage).
int Admin_Demo(int argc, char** argv);

// The description printed by --help.
const char* Admin_DemoHelp();

#endif  // QUINDREL_TOOLS_ADMIN_H
