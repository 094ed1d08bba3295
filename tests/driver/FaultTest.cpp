// The real batch meets a database that is locked or whose connection is cut while it runs: it reports
// the statuses in the message log, goes on, and loses nothing it committed.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "db/DbDb.h"
#include "tests/support/PgScratch.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestPlant.h"
#include "tests/support/TestRun.h"

namespace fault_test {

const char kFrom[] = "20261102";
const char kTo[] = "20261107";

bool MakePlant(const std::string& kind, TestPlant* p) { return TestPlant_Demo(kind, 12, 6, kFrom, 7, p); }

std::vector<std::string> Args() { return TestPlant_Args(kFrom, kTo, "00000001", "99999999", "FAULT"); }

// Step and day rows without the clock column, and the protocol rows, each row once: a person who takes
// no part gets the same protocol row from every run that covers it.
std::vector<std::string> Results(const TestPlant& p) {
  TestPlant_Open(p);
  std::vector<std::string> out = TestDb_Rows(
      "select NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt, NzaNzr, NzaBzr, NzaUzr, NzaPzr, NzaRbz, "
      "NzaNza, NzaBzA, NzaUza, NzaPza, NzaAbz, NzaNzu, NzaBzu, NzaPzu, NzaSol, NzaIst, NzaPau from Kvs590Nza "
      "where NzaSa in (6, 7) order by NzaSa, NzaPnr, NzaDtm, NzaApl, NzaApk, NzaApp");
  for (const std::string& r : TestDb_Rows("select ErrFnr, ErrEdt, ErrPnr from Kvs554Err order by 2, 3, 1"))
    out.push_back(r);
  Db_Close();
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The error codes of the log's records.
std::vector<std::string> Codes(const TestPlant& p) {
  std::vector<std::string> codes;
  for (const auto& rec : TestRun_LogRecords(p.deploy.workdir + "/Msg/Quindrel.Txt"))
    for (const std::string& line : rec)
      if (line.compare(0, 13, "ErrorCode__: ") == 0) codes.push_back(line.substr(13));
  return codes;
}

// The rows only one side has, a few of each; empty when equal.
std::string Difference(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::string out;
  int n = 0;
  for (const std::string& r : want)
    if (std::find(got.begin(), got.end(), r) == got.end() && n++ < 6) out += "\n  missing:    " + r;
  n = 0;
  for (const std::string& r : got)
    if (std::find(want.begin(), want.end(), r) == want.end() && n++ < 6) out += "\n  unexpected: " + r;
  if (out.empty() && want.size() != got.size()) out = "\n  the same rows, counted differently";
  return out;
}

int Count(const std::vector<std::string>& v, const std::string& x) {
  int n = 0;
  for (const std::string& s : v) n += s == x;
  return n;
}

// Waits, without a time limit of its own, until the log holds a record with that error code; false when
// the batch ended first.
bool AwaitCode(const TestPlant& p, int pid, const std::string& code) {
  for (;;) {
    if (Count(Codes(p), code) > 0) return true;
    siginfo_t info = {};
    // Looks without reaping, so that the caller's wait still gets the exit code.
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return Count(Codes(p), code) > 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Waits, without a time limit of its own, until the process sleeps in a system call (SQLite's wait for a
// lock sleeps between its tries): the kernel's own word that it is waiting, not a guess from a clock.
// False when the process ended first.
bool AwaitSleeping(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  for (;;) {
    FILE* f = fopen(path.c_str(), "r");
    long nr = -1;
    if (f) {
      if (fscanf(f, "%ld", &nr) != 1) nr = -1;
      fclose(f);
    }
    if (nr == 35 || nr == 230) return true;  // nanosleep, clock_nanosleep (x86-64)
    siginfo_t info = {};
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(FaultTest, ALockHeldForAWhileIsWaitedFor) {
  TestPlant ref, p;
  ASSERT_TRUE(MakePlant("sqlite", &ref));
  ASSERT_EQ(TestRun_Exec(Args(), ref.deploy.workdir).exitCode, 0);
  const std::vector<std::string> reference = Results(ref);
  ASSERT_TRUE(MakePlant("sqlite", &p));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.service.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  int pid = TestRun_Start(Args(), p.deploy.workdir);
  // Once the batch has connected (its start record), it meets the lock at its first write and sleeps
  // between its tries; the lock is given back only then, however slow the machine.
  AwaitCode(p, pid, "-999");
  EXPECT_TRUE(AwaitSleeping(pid)) << "the batch ended without waiting for the lock";
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(TestRun_Wait(pid), 0);
  EXPECT_EQ(Count(Codes(p), "-54"), 0);
  EXPECT_EQ(Difference(reference, Results(p)), "");
}

TEST(FaultTest, ALockHeldLongerThanTheWaitIsReportedAndTheRunGoesOn) {
  TestPlant p;
  ASSERT_TRUE(MakePlant("sqlite", &p));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.service.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  int pid = TestRun_Start(Args(), p.deploy.workdir, {"QUINDREL_SQLITE_BUSY_MS=100"});
  // The lock is held until the batch has reported a write that gave up on it, however slow the machine.
  EXPECT_TRUE(AwaitCode(p, pid, "-54"));
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(TestRun_Wait(pid), 0);
  // Nothing committed is lost: a rerun completes the person-days the lock cost, and ends as one run.
  ASSERT_EQ(TestRun_Exec(Args(), p.deploy.workdir).exitCode, 0);
  TestPlant ref;
  ASSERT_TRUE(MakePlant("sqlite", &ref));
  ASSERT_EQ(TestRun_Exec(Args(), ref.deploy.workdir).exitCode, 0);
  EXPECT_EQ(Difference(Results(ref), Results(p)), "");
}

// The run's last record: "Ende Personentage:N Schreibfehler:M" with ErrorCode M.
struct Summary {
  std::string message, code;
};

Summary LastRecord(const TestPlant& p) {
  auto recs = TestRun_LogRecords(p.deploy.workdir + "/Msg/Quindrel.Txt");
  if (recs.empty() || recs.back().size() < 6) return {"<no record>", ""};
  return {recs.back()[3].substr(13), recs.back()[5].substr(13)};
}

// A number after "word " in a text; -1 when missing.
long After(const std::string& text, const std::string& word) {
  size_t at = text.find(word);
  return at == std::string::npos ? -1 : atol(text.c_str() + at + word.size());
}

// Every write of a run fails: the SQLite file's write lock is held by another program for the whole run
// (with no wait), or a trigger of the PostgreSQL database fails every statement that writes the batch's
// tables (a read-only session is refused at connect, see AccessTest). The run ends with 0 as a good run does;
// its last record says how many person-days it computed and how many writes failed, and the strict exit
// code tells a scheduler.
class EveryWriteFailsTest : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryWriteFailsTest, TheLastRecordCountsTheFailedWritesAndTheStrictExitCodeTellsThem) {
  const std::string kind = GetParam();
  TestPlant ref, p;
  if (!TestPlant_Demo(kind, 4, 3, kFrom, 7, &ref)) GTEST_SKIP() << kind << " is not configured";
  const std::vector<std::string> args = TestPlant_Args(kFrom, "20261104", "00000001", "99999999", "FAULT");
  TestResult good = TestRun_Exec(args, ref.deploy.workdir, {"QUINDREL_STRICT_EXIT=1"});
  EXPECT_EQ(good.exitCode, 0) << good.out;
  const Summary goodEnd = LastRecord(ref);
  const long personDays = After(goodEnd.message, "Ende Personentage:");
  EXPECT_GT(personDays, 0) << goodEnd.message;
  EXPECT_EQ(goodEnd.message, "Ende Personentage:" + std::to_string(personDays) + " Schreibfehler:0");
  EXPECT_EQ(goodEnd.code, "0");

  ASSERT_TRUE(TestPlant_Demo(kind, 4, 3, kFrom, 7, &p));
  sqlite3* db = nullptr;
  PGconn* admin = nullptr;
  if (kind == "sqlite") {
    ASSERT_EQ(sqlite3_open(p.service.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  } else {
    admin = PQconnectdb((std::string(getenv("QUINDREL_TEST_PG")) + " dbname=" +
                         p.service.substr(p.service.rfind('/') + 1)).c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
    std::string fail = "create function fault_test_fail() returns trigger language plpgsql as "
                       "$$ begin raise exception 'no writes'; end $$;";
    for (const char* t : {"Kvs590Nza", "Kvs561Mlt", "Kvs554Err", "Kvs563Mrk", "Kvs591Nzp"})
      fail += std::string(" create trigger fault_test_fail before insert or update or delete on ") + t +
              " for each statement execute function fault_test_fail();";
    PGresult* r = PQexec(admin, fail.c_str());
    ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
    PQclear(r);
  }
  const std::vector<std::string> env = {"QUINDREL_SQLITE_BUSY_MS=0", "QUINDREL_STATS=1"};
  TestResult lenient = TestRun_Exec(args, p.deploy.workdir, env);
  const Summary end = LastRecord(p);
  std::vector<std::string> strictEnv = env;
  strictEnv.push_back("QUINDREL_STRICT_EXIT=1");
  strictEnv.push_back("QUINDREL_SUMMARY=1");
  TestResult strict = TestRun_Exec(args, p.deploy.workdir, strictEnv);
  if (db) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  } else {
    PQclear(PQexec(admin, "set client_min_messages = warning; drop function fault_test_fail() cascade"));
    PQfinish(admin);
  }

  EXPECT_EQ(lenient.exitCode, 0) << lenient.out;
  const long writes = After(lenient.out, "person-days " + std::to_string(personDays) + ", writes ");
  EXPECT_GT(writes, 0) << lenient.out;
  // Every write the run made failed and is counted; the days were computed as in the good run.
  EXPECT_EQ(end.message, "Ende Personentage:" + std::to_string(personDays) + " Schreibfehler:" +
                             std::to_string(writes));
  EXPECT_EQ(end.code, std::to_string(writes));
  // Without strict exit codes the run ends with 0, and standard error says what failed and where to read.
  EXPECT_NE(lenient.err.find("quindrel: " + std::to_string(writes) + " writes failed, the first "), std::string::npos)
      << lenient.err;
  EXPECT_EQ(strict.exitCode, 3) << strict.out;
  EXPECT_NE(strict.out.find("quindrel: " + std::to_string(personDays) + " person-days computed, " +
                            std::to_string(writes) + " writes failed\n"),
            std::string::npos)
      << strict.out;
}

INSTANTIATE_TEST_SUITE_P(Backends, EveryWriteFailsTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

// A lock another program keeps: the first statement waits the full time in vain; the following ones
// do not wait that long again: between the first failure and the fifth less time passes than one full
// wait (it was four full waits). Those four short waits take about half a second under the sanitizers
// on a busy 2-core machine; a full wait of 3 s leaves room for that and still fails at one full wait.
TEST(FaultTest, AfterALockFailureTheNextStatementsDoNotWaitTheFullTime) {
  TestPlant p;
  ASSERT_TRUE(MakePlant("sqlite", &p));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.service.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const int kFullMs = 3000;
  int pid = TestRun_Start(Args(), p.deploy.workdir, {"QUINDREL_SQLITE_BUSY_MS=" + std::to_string(kFullMs)});
  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(AwaitCode(p, pid, "-54"));
  const Clock::time_point first = Clock::now();
  while (Count(Codes(p), "-54") < 5) {
    siginfo_t info = {};
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const Clock::time_point fifth = Clock::now();
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(TestRun_Wait(pid), 0);
  EXPECT_GE(Count(Codes(p), "-54"), 5);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(fifth - first).count(), kFullMs);
}

// A statement whose connection is cut fails with -3114; the batch goes on, and its next statement
// connects again. The first cut is certain to land after the connect, while the batch runs: the test
// holds a lock on the result table against writes, waits until the batch's session waits for it, and
// cuts that session. Up to 40 further cuts follow, 50 ms apart, its reconnects included; a storm
// without end would leave a busy machine's batch too little time between cuts to get on.
TEST(FaultTest, AConnectionCutWhileRunningIsReportedAndTheNextStatementReconnects) {
  TestPlant ref, p;
  if (!MakePlant("postgresql", &ref)) GTEST_SKIP() << "postgresql is not configured";
  ASSERT_EQ(TestRun_Exec(Args(), ref.deploy.workdir).exitCode, 0);
  const std::vector<std::string> reference = Results(ref);
  ASSERT_TRUE(MakePlant("postgresql", &p));
  std::string dbname = p.service.substr(p.service.rfind('/') + 1);
  PGconn* locker = PQconnectdb((std::string(getenv("QUINDREL_TEST_PG")) + " dbname=" + dbname + " application_name=locker").c_str());
  PGconn* c = PQconnectdb(getenv("QUINDREL_TEST_PG"));
  ASSERT_EQ(PQstatus(locker), CONNECTION_OK);
  ASSERT_EQ(PQstatus(c), CONNECTION_OK);
  PQclear(PQexec(locker, "begin"));
  PGresult* l = PQexec(locker, "lock table Kvs590Nza in share mode");
  ASSERT_EQ(PQresultStatus(l), PGRES_COMMAND_OK) << PQresultErrorMessage(l);
  PQclear(l);

  int pid = TestRun_Start(Args(), p.deploy.workdir);
  const std::string others = "from pg_stat_activity where datname='" + dbname +
                             "' and pid <> pg_backend_pid() and application_name <> 'locker'";
  const std::string waiting = "select pid " + others + " and wait_event_type = 'Lock'";
  int cut = 0, status = 0;
  bool ended = false;
  for (;;) {
    PGresult* r = PQexec(c, waiting.c_str());
    bool found = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
    std::string victim = found ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    if (found) {
      PQclear(PQexec(c, ("select pg_terminate_backend(" + victim + ")").c_str()));
      cut++;
      break;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) { ended = true; break; }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  PQclear(PQexec(locker, "commit"));
  PQfinish(locker);
  ASSERT_FALSE(ended) << "the batch ended without meeting the lock";
  const std::string cutAll = "select pg_terminate_backend(pid) " + others;
  bool reaped = false;
  for (int storm = 0; storm < 40 && !(reaped = waitpid(pid, &status, WNOHANG) == pid); storm++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PGresult* r = PQexec(c, cutAll.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) cut++;
    PQclear(r);
  }
  if (!reaped) waitpid(pid, &status, 0);
  PQfinish(c);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_GT(cut, 0);
  EXPECT_GT(Count(Codes(p), "-3114"), 0);
  // The run went on after each cut; a rerun completes what the cuts cost and ends as one run.
  ASSERT_EQ(TestRun_Exec(Args(), p.deploy.workdir).exitCode, 0);
  EXPECT_EQ(Difference(reference, Results(p)), "");
}

// A connection cut while a write waits (on a table lock the test holds): the run connects again only to
// a server that takes writes. Where the database then takes writes, the run finishes every person-day and
// counts the cut write among its failed writes (strict code 3); where it has become read-only (as a
// standby is until promoted), the run gives up after QUINDREL_RECONNECT_WAIT_S, stops with days left
// that it does not count, says so on standard error and ends with strict code 4. A rerun on the
// writable database ends as one clean run in both.
TEST(FaultTest, AfterACutTheRunConnectsOnlyToAServerThatTakesWritesWithinTheWait) {
  TestPlant ref;
  if (!MakePlant("postgresql", &ref)) GTEST_SKIP() << "postgresql is not configured";
  ASSERT_EQ(TestRun_Exec(Args(), ref.deploy.workdir).exitCode, 0);
  const std::vector<std::string> reference = Results(ref);
  const long cleanDays = After(LastRecord(ref).message, "Ende Personentage:");
  ASSERT_GT(cleanDays, 0);
  struct Case {
    bool readOnly;  // the database refuses writes from the cut on
    int exitCode;
  };
  for (const Case& k : {Case{false, 3}, Case{true, 4}}) {
    SCOPED_TRACE(k.readOnly ? "read-only after the cut" : "writable after the cut");
    TestPlant p;
    ASSERT_TRUE(MakePlant("postgresql", &p));
    const std::string dbname = p.service.substr(p.service.rfind('/') + 1);
    const std::string base = getenv("QUINDREL_TEST_PG");
    PGconn* locker = PQconnectdb((base + " dbname=" + dbname + " application_name=locker").c_str());
    PGconn* c = PQconnectdb(base.c_str());
    ASSERT_EQ(PQstatus(locker), CONNECTION_OK);
    ASSERT_EQ(PQstatus(c), CONNECTION_OK);
    PQclear(PQexec(locker, "begin"));
    PGresult* l = PQexec(locker, "lock table Kvs590Nza in share mode");
    ASSERT_EQ(PQresultStatus(l), PGRES_COMMAND_OK) << PQresultErrorMessage(l);
    PQclear(l);

    TestResult r;
    std::thread run([&] {
      r = TestRun_Exec(Args(), p.deploy.workdir,
                       {"QUINDREL_STRICT_EXIT=1", "QUINDREL_SUMMARY=1", "QUINDREL_RECONNECT_WAIT_S=2"});
    });
    const std::string waiting = "select pid from pg_stat_activity where datname='" + dbname +
                                "' and application_name <> 'locker' and wait_event_type = 'Lock'";
    std::string victim;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
         victim.empty() && std::chrono::steady_clock::now() < end;) {
      victim = PgScratch_Value(c, waiting);
      if (victim.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string setting = "alter database " + dbname + " set default_transaction_read_only = ";
    if (k.readOnly) PQclear(PQexec(c, (setting + "on").c_str()));
    PQclear(PQexec(c, ("select pg_terminate_backend(" + victim + ")").c_str()));
    PQclear(PQexec(locker, "commit"));
    PQfinish(locker);
    run.join();
    PQclear(PQexec(c, (setting + "off").c_str()));
    PQfinish(c);
    ASSERT_FALSE(victim.empty()) << "the batch never waited for the lock: " << r.out;

    EXPECT_EQ(r.exitCode, k.exitCode) << r.out;
    const Summary end = LastRecord(p);
    const long days = After(end.message, "Ende Personentage:");
    EXPECT_GT(After(end.message, "Schreibfehler:"), 0) << end.message;
    EXPECT_EQ(end.code, std::to_string(After(end.message, "Schreibfehler:")));
    const bool said = r.err.find("quindrel: the connection to the database was lost and no server that takes "
                                 "writes answered within 2 s") != std::string::npos;
    EXPECT_EQ(said, k.readOnly) << r.err;
    if (k.readOnly) {
      EXPECT_LT(days, cleanDays) << end.message;
    } else {
      EXPECT_EQ(days, cleanDays) << end.message;
    }
    ASSERT_EQ(TestRun_Exec(Args(), p.deploy.workdir).exitCode, 0);
    EXPECT_EQ(Difference(reference, Results(p)), "");
  }
}

}  // namespace fault_test
