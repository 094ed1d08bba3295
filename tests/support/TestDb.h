// Test support: fresh databases of either backend for the tests of every subsystem.
//
// SQLite databases are new files in a temporary folder. PostgreSQL tests need a server: the environment
// variable QUINDREL_TEST_PG holds a libpq connection string to a database from which this test program
// may create databases; without it the PostgreSQL cases are skipped. A test process claims one database
// of a pool, copies of a template with the program's schema, and every fresh database is that one with
// its tables emptied. A test that changes the schema does it through TestDb_Exec, which marks the
// database, so that the next fresh one is a new copy of the template.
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
// or this test process's database of the PostgreSQL pool with every table emptied. Empty when the kind
// is not available (PostgreSQL unconfigured).
std::string TestDb_Fresh(const std::string& kind);

// Like TestDb_Fresh, but in the form a deployment's configuration takes (TestRun_Deploy): an SQLite
// file's absolute path, or a PostgreSQL URI without the user, who is returned in *login. False when the
// kind is not available.
bool TestDb_ShortService(const std::string& kind, std::string* login, std::string* service);

// Opens the session on TestDb_Fresh(kind). Returns false (the caller skips) when the kind is not
// available; fails the test when the connect fails.
bool TestDb_Open(const std::string& kind);

// Runs statement text on the session (tokens of the statement dialect allowed); fails the test on error.
// A statement that begins with CREATE, ALTER, DROP or COMMENT marks a PostgreSQL database as changed.
void TestDb_Exec(const std::string& sql);

// Runs a query on the session and returns its rows, each column as text ("<NULL>" for NULL), joined
// with "|"; date columns come back as the backend stores them unless the query converts them.
std::vector<std::string> TestDb_Rows(const std::string& sql);

// Drops the PostgreSQL test pool of this schema: every database of it that no running process claims,
// and the template once none is left. False, with the reason in *report, when the server refused.
bool TestDb_DropPgPool(std::string* report);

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
