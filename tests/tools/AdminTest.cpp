#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "runtime/Ini.h"
#include "tests/support/PgScratch.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestRun.h"

namespace admin_test {

TestResult Admin(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {QUINDREL_ADMIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return TestRun_Exec(argv, "/");
}

TEST(AdminTest, WrongUsageSaysWhyAndExitsTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"frobnicate"}, {"scramble"}, {"scramble", "a", "b"}, {"ini", "a", "b"}, {"init"},
      {"unscramble", "12ab5"},
  };
  for (const auto& c : cases) {
    TestResult r = Admin(c);
    EXPECT_EQ(r.exitCode, 2) << (c.empty() ? "" : c[0]);
    EXPECT_NE(r.out.find("quindrel-admin"), std::string::npos) << r.out;
  }
}

TEST(AdminTest, HelpForTheToolAndEachCommand) {
  for (const char* cmd : {"scramble", "unscramble", "ini", "init", "explain"}) {
    TestResult r = Admin({cmd, "--help"});
    EXPECT_EQ(r.exitCode, 0) << cmd;
    EXPECT_NE(r.out.find(std::string("usage: quindrel-admin ") + cmd), std::string::npos) << r.out;
  }
  TestResult r = Admin({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("init DATABASE"), std::string::npos);
}

TEST(AdminTest, ScrambledValuesComeBack) {
  for (const std::string& text : {std::string("scott"), std::string("a"), std::string("p@ss w/rd;x"),
                                  std::string("postgresql://10.0.0.1:5432/plant")}) {
    TestResult s = Admin({"scramble", text});
    ASSERT_EQ(s.exitCode, 0);
    std::string digits = s.out.substr(0, s.out.find('\n'));
    EXPECT_EQ(digits.size() % 20, 0u) << digits;  // whole blocks of four 5-digit values
    TestResult u = Admin({"unscramble", digits});
    EXPECT_EQ(u.exitCode, 0);
    EXPECT_EQ(u.out, text + "\n");
  }
}

TEST(AdminTest, IniWritesAFileTheBatchReads) {
  TestResult r = Admin({"ini", "scott", "tiger", "../../../../plant.db"});
  ASSERT_EQ(r.exitCode, 0);
  std::string path = TestDb_TempDir() + "/korvane.ini";
  std::ofstream(path, std::ios::binary) << r.out;
  char value[64];
  Ini_ReadValue("", "LOGIN", 0, path.c_str(), value, sizeof value);
  EXPECT_STREQ(value, "scott");
  Ini_ReadValue("", "PASS", 0, path.c_str(), value, sizeof value);
  EXPECT_STREQ(value, "tiger");
  Ini_ReadValue("", "NET8", 0, path.c_str(), value, sizeof value);
  EXPECT_STREQ(value, "../../../../plant.db");
  // A value the file cannot hold is refused, not cut.
  TestResult longer = Admin({"ini", "u", "p", std::string(41, 's')});
  EXPECT_EQ(longer.exitCode, 2);
  EXPECT_NE(longer.out.find("at most 40"), std::string::npos);
}

// The configuration file is readable by its owner alone, written by name or through a redirection,
// and the password may come from standard input instead of the command line (and the process list).
TEST(AdminTest, IniWritesTheFileForItsOwnerOnly) {
  std::string dir = TestDb_TempDir();
  std::string path = dir + "/korvane.ini";
  std::ofstream(path) << "old";
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  TestResult r = TestRun_Exec(
      {"/bin/bash", "-c", "printf 'p@ss w/rd\\n' | \"$0\" ini scott - ../../../../plant.db \"$1\"", QUINDREL_ADMIN, path},
      "/");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "Wrote " + path + ", mode 0600: only its owner can read it.\n");
  struct stat sb;
  ASSERT_EQ(stat(path.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
  char value[64];
  Ini_ReadValue("", "PASS", 0, path.c_str(), value, sizeof value);
  EXPECT_STREQ(value, "p@ss w/rd");

  std::string redirected = dir + "/redirected.ini";
  r = TestRun_Exec({"/bin/bash", "-c", "umask 022; \"$0\" ini scott tiger plant.db > \"$1\"", QUINDREL_ADMIN, redirected},
                   "/");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.err, "quindrel-admin ini: the file written is now mode 0600: only its owner can read it\n");
  ASSERT_EQ(stat(redirected.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
  Ini_ReadValue("", "LOGIN", 0, redirected.c_str(), value, sizeof value);
  EXPECT_STREQ(value, "scott");
}

// ini: names the database of the configuration file, so that no credentials stand on a command line;
// a database is shown without its password, also in an error.
TEST(AdminTest, CommandsTakeTheDatabaseFromTheConfigurationAndShowNoPassword) {
  TestDeploy d = TestRun_Deploy("u", "p", TestDb_Fresh("sqlite"));
  TestResult r = TestRun_Exec({QUINDREL_ADMIN, "summary", "ini:"}, d.workdir);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.compare(0, 9, "persons: "), 0) << r.out;
  r = TestRun_Exec({QUINDREL_ADMIN, "explain", "ini:", "00000001", "20040301"}, d.workdir);
  EXPECT_EQ(r.exitCode, 1);  // it connected, and found no such person in the empty plant
  EXPECT_NE(r.err.find("person 00000001"), std::string::npos) << r.err;
  r = TestRun_Exec({QUINDREL_ADMIN, "init", "ini:" + d.root + "/files/korvane.ini"}, d.workdir);
  EXPECT_EQ(r.out, "Tables ready in ../../../../plant.db (from " + d.root + "/files/korvane.ini) (sqlite).\n");
  r = TestRun_Exec({QUINDREL_ADMIN, "init", "ini:" + d.root + "/nothing.ini"}, d.workdir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "quindrel-admin init: no configuration file " + d.root + "/nothing.ini (status -12154)\n");
  // libpq echoes a part of the service it cannot parse: here the password.
  for (const char* cmd : {"init", "summary", "demo"}) {
    r = Admin({cmd, "postgresql://u:top%zzsecret@127.0.0.1:1/x"});
    EXPECT_EQ(r.exitCode, 1) << cmd;
    EXPECT_EQ(r.out.find("top%zzsecret"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("***"), std::string::npos) << r.out;
  }
  if (getenv("QUINDREL_TEST_PG")) {
    std::string service = TestDb_Fresh("postgresql") + " password=hushhush1";
    r = Admin({"init", service});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("hushhush1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("password=***"), std::string::npos) << r.out;
  }
}

// A database owner who is no superuser may not analyse the server's tables: the demo analyses its own.
TEST(AdminTest, DemoAnalysesOnlyTheProgramsTables) {
  const char* base = getenv("QUINDREL_TEST_PG");
  if (!base) GTEST_SKIP() << "postgresql is not configured";
  std::string error, role = "qowner" + std::to_string(getpid()), db = "qowned" + std::to_string(getpid());
  PGconn* c = PgScratch_Connect(base, &error);
  ASSERT_NE(c, nullptr) << error;
  PgScratch_Drop(c, db, &error);
  PgScratch_Exec(c, "drop role if exists " + role, &error);
  ASSERT_TRUE(PgScratch_Exec(c, "create role " + role + " login", &error)) << error;
  ASSERT_TRUE(PgScratch_Create(c, db, "template0", &error)) << error;
  ASSERT_TRUE(PgScratch_Exec(c, "alter database " + db + " owner to " + role, &error)) << error;
  TestResult r = Admin({"demo", PgScratch_Conninfo(base, db) + " user=" + role, "--persons", "2", "--days", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(PgScratch_Drop(c, db, &error)) << error;
  EXPECT_TRUE(PgScratch_Exec(c, "drop role " + role, &error)) << error;
  PQfinish(c);
}

// A plant whose result key was made before the other indexes of its table (as init made it once): init
// says how to make the key again, and once that is done, says nothing more.
TEST(AdminTest, InitSaysHowToRemakeAKeyMadeBeforeAnotherIndex) {
  const char* base = getenv("QUINDREL_TEST_PG");
  if (!base) GTEST_SKIP() << "postgresql is not configured";
  std::string error, db = "qkeyorder" + std::to_string(getpid());
  PGconn* c = PgScratch_Connect(base, &error);
  ASSERT_NE(c, nullptr) << error;
  PgScratch_Drop(c, db, &error);
  ASSERT_TRUE(PgScratch_Create(c, db, "template0", &error)) << error;
  std::string service = PgScratch_Conninfo(base, db);
  TestResult r = Admin({"init", service});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.err, "");
  PGconn* plant = PgScratch_Connect(service.c_str(), &error);
  ASSERT_NE(plant, nullptr) << error;
  ASSERT_TRUE(PgScratch_Exec(plant, "drop index kvs590nza_i3; create index kvs590nza_i3 on kvs590nza "
                                    "(nzasa, nzaapl, nzaapk, nzaapp, nzapnr, nzaedt)", &error)) << error;
  r = Admin({"init", service});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string said = "while no batch runs:\n";
  size_t at = r.err.find(said);
  ASSERT_NE(at, std::string::npos) << r.err;
  std::string remake = r.err.substr(at + said.size());
  EXPECT_EQ(remake,
            "CREATE UNIQUE INDEX CONCURRENTLY Kvs590Nza_key_new ON Kvs590Nza (NzaSa, NzaApl, NzaApk, NzaApp, "
            "NzaPnr, NzaDtm);\nBEGIN; DROP INDEX Kvs590Nza_key; ALTER INDEX Kvs590Nza_key_new RENAME TO "
            "Kvs590Nza_key; COMMIT;\n");
  // The statements as printed, one line at a time (a concurrent build runs outside a transaction).
  size_t nl = remake.find('\n');
  ASSERT_TRUE(PgScratch_Exec(plant, remake.substr(0, nl), &error)) << error;
  ASSERT_TRUE(PgScratch_Exec(plant, remake.substr(nl + 1), &error)) << error;
  r = Admin({"init", service});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.err, "");
  PQfinish(plant);
  EXPECT_TRUE(PgScratch_Drop(c, db, &error)) << error;
  PQfinish(c);
}

TEST(AdminTest, InitCreatesTheTablesAndTwiceChangesNothing) {
  std::string db = TestDb_TempDir() + "/new.db";
  for (int i = 0; i < 2; i++) {
    TestResult r = Admin({"init", db});
    EXPECT_EQ(r.exitCode, 0) << r.out;
  }
  TestResult bad = Admin({"init", "/nonexistent-folder/x.db"});
  EXPECT_EQ(bad.exitCode, 1);
  // SQLite would open these as a database of its own that keeps nothing.
  for (const char* name : {"", "sqlite:", ":memory:", "sqlite::memory:", "file::memory:", "file:", "sqlite:file:",
                           "sqlite:file::memory:", "sqlite:file:?cache=shared", "sqlite:file:x.db?mode=memory",
                           "sqlite:FILE:x.db?cache=shared&MODE=MEMORY", "sqlite:file:x.db?vfs=memdb",
                           "file://localhost"}) {
    for (const char* cmd : {"init", "demo", "summary"}) {
      TestResult r = Admin({cmd, name});
      EXPECT_EQ(r.exitCode, 1) << cmd << " '" << name << "'";
      EXPECT_NE(r.out.find("no database file named"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Tables ready"), std::string::npos) << r.out;
    }
  }
  if (getenv("QUINDREL_TEST_PG")) {
    std::string service = TestDb_Fresh("postgresql");
    ASSERT_FALSE(service.empty());
    for (int i = 0; i < 2; i++) {
      TestResult r = Admin({"init", service});
      EXPECT_EQ(r.exitCode, 0) << r.out;
      EXPECT_NE(r.out.find("postgresql"), std::string::npos);
    }
  }
}

// The journal mode of an SQLite file, read without changing it.
std::string JournalMode(const std::string& file) {
  sqlite3* db = nullptr;
  std::string mode;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return mode;
}

// explain and summary change nothing: a file in rollback-journal mode keeps its mode and every byte.
TEST(AdminTest, ExplainAndSummaryLeaveAnSqliteFileAsTheyFoundIt) {
  std::string db = TestDb_TempDir() + "/plant.db";
  ASSERT_EQ(Admin({"demo", db, "--persons", "3", "--days", "3", "--from", "20261102"}).exitCode, 0);
  // WAL is the one journal mode the file itself keeps; the tools' sessions used to switch it on.
  for (const char* mode : {"delete"}) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, (std::string("PRAGMA journal_mode=") + mode).c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    ASSERT_EQ(JournalMode(db), mode);
    const std::string before = TestRun_ReadFile(db);
    TestResult summary = Admin({"summary", db});
    EXPECT_EQ(summary.exitCode, 0) << summary.out;
    TestResult explain = Admin({"explain", db, "00000001", "20261103"});
    EXPECT_EQ(explain.exitCode, 0) << explain.out;
    EXPECT_EQ(JournalMode(db), mode);
    EXPECT_TRUE(TestRun_ReadFile(db) == before) << "the file's bytes changed";
  }
}

TEST(AdminTest, DemoRefusesDaysBeyondTheYear9999) {
  std::string db = TestDb_TempDir() + "/late.db";
  struct Case { const char* from; const char* days; int code; };
  const Case cases[] = {
      {"99991231", "3660", 2},
      {"99991231", "1", 2},
      {"99991121", "1", 0},  // the calendar runs to 31.12.9999, 40 days on
  };
  for (const Case& c : cases) {
    remove(db.c_str());
    TestResult r = Admin({"demo", db, "--persons", "1", "--days", c.days, "--from", c.from});
    EXPECT_EQ(r.exitCode, c.code) << c.from << " " << c.days << ": " << r.out;
    if (c.code) {
      EXPECT_NE(r.out.find("the latest first day"), std::string::npos) << r.out;
    }
  }
}

// A disk that fills, as a file size limit makes it: the demo stops at the first failed write. A CPU
// limit bounds the work left: walking the rest of 99,999,999 persons took far more than it allows.
TEST(AdminTest, DemoStopsAtTheFirstFailedWrite) {
  std::string db = TestDb_TempDir() + "/full.db";
  std::string script = "trap '' XFSZ; ulimit -f 2048; ulimit -t 30; exec \"$0\" demo \"$1\" --persons 99999999";
  TestResult r = TestRun_Exec({"/bin/bash", "-c", script, QUINDREL_ADMIN, db}, "/");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("quindrel-admin demo:"), std::string::npos) << r.out;
}

}  // namespace admin_test
