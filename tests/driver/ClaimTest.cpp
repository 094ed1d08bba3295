// Runs that cover the same persons at the same time: each person is computed by one pass at a time,
// whatever becomes of the pass that holds it, and the batch refuses a database that lacks an index its
// safety rests on.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/DbDb.h"
#include "db/DbLock.h"
#include "tests/support/PgScratch.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestPlant.h"

namespace claim_test {

const char kFrom[] = "20261102";
const char kTo[] = "20261107";

class ClaimTest : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { Db_Close(); }
  bool Plant() { return TestPlant_Demo(GetParam(), 12, 6, kFrom, 7, &plant_); }
  std::vector<std::string> Args(const char* first, const char* last) const {
    return TestPlant_Args(kFrom, kTo, first, last, "CLAIM");
  }
  std::vector<std::string> Rows(const std::string& sql) {
    TestPlant_Open(plant_);
    std::vector<std::string> rows = TestDb_Rows(sql);
    Db_Close();
    return rows;
  }
  void Sql(const std::string& sql) {
    TestPlant_Open(plant_);
    TestDb_Exec(sql);
    Db_Close();
  }
  // The log's records as "Funktion|Message|ErrorCode".
  std::vector<std::string> Log() {
    std::vector<std::string> out;
    for (const auto& rec : TestRun_LogRecords(plant_.deploy.workdir + "/Msg/Quindrel.Txt")) {
      std::string f, m, c;
      for (const std::string& l : rec) {
        if (l.compare(0, 13, "Funktion___: ") == 0) f = l.substr(13);
        if (l.compare(0, 13, "Message____: ") == 0) m = l.substr(13);
        if (l.compare(0, 13, "ErrorCode__: ") == 0) c = l.substr(13);
      }
      out.push_back(f + "|" + m + "|" + c);
    }
    return out;
  }
  // The plant's PostgreSQL database as a libpq connection string of the test server.
  std::string PgConninfo() const {
    return std::string(getenv("QUINDREL_TEST_PG")) + " dbname=" + plant_.service.substr(plant_.service.rfind('/') + 1);
  }
  TestPlant plant_;
};

TEST_P(ClaimTest, OverlappingAndIdenticalRangesAtOnceEndAsOneCleanRun) {
  if (!Plant()) GTEST_SKIP() << GetParam() << " is not configured";
  ASSERT_EQ(TestRun_Exec(Args("00000001", "99999999"), plant_.deploy.workdir).exitCode, 0);
  const std::set<std::string> reference = TestPlant_Results(plant_);
  ASSERT_GT(reference.size(), 100u);

  std::random_device seed;
  unsigned s = seed();
  std::mt19937 rng(s);
  const char* ranges[][2] = {{"00000001", "99999999"}, {"00000001", "99999999"}, {"00000003", "00000009"},
                             {"00000006", "99999999"}};
  ASSERT_TRUE(Plant());
  // First one of the runs is killed at a random moment, then all run again untouched; started back to
  // back, so that they begin in the same second.
  for (bool kill : {true, false}) {
    std::vector<int> pids;
    for (auto& r : ranges) pids.push_back(TestRun_Start(Args(r[0], r[1]), plant_.deploy.workdir));
    if (kill) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 600)(rng)));
      // Not reaped at once: the others must see that a process which ended holds no claim, even while
      // it is still a zombie.
      ::kill(pids[1], SIGKILL);
    }
    for (size_t i = 0; i < pids.size(); i++) {
      if (kill && i == 1) continue;
      EXPECT_EQ(TestRun_Wait(pids[i]), 0) << "seed " << s;
    }
    if (kill) TestRun_Wait(pids[1]);
  }
  EXPECT_EQ(TestPlant_Difference(reference, TestPlant_Results(plant_)), "") << "seed " << s;
  // No holder row is left: the killed run's went when the next run took its person.
  EXPECT_EQ(Rows("select count(*) from Kvs561Mlt where MltErf='Nza_PNR'"), std::vector<std::string>{"0"});
  for (const std::string& r : Log()) EXPECT_EQ(r.find("Nza_PKeyIns"), std::string::npos) << r;
}

// The unshare program, "" where there is none.
std::string Unshare() {
  for (const char* path : {"/usr/bin/unshare", "/bin/unshare"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// Whether this machine lets the test's processes have a user and PID namespace of their own.
bool NamespacesAllowed() { return !Unshare().empty() && TestRun_Exec({Unshare(), "-Urpf", "true"}, "/").exitCode == 0; }

// The process's first child, as /proc lists it (unshare -f starts the batch as its child); 0 while none.
int FirstChild(int pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  return atoi(TestRun_ReadFile(path).c_str());
}

// Stops the process and waits until it stands still: a stop signal takes effect a moment after kill()
// returns, and a process still running may yet take a lock. False when it has ended (gone, or a zombie
// not yet reaped), which no signal stops.
bool Stop(int pid) {
  kill(pid, SIGSTOP);
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  for (int i = 0; i < 6000; i++) {
    std::string stat = TestRun_ReadFile(path);
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    char state = stat[close + 2];
    if (state == 'Z' || state == 'X') return false;
    if (state == 'T' || state == 't') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;  // still running after 6 s: a machine this busy is caught on a later try
}

// Whether no connection holds SQLite's write lock on the file: a process stopped inside a write would
// hold every other writer up, whatever the person locks do, so the holder is stopped outside one.
bool SqliteWriteFree(const std::string& file) {
  sqlite3* db = nullptr;
  bool free = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (free) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return free;
}

// Whether no process holds the message log's lock: a holder stopped in the middle of a record would
// send the waiter's records to standard error, where the test cannot read them while the holder stands.
bool LogFree(const std::string& file) {
  int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) return true;  // no record yet: nobody writes one
  bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);  // gives the lock back
  return free;
}

// A holder of a person that is stopped, killed, or lives in a PID namespace of its own, and a second run
// whose clock is an hour apart from it: the second run waits for a live holder however long it stands
// still, and says so; it takes over at once from one that ended. Every time both end as one clean run.
TEST_P(ClaimTest, HoldersThatStopEndOrLiveElsewhereKeepRunsApart) {
  if (!Plant()) GTEST_SKIP() << GetParam() << " is not configured";
  ASSERT_EQ(TestRun_Exec(Args("00000001", "99999999"), plant_.deploy.workdir).exitCode, 0);
  const std::set<std::string> reference = TestPlant_Results(plant_);
  ASSERT_GT(reference.size(), 100u);

  const std::vector<std::string> utc = {"TZ=UTC0", "PGTZ=UTC"};
  const std::vector<std::string> ahead = {"TZ=<+01>-1", "PGTZ=<+01>-1"};  // an hour ahead of UTC
  enum End { kStopped, kKilled, kSessionEnded };  // kSessionEnded: stopped, its session ended by the server
  struct Case {
    const char* name;
    End end;
    bool ns;         // the holder runs in a user and PID namespace of its own
    const std::vector<std::string>* holderTz;
    const std::vector<std::string>* waiterTz;
  };
  const Case cases[] = {
      {"stopped, the waiter an hour ahead", kStopped, false, &utc, &ahead},
      {"stopped, the holder an hour ahead", kStopped, false, &ahead, &utc},
      {"killed, the holder an hour ahead", kKilled, false, &ahead, &utc},
      {"stopped in its own PID namespace", kStopped, true, &utc, &utc},
      {"killed in its own PID namespace", kKilled, true, &utc, &utc},
      {"stopped, and its session ended by the server", kSessionEnded, false, &utc, &utc},
  };
  const bool namespaces = NamespacesAllowed();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ns && !namespaces) {
      printf("skipped (unshare is not allowed here): %s\n", c.name);
      continue;
    }
    if (c.end == kSessionEnded && GetParam() != "postgresql") continue;
    std::vector<std::string> env = *c.holderTz;
    env.push_back("QUINDREL_LOCK_WAIT_S=1");
    std::vector<std::string> args = Args("00000001", "99999999");
    if (c.ns) args.insert(args.begin(), {Unshare(), "-Urpf", "--"});
    int started = 0;
    int batch = 0;
    std::string self;
    std::string person;
    // On a busy machine the holder may run to its end before it is caught: then it starts again.
    for (int attempt = 0; attempt < 20 && person.empty(); attempt++) {
      ASSERT_TRUE(Plant());
      const std::string file = plant_.service;  // SQLite: the database file's absolute path
      started = TestRun_Start(args, plant_.deploy.workdir, env);
      batch = c.ns ? 0 : started;
      for (int i = 0; c.ns && i < 600 && (batch = FirstChild(started)) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_GT(batch, 0);
      // The holder row names the process as it knows itself: the first process of its own namespace is 1.
      self = c.ns ? "1" : std::to_string(batch);

      // Caught while it holds a person: its row stands (written after the lock, deleted before the
      // lock goes), and, on SQLite, outside a write.
      for (int i = 0; i < 2000 && person.empty() && Stop(batch); i++) {
        std::vector<std::string> held;
        if ((GetParam() != "sqlite" || SqliteWriteFree(file)) && LogFree(plant_.deploy.workdir + "/Msg/Quindrel.Txt"))
          held = Rows("select MltPnr, MltArg from Kvs561Mlt where MltErf='Nza_PNR'");
        if (held.size() == 1 && held[0].substr(9) == self) person = held[0].substr(0, 8);
        if (person.empty()) {
          kill(batch, SIGCONT);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
      if (person.empty()) {
        kill(batch, SIGCONT);
        EXPECT_EQ(TestRun_Wait(started), 0);
      }
    }
    ASSERT_FALSE(person.empty()) << "the holder was never caught holding a person";
    if (c.end == kKilled) {
      kill(batch, SIGKILL);
      TestRun_Wait(started);
    }
    if (c.end == kSessionEnded) {
      // Its lock goes with its session: the second run computes the person while the holder stands
      // still, and the holder, continued, must write nothing more of it on the connection it makes again.
      std::string error;
      PGconn* pg = PgScratch_Connect(PgConninfo().c_str(), &error);
      ASSERT_NE(pg, nullptr) << error;
      EXPECT_EQ(PgScratch_Value(pg, "select count(pg_terminate_backend(pid)) from pg_stat_activity where datname = "
                                    "current_database() and pid <> pg_backend_pid()"),
                "1");
      PQfinish(pg);
    }

    env = *c.waiterTz;
    env.push_back("QUINDREL_LOCK_WAIT_S=1");
    TestResult waiter;
    std::thread second([&] { waiter = TestRun_Exec(Args("00000001", "99999999"), plant_.deploy.workdir, env); });
    if (c.end == kStopped) {
      // The second run waits for the stopped holder, and says so, naming the person and the holder.
      const std::string said = "Mlt_PersonLock: person " + person + " held by process " + self;
      bool reported = false;
      for (int i = 0; i < 1200 && !reported; i++) {
        for (const std::string& r : Log()) reported = reported || r.find(said) != std::string::npos;
        if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      EXPECT_TRUE(reported) << said;
      kill(batch, SIGCONT);
      EXPECT_EQ(TestRun_Wait(started), 0);
    }
    second.join();
    if (c.end == kSessionEnded) {
      kill(batch, SIGCONT);
      EXPECT_EQ(TestRun_Wait(started), 0);
    }
    EXPECT_EQ(waiter.exitCode, 0) << waiter.out;
    if (c.end == kStopped) {
      EXPECT_NE(waiter.err.find("quindrel: waiting for person " + person), std::string::npos) << waiter.err;
    }
    EXPECT_EQ(TestPlant_Difference(reference, TestPlant_Results(plant_)), "");
    EXPECT_EQ(Rows("select count(*) from Kvs561Mlt where MltErf='Nza_PNR'"), std::vector<std::string>{"0"});
    // Waiting, or clearing the row a killed holder left, is no failed write.
    if (c.end != kSessionEnded) {
      for (const std::string& r : Log()) {
        if (r.find("Ende Personentage:") != std::string::npos) {
          EXPECT_NE(r.find("Schreibfehler:0|0"), std::string::npos) << r;
        }
      }
    }
  }
}

// The PostgreSQL claim index in shapes that do not keep runs apart, whose name alone the connect used to
// check: five runs started in the same second are refused, or, with the index as init makes it, end as
// one clean run.
TEST_P(ClaimTest, FiveRunsAtOnceOverTheClaimIndexesShapes) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "SQLite compares the index's whole statement";
  if (!Plant()) GTEST_SKIP() << GetParam() << " is not configured";
  ASSERT_EQ(TestRun_Exec(Args("00000001", "99999999"), plant_.deploy.workdir).exitCode, 0);
  const std::set<std::string> reference = TestPlant_Results(plant_);

  const std::string conninfo = PgConninfo();
  const char* create = "create unique index Kvs561Mlt_claim on Kvs561Mlt (MltDat) where ";
  struct Case {
    const char* name;
    std::string change;  // through the session, which marks the pool's database as changed
    bool invalid;        // then a unique build that fails, leaving the index invalid
    bool refused;
  };
  const Case cases[] = {
      {"as init makes it", "", false, false},
      {"the table rebuilt under its name",
       "alter table Kvs561Mlt rename to Kvs561Mlt_old; create table Kvs561Mlt (like Kvs561Mlt_old including all)",
       false, true},
      {"left invalid by a failed concurrent build", "drop index Kvs561Mlt_claim", true, true},
      {"a narrower condition", std::string("drop index Kvs561Mlt_claim; ") + create + "MltErf = 'Nza_RSV' and MltLfn > 0",
       false, true},
      {"a negated condition", std::string("drop index Kvs561Mlt_claim; ") + create + "not (MltErf = 'Nza_RSV')", false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Plant());
    if (!c.change.empty()) Sql(c.change);
    if (c.invalid) {
      std::string error;
      PGconn* pg = PgScratch_Connect(conninfo.c_str(), &error);
      ASSERT_NE(pg, nullptr) << error;
      const std::string row = "insert into Kvs561Mlt (MltErf, MltDat, MltLfn) values ('Nza_RSV', '20260101000000', ";
      EXPECT_TRUE(PgScratch_Exec(pg, row + "1); " + row + "2)", &error)) << error;
      EXPECT_FALSE(PgScratch_Exec(pg, std::string("create unique index concurrently Kvs561Mlt_claim on Kvs561Mlt ") +
                                          "(MltDat) where MltErf = 'Nza_RSV'", &error));
      EXPECT_TRUE(PgScratch_Exec(pg, "delete from Kvs561Mlt", &error)) << error;
      EXPECT_EQ(PgScratch_Value(pg, "select indisvalid from pg_index where indexrelid = 'kvs561mlt_claim'::regclass"),
                "f");
      PQfinish(pg);
    }
    const std::set<std::string> before = TestPlant_Results(plant_);
    std::vector<int> pids;
    for (int i = 0; i < 5; i++) pids.push_back(TestRun_Start(Args("00000001", "99999999"), plant_.deploy.workdir));
    for (int pid : pids) EXPECT_EQ(TestRun_Wait(pid), c.refused ? 1 : 0);
    if (c.refused) {
      int named = 0;
      for (const std::string& r : Log()) named += r.find("Kvs561Mlt_claim") != std::string::npos;
      EXPECT_GE(named, 5) << "each run names the index";
      EXPECT_EQ(TestPlant_Difference(before, TestPlant_Results(plant_)), "") << "a refused run writes nothing";
    } else {
      EXPECT_EQ(TestPlant_Difference(reference, TestPlant_Results(plant_)), "");
    }
  }
}

TEST_P(ClaimTest, ADatabaseWithoutTheClaimIndexesIsRefusedUntilInitAddsThem) {
  if (!Plant()) GTEST_SKIP() << GetParam() << " is not configured";
  const char* dump = "select NzaSa, NzaPnr, NzaDtm, NzaApl, NzaNzr from Kvs590Nza order by 2, 3, 4, 1";
  struct Case {
    const char* name;
    const char* index;  // as the message names it
    const char* change;
  };
  const Case cases[] = {
      {"missing", "Kvs561Mlt_claim", "drop index Kvs561Mlt_claim"},
      {"not unique", "Kvs561Mlt_claim",
       "drop index Kvs561Mlt_claim; create index Kvs561Mlt_claim on Kvs561Mlt (MltDat) where MltErf = 'Nza_RSV'"},
      {"result key missing", "Kvs590Nza_key", "drop index Kvs590Nza_key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql(c.change);
    TestResult r = TestRun_Exec(Args("00000001", "99999999"), plant_.deploy.workdir);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    bool named = false;
    for (const std::string& rec : Log()) named = named || (rec.find(c.index) != std::string::npos);
    EXPECT_TRUE(named) << "the log names " << c.index;
    // init adds what is missing; an index of the same name that differs is dropped first.
    if (std::string(c.name) == "not unique") Sql("drop index Kvs561Mlt_claim");
    const std::vector<std::string> before = Rows(dump);
    std::string admin = GetParam() == "sqlite" ? plant_.service : plant_.service + "?user=" + plant_.login;
    TestResult init = TestRun_Exec({QUINDREL_ADMIN, "init", admin}, "/");
    EXPECT_EQ(init.exitCode, 0) << init.out;
    EXPECT_EQ(Rows(dump), before) << "init touches no data";
    EXPECT_EQ(TestRun_Exec(Args("00000001", "00000001"), plant_.deploy.workdir).exitCode, 0);
  }
  // The person index dates from the person claims; the person locks keep runs apart without it.
  Sql("drop index Kvs561Mlt_person");
  EXPECT_EQ(TestRun_Exec(Args("00000001", "00000002"), plant_.deploy.workdir).exitCode, 0);
}

// Another program holds the message log's lock (or a batch stopped inside a record): a run is held up
// only for the bounded wait, then computes as ever, its records on standard error, and ends as usual.
TEST_P(ClaimTest, AMessageLogHeldByAnotherProgramHoldsNoRunUp) {
  if (!Plant()) GTEST_SKIP() << GetParam() << " is not configured";
  const std::string log = plant_.deploy.workdir + "/Msg/Quindrel.Txt";
  mkdir((plant_.deploy.workdir + "/Msg").c_str(), 0777);
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  TestResult held = TestRun_Exec(Args("00000001", "00000002"), plant_.deploy.workdir, {"QUINDREL_MSG_WAIT_S=1"});
  EXPECT_EQ(held.exitCode, 0) << held.err;
  EXPECT_NE(held.err.find("has stayed locked by another process for 1 s"), std::string::npos) << held.err;
  EXPECT_NE(held.err.find("Message____: Ende Personentage:"), std::string::npos) << held.err;
  EXPECT_EQ(TestRun_ReadFile(log), "");
  close(fd);
  TestResult free = TestRun_Exec(Args("00000001", "00000002"), plant_.deploy.workdir, {"QUINDREL_MSG_WAIT_S=1"});
  EXPECT_EQ(free.exitCode, 0) << free.err;
  EXPECT_EQ(free.err.find("locked"), std::string::npos) << free.err;
  EXPECT_NE(TestRun_ReadFile(log).find("Message____: Ende Personentage:"), std::string::npos);
}

// Another program holds a person's lock (here the test's own session) longer than the run waits at most:
// the run leaves that person, computes the others, says so in the log and on standard error, and ends
// with the strict exit code of a run that failed. A marker run keeps the left person's request.
TEST_P(ClaimTest, APersonHeldPastTheBoundIsLeftSaidAndCounted) {
  if (!Plant()) GTEST_SKIP() << GetParam() << " is not configured";
  const std::vector<std::string> env = {"QUINDREL_LOCK_WAIT_S=1", "QUINDREL_LOCK_WAIT_MAX_S=1",
                                        "QUINDREL_STRICT_EXIT=1"};
  const std::string count = "select count(*) from Kvs590Nza where NzaSa in (6, 7) and NzaPnr=";
  for (bool marker : {false, true}) {
    SCOPED_TRACE(marker ? "marker run" : "parameter run");
    ASSERT_TRUE(Plant());
    if (marker) Sql("insert into Kvs563Mrk (MrkKng, MrkApl, MrkApk, MrkApp, MrkPnr, MrkMdt, MrkObj, MrkBnr, MrkEsb) "
                    "values ('NZM', '" + std::string(kFrom) + "', 'X', '1', '00000002', '2026-11-02 12:00:00', 'M_A', "
                    "0, 'CLAIM')");
    TestPlant_Open(plant_);
    ASSERT_EQ(Db_PersonLock("00000002", nullptr), kDbOk);
    TestResult r = marker ? TestRun_Exec(Args("00000000", "00000000"), plant_.deploy.workdir, env)
                          : TestRun_Exec(Args("00000001", "00000003"), plant_.deploy.workdir, env);
    Db_Close();  // gives the lock back
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_NE(r.err.find("quindrel: person 00000002 left: held by another run for "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("quindrel: 1 person left to another run that held them: 00000002\n"), std::string::npos)
        << r.err;
    bool logged = false;
    for (const std::string& rec : Log())
      logged = logged || rec.find("Nzm_PA_Lauf|Mlt_PersonLock: person 00000002 held by another run, left after ") == 0;
    EXPECT_TRUE(logged);
    EXPECT_EQ(Rows(count + "'00000002'"), std::vector<std::string>{"0"});
    if (marker) {
      EXPECT_EQ(Rows("select MrkPnr from Kvs563Mrk where MrkKng='NZM'"), std::vector<std::string>{"00000002"});
      TestResult again = TestRun_Exec(Args("00000000", "00000000"), plant_.deploy.workdir, env);
      EXPECT_EQ(again.exitCode, 0) << again.out;
      EXPECT_EQ(Rows("select count(*) from Kvs563Mrk where MrkKng='NZM'"), std::vector<std::string>{"0"});
    } else {
      EXPECT_NE(Rows(count + "'00000001'"), std::vector<std::string>{"0"});
      EXPECT_NE(Rows(count + "'00000003'"), std::vector<std::string>{"0"});
    }
  }
}

// Writes that fail are said on standard error also without strict exit codes, with the first failure and
// where the log is; the exit code stays 0.
TEST_P(ClaimTest, FailedWritesAreSaidOnStandardError) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "another program's write lock is SQLite's";
  if (!Plant()) GTEST_SKIP() << GetParam() << " is not configured";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(plant_.service.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  TestResult r = TestRun_Exec(Args("00000001", "00000002"), plant_.deploy.workdir, {"QUINDREL_SQLITE_BUSY_MS=0"});
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const size_t at = r.err.find(" writes failed, the first ");
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("with status -", at), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Msg/Quindrel.Txt (" + plant_.deploy.workdir + "/Msg/Quindrel.Txt) says which"),
            std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Backends, ClaimTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace claim_test
