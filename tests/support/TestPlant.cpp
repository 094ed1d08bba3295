/*
 * Builds a demo plant by running the admin tool's demo command on a fresh database, then a
 * deployment whose configuration names it. TestPlant_Demo fills the TestPlant that every other
 * function here takes. The planner's statistics are written or removed through a direct sqlite3 or
 * libpq connection, not through the session. The result tables are read back through a session
 * opened and closed per call, each row tagged with its query. The difference functions compare two
 * such collections by how often each row occurs.
 */
#include "tests/support/TestPlant.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "db/DbDb.h"
#include "tests/support/TestDb.h"

bool TestPlant_Demo(const std::string& kind, int persons, int days, const char* from, int seed, TestPlant* p) {
  p->kind = kind;
  if (!TestDb_ShortService(kind, &p->login, &p->service)) return false;
  // Closes this process's session, so it holds no connection while the admin tool writes the
  // database.
  Db_Close();
  // The SQLite path is used as is; the PostgreSQL URI comes without its user, so the login is
  // added as a user parameter.
  std::string admin = kind == "sqlite" ? p->service : p->service + "?user=" + p->login;
  TestResult r = TestRun_Exec({QUINDREL_ADMIN, "demo", admin, "--persons", std::to_string(persons), "--days",
                               std::to_string(days), "--from", from, "--seed", std::to_string(seed)},
                              "/");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // The deployment gets an empty password.
  p->deploy = TestRun_Deploy(p->login, "", p->service);
  return r.exitCode == 0;
}

void TestPlant_Open(const TestPlant& p) {
  // The session's open string is login, "/@", then the service.
  DbStatus st = Db_Open((p.login + "/@" + p.service).c_str());
  EXPECT_EQ(st, kDbOk) << Db_LastOpenError();
}

// The plant's PostgreSQL database as a libpq connection string of the test server.
static std::string PgConninfo(const TestPlant& p) {
  // The database name is the text after the URI's last '/': a service ending "/db7" yields
  // "dbname=db7" appended to the server's connection string.
  return std::string(getenv("QUINDREL_TEST_PG")) + " dbname=" + p.service.substr(p.service.rfind('/') + 1);
}

bool TestPlant_Statistics(const TestPlant& p, bool present) {
  if (p.kind == "sqlite") {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(p.service.c_str(), &db) == SQLITE_OK;
    // Waits up to 60 seconds on locks other connections hold, such as the batch or the analyzer
    // thread of TestPlant_AnalyzeWhile.
    sqlite3_busy_timeout(db, 60000);
    // IF EXISTS lets the removal succeed when the tables were never analysed.
    const char* sql = present ? "ANALYZE" : "DROP TABLE IF EXISTS sqlite_stat1; DROP TABLE IF EXISTS sqlite_stat4";
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    EXPECT_TRUE(ok) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return ok;
  }
  PGconn* c = PQconnectdb(PgConninfo(p).c_str());
  // Removal deletes the pg_statistic rows of every table in the public and kvsystem schemas and
  // sets reltuples to -1 and relpages to 0.
  const char* sql =
      present ? "ANALYZE"
              : "DELETE FROM pg_statistic WHERE starelid IN (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON "
                "n.oid = c.relnamespace WHERE n.nspname IN ('public', 'kvsystem')); "
                "UPDATE pg_class SET reltuples = -1, relpages = 0 WHERE relnamespace IN (SELECT oid FROM "
                "pg_namespace WHERE nspname IN ('public', 'kvsystem'))";
  PGresult* r = PQexec(c, sql);
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  // A refused removal does not fail the test; the caller sees false and decides. Only a failed
  // ANALYZE fails here.
  if (present) {
    EXPECT_TRUE(ok) << PQresultErrorMessage(r);
  }
  PQclear(r);
  PQfinish(c);
  return ok;
}

void TestPlant_AnalyzeWhile(const TestPlant& p, const std::function<void()>& fn) {
  std::atomic<bool> done(false);
  std::atomic<int> runs(0);
  // done and runs are captured by reference; join below keeps them alive for as long as the thread
  // runs.
  std::thread analyzer([&] {
    while (!done) {
      if (TestPlant_Statistics(p, true)) runs++;
      // A 20 ms pause between passes.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  fn();
  done = true;
  // The expectation below holds only if at least one ANALYZE succeeded before the thread saw done.
  analyzer.join();
  EXPECT_GT(runs.load(), 0);
}

std::vector<std::string> TestPlant_Args(const char* firstDay, const char* lastDay, const char* firstPerson,
                                        const char* lastPerson, const char* recorder) {
  // argv[0] is the batch binary, followed by the five positional arguments in this order.
  return {QUINDREL_BIN, firstDay, lastDay, firstPerson, lastPerson, recorder};
}

std::set<std::string> TestPlant_Results(const TestPlant& p) {
  // The set keeps one copy of each row, however often the tables hold it.
  const std::multiset<std::string> rows = TestPlant_ResultRows(p);
  return std::set<std::string>(rows.begin(), rows.end());
}

std::multiset<std::string> TestPlant_ResultRows(const TestPlant& p) {
  // Opens its own session and closes it at the end, so no session is left open afterwards.
  TestPlant_Open(p);
  std::multiset<std::string> out;
  const char* queries[] = {
      "select NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaBeg, NzaBbn, NzaBln, NzaBmk, NzaEdt, NzaEnd, "
      "NzaEbn, NzaEln, NzaEmk, NzaUbg, NzaRau, NzaVar, Nza00A, Nza00U, Nza00S, NzaEmo, NzaWtg, NzaJtg, NzaTtp, "
      "NzaJwo, NzaWoc, NzaPzm, NzaMaz, NzaNzr, NzaBzr, NzaUzr, NzaPzr, NzaRbz, NzaNza, NzaBzA, NzaUza, NzaPza, "
      "NzaAbz, NzaNzu, NzaBzu, NzaPzu, NzaUbz, NzaSol, NzaIst, NzaPau, NzaRf1, NzaRf2, NzaRf3, NzaFnr, NzaErf, "
      "NzaGum, NzaAum, NzaTnr from Kvs590Nza where NzaSa in (6, 7)",
      "select ErrErf, ErrEdt, ErrBer, ErrPnr, ErrApl, ErrApk, ErrApp, ErrFnr, ErrBnr, ErrPgm, ErrFun, ErrObj "
      "from Kvs554Err",
      "select MrkKng, MrkApl, MrkApk, MrkApp, MrkPnr, MrkMdt, MrkObj, MrkBnr, MrkEsb from Kvs563Mrk",
      // NzpAus is the recorder text of the last run that computed a person-day: the rerun of a marker run
      // whose markers were all worked off computes none and records an empty one.
      "select NzpAkz, NzpGvn, NzpGbi, NzpAak, NzpAan, NzpVfh, NzpNfh from Kvs591Nzp",
  };
  // Each row is prefixed with its query's index, so equal texts from different tables stay apart:
  // "a|b" from Kvs554Err becomes "1:a|b".
  for (int q = 0; q < 4; q++)
    for (const std::string& row : TestDb_Rows(queries[q])) out.insert(std::to_string(q) + ":" + row);
  Db_Close();
  return out;
}

std::string TestPlant_Difference(const std::set<std::string>& want, const std::set<std::string>& got) {
  // Each row occurs once on either side, so only presence or absence is reported.
  return TestPlant_Difference(std::multiset<std::string>(want.begin(), want.end()),
                              std::multiset<std::string>(got.begin(), got.end()));
}

std::string TestPlant_Difference(const std::multiset<std::string>& want, const std::multiset<std::string>& got) {
  std::string out;
  int n = 0;
  // upper_bound jumps past duplicates, so each distinct row is checked once. With want {x, x} and
  // got {x}, x is reported missing once.
  for (auto r = want.begin(); r != want.end(); r = want.upper_bound(*r))
    if (got.count(*r) < want.count(*r) && n++ < 6) out += "\n  missing:    " + *r;
  // The count restarts so the unexpected side gets its own six lines.
  n = 0;
  for (auto r = got.begin(); r != got.end(); r = got.upper_bound(*r))
    if (want.count(*r) < got.count(*r) && n++ < 6) out += "\n  unexpected: " + *r;
  return out;
}
