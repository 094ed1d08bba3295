// The real batch meets a database that is locked or whose connection is cut while it runs: it reports
// the statuses in the message log, goes on, and loses nothing it committed.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "db/DbDb.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestRun.h"

namespace {

const char kFrom[] = "20261102";
const char kTo[] = "20261107";

struct Plant {
  std::string login, service;
  TestDeploy deploy;
};

bool MakePlant(const std::string& kind, Plant* p) {
  if (!TestDb_ShortService(kind, &p->login, &p->service)) return false;
  std::string admin = kind == "sqlite" ? p->service : p->service + "?user=" + p->login;
  TestResult r = TestRun_Exec({QUINDREL_ADMIN, "demo", admin, "--persons", "12", "--days", "6", "--from", kFrom,
                               "--seed", "7"},
                              "/");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  p->deploy = TestRun_Deploy(p->login, "", p->service);
  return r.exitCode == 0;
}

std::vector<std::string> Args() { return {QUINDREL_BIN, kFrom, kTo, "00000001", "99999999", "FAULT"}; }

// Step and day rows without the clock column, and the protocol rows, each row once: a person who takes
// no part gets the same protocol row from every run that covers it.
std::vector<std::string> Results(const Plant& p) {
  EXPECT_EQ(Db_Open((p.login + "/@" + p.service).c_str()), kDbOk);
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
std::vector<std::string> Codes(const Plant& p) {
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

TEST(FaultTest, ALockHeldForAWhileIsWaitedFor) {
  Plant ref, p;
  ASSERT_TRUE(MakePlant("sqlite", &ref));
  ASSERT_EQ(TestRun_Exec(Args(), ref.deploy.workdir).exitCode, 0);
  const std::vector<std::string> reference = Results(ref);
  ASSERT_TRUE(MakePlant("sqlite", &p));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.service.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  int pid = TestRun_Start(Args(), p.deploy.workdir);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(TestRun_Wait(pid), 0);
  EXPECT_EQ(Count(Codes(p), "-54"), 0);
  EXPECT_EQ(Difference(reference, Results(p)), "");
}

TEST(FaultTest, ALockHeldLongerThanTheWaitIsReportedAndTheRunGoesOn) {
  Plant p;
  ASSERT_TRUE(MakePlant("sqlite", &p));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.service.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  int pid = TestRun_Start(Args(), p.deploy.workdir, {"QUINDREL_SQLITE_BUSY_MS=100"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(TestRun_Wait(pid), 0);
  std::vector<std::string> codes = Codes(p);
  EXPECT_GT(Count(codes, "-54"), 0);
  // Nothing committed is lost: a rerun completes the person-days the lock cost, and ends as one run.
  ASSERT_EQ(TestRun_Exec(Args(), p.deploy.workdir).exitCode, 0);
  Plant ref;
  ASSERT_TRUE(MakePlant("sqlite", &ref));
  ASSERT_EQ(TestRun_Exec(Args(), ref.deploy.workdir).exitCode, 0);
  EXPECT_EQ(Difference(Results(ref), Results(p)), "");
}

TEST(FaultTest, AConnectionCutWhileRunningIsReportedAndTheNextStatementReconnects) {
  Plant ref, p;
  if (!MakePlant("postgresql", &ref)) GTEST_SKIP() << "postgresql is not configured";
  ASSERT_EQ(TestRun_Exec(Args(), ref.deploy.workdir).exitCode, 0);
  const std::vector<std::string> reference = Results(ref);
  ASSERT_TRUE(MakePlant("postgresql", &p));
  std::string dbname = p.service.substr(p.service.rfind('/') + 1);
  std::string conninfo = std::string(getenv("QUINDREL_TEST_PG"));
  PGconn* c = PQconnectdb(conninfo.c_str());
  ASSERT_EQ(PQstatus(c), CONNECTION_OK);
  int pid = TestRun_Start(Args(), p.deploy.workdir);
  int cut = 0, status = 0;
  // Cut the batch's connection every 50 ms while it runs.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PGresult* r = PQexec(c, ("select pg_terminate_backend(pid) from pg_stat_activity where datname='" + dbname +
                             "' and pid <> pg_backend_pid()").c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) cut++;
    PQclear(r);
  }
  PQfinish(c);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GT(cut, 0);
  EXPECT_GT(Count(Codes(p), "-3114"), 0);
  // The run went on after each cut; a rerun completes what the cuts cost and ends as one run.
  ASSERT_EQ(TestRun_Exec(Args(), p.deploy.workdir).exitCode, 0);
  EXPECT_EQ(Difference(reference, Results(p)), "");
}

}  // namespace
