// The real batch on a demo plant: killed at random moments and run again, and several processes over
// disjoint person ranges at once, must end with the result tables of one uninterrupted run. Both with
// the planner's statistics present from the start and without any, where each process's close writes
// them while the others still run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "db/DbDb.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestPlant.h"

namespace safety_test {

const char kFrom[] = "20261102";
const char kTo[] = "20261107";

class SafetyTest : public ::testing::TestWithParam<std::tuple<std::string, bool>> {
 protected:
  void TearDown() override { Db_Close(); }

  // A fresh demo plant of the kind, with or without statistics.
  bool Plant() {
    if (!TestPlant_Demo(std::get<0>(GetParam()), 12, 6, kFrom, 7, &plant_)) return false;
    return TestPlant_Statistics(plant_, std::get<1>(GetParam()));
  }

  static std::vector<std::string> Args(const char* first, const char* last) {
    return TestPlant_Args(kFrom, kTo, first, last, "SAFE");
  }

  int Run(const std::vector<std::string>& args) const { return TestRun_Exec(args, plant_.deploy.workdir).exitCode; }

  TestPlant plant_;
};

TEST_P(SafetyTest, KilledAtAnyMomentAndRunAgainEndsAsAnUninterruptedRun) {
  if (!Plant()) GTEST_SKIP() << "not configured";
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run(Args("00000001", "99999999")), 0);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(Run(Args("00000000", "00000000")), 0);
  const std::set<std::string> reference = TestPlant_Results(plant_);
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
      int pid = TestRun_Start(args, plant_.deploy.workdir);
      std::this_thread::sleep_for(std::chrono::microseconds(at));
      kill(pid, SIGKILL);
      TestRun_Wait(pid);
      ASSERT_EQ(Run(args), 0);
    }
    EXPECT_EQ(TestPlant_Difference(reference, TestPlant_Results(plant_)), "") << "seed " << s << ", round " << round;
  }
}

TEST_P(SafetyTest, ProcessesOverDisjointRangesAtOnceEndAsOneProcess) {
  if (!Plant()) GTEST_SKIP() << "not configured";
  ASSERT_EQ(Run(Args("00000001", "99999999")), 0);
  const std::set<std::string> reference = TestPlant_Results(plant_);

  ASSERT_TRUE(Plant());
  // Started back to back, so they begin in the same second.
  const char* ranges[][2] = {{"00000001", "00000003"}, {"00000004", "00000006"}, {"00000007", "00000009"},
                             {"00000010", "99999999"}};
  std::vector<int> pids;
  for (auto& r : ranges) pids.push_back(TestRun_Start(Args(r[0], r[1]), plant_.deploy.workdir));
  for (int pid : pids) EXPECT_EQ(TestRun_Wait(pid), 0);
  EXPECT_EQ(TestPlant_Difference(reference, TestPlant_Results(plant_)), "");
  // Every pass left its work list empty.
  TestPlant_Open(plant_);
  EXPECT_EQ(TestDb_Rows("select count(*) from Kvs561Mlt where MltErf='Nza_MPA'"), std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(Backends, SafetyTest,
                         ::testing::Combine(::testing::ValuesIn(TestDb_Backends()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<SafetyTest::ParamType>& info) {
                           return std::get<0>(info.param) + (std::get<1>(info.param) ? "_statistics" : "_none");
                         });

}  // namespace safety_test
