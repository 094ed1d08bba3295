// The real batch on a demo plant: killed at random moments and run again, and several processes over
// disjoint person ranges at once, must end with the result tables of one uninterrupted run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/DbDb.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestRun.h"

namespace {

const char kFrom[] = "20261102";
const char kTo[] = "20261107";

// The rows only one side has, a few of each, for a readable failure; empty when the sets are equal.
std::string Difference(const std::set<std::string>& want, const std::set<std::string>& got) {
  std::string out;
  int n = 0;
  for (const std::string& r : want)
    if (!got.count(r) && n++ < 6) out += "\n  missing:    " + r;
  n = 0;
  for (const std::string& r : got)
    if (!want.count(r) && n++ < 6) out += "\n  unexpected: " + r;
  return out;
}

class SafetyTest : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { Db_Close(); }

  // A fresh database of the kind holding the demo plant, and a deployment that names it.
  bool Plant() {
    std::string login;
    if (!TestDb_ShortService(GetParam(), &login, &service_)) return false;
    std::string admin = GetParam() == "sqlite" ? service_ : service_ + "?user=" + login;
    TestResult r = TestRun_Exec({QUINDREL_ADMIN, "demo", admin, "--persons", "12", "--days", "6", "--from", kFrom,
                                 "--seed", "7"},
                                "/");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    deploy_ = TestRun_Deploy(login, "", service_);
    login_ = login;
    return r.exitCode == 0;
  }

  std::vector<std::string> Args(const char* first, const char* last) const {
    return {QUINDREL_BIN, kFrom, kTo, first, last, "SAFE"};
  }

  int Run(const std::vector<std::string>& args) const { return TestRun_Exec(args, deploy_.workdir).exitCode; }

  // The result tables without their clock columns, as a set: a protocol row that a killed run and its
  // rerun both wrote for a person who takes no part is the same row twice.
  std::set<std::string> Results() {
    EXPECT_EQ(Db_Open((login_ + "/@" + service_).c_str()), kDbOk);
    std::set<std::string> out;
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
    for (int q = 0; q < 4; q++)
      for (const std::string& row : TestDb_Rows(queries[q])) out.insert(std::to_string(q) + ":" + row);
    Db_Close();
    return out;
  }

  std::string service_, login_;
  TestDeploy deploy_;
};

TEST_P(SafetyTest, KilledAtAnyMomentAndRunAgainEndsAsAnUninterruptedRun) {
  if (!Plant()) GTEST_SKIP() << GetParam() << " is not configured";
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run(Args("00000001", "99999999")), 0);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(Run(Args("00000000", "00000000")), 0);
  const std::set<std::string> reference = Results();
  ASSERT_GT(reference.size(), 100u);

  std::random_device seed;
  unsigned s = seed();
  std::mt19937 rng(s);
  long window = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  for (int round = 0; round < 3; round++) {
    ASSERT_TRUE(Plant());
    for (bool markers : {false, true}) {
      std::vector<std::string> args = markers ? Args("00000000", "00000000") : Args("00000001", "99999999");
      long at = std::uniform_int_distribution<long>(window / 50, window)(rng);
      int pid = TestRun_Start(args, deploy_.workdir);
      std::this_thread::sleep_for(std::chrono::microseconds(at));
      kill(pid, SIGKILL);
      TestRun_Wait(pid);
      ASSERT_EQ(Run(args), 0);
    }
    EXPECT_EQ(Difference(reference, Results()), "") << "seed " << s << ", round " << round;
  }
}

TEST_P(SafetyTest, ProcessesOverDisjointRangesAtOnceEndAsOneProcess) {
  if (!Plant()) GTEST_SKIP() << GetParam() << " is not configured";
  ASSERT_EQ(Run(Args("00000001", "99999999")), 0);
  const std::set<std::string> reference = Results();

  ASSERT_TRUE(Plant());
  // Started back to back, so they begin in the same second.
  const char* ranges[][2] = {{"00000001", "00000003"}, {"00000004", "00000006"}, {"00000007", "00000009"},
                             {"00000010", "99999999"}};
  std::vector<int> pids;
  for (auto& r : ranges) pids.push_back(TestRun_Start(Args(r[0], r[1]), deploy_.workdir));
  for (int pid : pids) EXPECT_EQ(TestRun_Wait(pid), 0);
  EXPECT_EQ(Difference(reference, Results()), "");
  // Every pass left its work list empty.
  ASSERT_EQ(Db_Open((login_ + "/@" + service_).c_str()), kDbOk);
  EXPECT_EQ(TestDb_Rows("select count(*) from Kvs561Mlt where MltErf='Nza_MPA'"), std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(Backends, SafetyTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace
