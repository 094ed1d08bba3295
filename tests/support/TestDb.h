// Test support: fresh databases of either backend for the tests of every subsystem.
//
// SQLite databases are new files in a temporary folder. PostgreSQL tests need a server: the environment
// variable QUINDREL_TEST_PG holds a libpq connection string to a database in which this test program may
// create its own database; without it the PostgreSQL cases are skipped.
#ifndef QUINDREL_TESTS_SUPPORT_TESTDB_H
#define QUINDREL_TESTS_SUPPORT_TESTDB_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/DbConv.h"

// The backends to run table-driven suites against: "sqlite", and "postgresql" when configured.
std::vector<std::string> TestDb_Backends();

// A new temporary folder under $TMPDIR; it is removed, with all it holds, when the test program ends.
std::string TestDb_TempDir();

// The net service name of an empty database of that kind with the program's schema: a new SQLite file,
// or this test program's PostgreSQL database with every table emptied. Empty when the kind is not
// available (PostgreSQL unconfigured).
std::string TestDb_Fresh(const std::string& kind);

// Like TestDb_Fresh, but in the form a deployment's configuration takes (TestRun_Deploy): an SQLite
// file's absolute path, or a PostgreSQL URI without the user, who is returned in *login. False when the
// kind is not available.
bool TestDb_ShortService(const std::string& kind, std::string* login, std::string* service);

// Opens the session on TestDb_Fresh(kind). Returns false (the caller skips) when the kind is not
// available; fails the test when the connect fails.
bool TestDb_Open(const std::string& kind);

// Runs statement text on the session (tokens of the statement dialect allowed); fails the test on error.
void TestDb_Exec(const std::string& sql);

// Runs a query on the session and returns its rows, each column as text ("<NULL>" for NULL), joined
// with "|"; date columns come back as the backend stores them unless the query converts them.
std::vector<std::string> TestDb_Rows(const std::string& sql);

// Skips the current test unless the session can be opened on that kind.
#define TESTDB_OPEN_OR_SKIP(kind)                                              \
  do {                                                                         \
    if (!TestDb_Open(kind)) {                                                  \
      GTEST_SKIP() << (kind) << " is not configured";                          \
    }                                                                          \
  } while (0)

// gtest parameter names: "sqlite" / "postgresql".
struct TestDbName {
  std::string operator()(const ::testing::TestParamInfo<std::string>& info) const { return info.param; }
};

#endif  // QUINDREL_TESTS_SUPPORT_TESTDB_H
