// Runs that cover the same persons at the same time: each person is computed by one pass at a time, a
// claim left behind by a killed run is taken over, and the batch refuses a database that lacks an index
// its safety rests on.
#include <gtest/gtest.h>
#include <signal.h>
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
#include "tests/support/TestDb.h"
#include "tests/support/TestPlant.h"

namespace claim_test {

const char kFrom[] = "20261102";
const char kTo[] = "20261107";

std::string HostId() {
  char buf[16];
  snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(gethostid()) & 0xffffffffUL);
  return buf;
}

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
  // Every claim was given back, the killed run's taken over.
  EXPECT_EQ(Rows("select count(*) from Kvs561Mlt where MltErf='Nza_PNR'"), std::vector<std::string>{"0"});
  for (const std::string& r : Log()) EXPECT_EQ(r.find("Nza_PKeyIns"), std::string::npos) << r;
}

TEST_P(ClaimTest, AClaimLeftBehindIsTakenOverAndALiveOneWaitedFor) {
  if (!Plant()) GTEST_SKIP() << GetParam() << " is not configured";
  // A process of this machine that no longer exists, and one that ended but is not yet reaped.
  int dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  int zombie = fork();
  if (zombie == 0) _exit(0);
  const std::string claim = "insert into Kvs561Mlt (MltErf, MltDat, MltLfn, MltPnr, MltApl, MltArg, MltMdt) values "
                            "('Nza_PNR', '20260101000000', 0, ";
  // Persons 1 and 2: held by those two; 3: by a live process, this test; 4: by a process of another
  // machine that stopped refreshing its claim long ago.
  Sql(claim + "'00000001', '" + HostId() + "', '" + std::to_string(dead) + "', {sysdate})");
  Sql(claim + "'00000002', '" + HostId() + "', '" + std::to_string(zombie) + "', {sysdate})");
  Sql(claim + "'00000003', '" + HostId() + "', '" + std::to_string(getpid()) + "', {sysdate})");
  Sql(claim + "'00000004', 'elsewhere', '4711', '2026-01-01 00:00:00')");

  int pid = TestRun_Start(Args("00000001", "00000004"), plant_.deploy.workdir);
  // The batch takes over the claims left behind and then waits for the live one, however long it
  // takes. How soon it gets there depends on the machine's load: the test waits for it (up to two
  // minutes) instead of for a fixed time.
  const std::vector<std::string> want = {"00000003|" + std::to_string(getpid()), "00000004|4711"};
  std::vector<std::string> held;
  for (int i = 0; i < 1200; i++) {
    held = Rows("select MltPnr, MltArg from Kvs561Mlt where MltErf='Nza_PNR' order by MltPnr");
    if (held == want) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(held, want);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the batch must still wait for person 3";
  Sql("delete from Kvs561Mlt where MltErf='Nza_PNR' and MltPnr='00000003'");
  EXPECT_EQ(TestRun_Wait(pid), 0);
  waitpid(zombie, nullptr, 0);

  EXPECT_EQ(Rows("select count(*) from Kvs561Mlt where MltErf='Nza_PNR'"), std::vector<std::string>{"0"});
  int takenOver = 0;
  for (const std::string& r : Log()) takenOver += r.find("taken over") != std::string::npos;
  EXPECT_EQ(takenOver, 3);
  // Waiting for a claim, or finding it held, is no failed write: the run's summary counts none.
  std::string ende;
  for (const std::string& r : Log())
    if (r.find("Ende Personentage:") != std::string::npos) ende = r;
  EXPECT_NE(ende.find("Schreibfehler:0|0"), std::string::npos) << ende;
  // All four persons were computed.
  EXPECT_EQ(Rows("select count(distinct NzaPnr) from Kvs590Nza where NzaSa=7"), std::vector<std::string>{"4"});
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
      {"not unique", "Kvs561Mlt_person",
       "drop index Kvs561Mlt_person; create index Kvs561Mlt_person on Kvs561Mlt (MltPnr)"},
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
    if (std::string(c.name) == "not unique") Sql("drop index Kvs561Mlt_person");
    const std::vector<std::string> before = Rows(dump);
    std::string admin = GetParam() == "sqlite" ? plant_.service : plant_.service + "?user=" + plant_.login;
    TestResult init = TestRun_Exec({QUINDREL_ADMIN, "init", admin}, "/");
    EXPECT_EQ(init.exitCode, 0) << init.out;
    EXPECT_EQ(Rows(dump), before) << "init touches no data";
    EXPECT_EQ(TestRun_Exec(Args("00000001", "00000001"), plant_.deploy.workdir).exitCode, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ClaimTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace claim_test
