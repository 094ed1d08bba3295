// What the batch computes never depends on how the database plans its statements: a run after the
// planner's statistics were written (by the batch's own close, or by an administrator's ANALYZE)
// computes exactly what a run without them computes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/TestPlant.h"
#include "tests/support/TestRun.h"

namespace plan_test {

class PlanTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!TestDb_ShortService(GetParam(), &login_, &service_)) GTEST_SKIP() << GetParam() << " is not configured";
    Verbinden();
  }
  void TearDown() override { Db_Close(); }
  void Verbinden() {
    DbStatus st = Db_Open((login_ + "/@" + service_).c_str());
    ASSERT_EQ(st, kDbOk) << Db_LastOpenError();
  }
  void Starten(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    Db_Close();
    if (deploy_.root.empty()) deploy_ = TestRun_Deploy(login_, "", service_);
    std::vector<std::string> argv = {QUINDREL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    TestResult r = TestRun_Exec(argv, deploy_.workdir, env);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    Verbinden();
  }
  std::string login_, service_;
  TestDeploy deploy_;
};

// A small plant with a single working-time rule: the second run of the same database once found no time
// model at all, because the first run's close had written statistics with which SQLite planned the time
// model's read with a Bloom filter that dropped the row. The runs leave every optimisation of SQLite's
// planner on, Bloom filters included: the read must not rest on their being switched off.
TEST_P(PlanTest, ASecondRunOnTheSameDatabaseFindsTheTimeModel) {
  Fx_Nzp(1);
  Fx_Kalender("20240301", "20240310");
  Fx_Regel("R1", "20240101", nullptr, 420, 960, 420, 960, 480);
  Fx_Person("00000001", 1);
  for (const char* day : {"20240304", "20240305"}) {
    std::string d = day;
    Fx_Ztg("00000001", d, "R1");
    Fx_Tag("00000001", d, d + "070000", d + "160000");
    Fx_Bup("00000001", d + "070000", d + "160000");
    Fx_Nza(1, "APL1", "AUF1", "10", "00000001", d + "080000", d + "120000", "PA", "PE");
  }
  const std::vector<std::string> everyOptimisation = {"QUINDREL_SQLITE_OPTIMIZATIONS=all"};
  Starten({"20240304", "20240304", "00000001", "00000001", "RUN4"}, everyOptimisation);
  Starten({"20240305", "20240305", "00000001", "00000001", "RUN5"}, everyOptimisation);
  EXPECT_EQ(TestDb_Rows("select ErrFnr from Kvs554Err"), std::vector<std::string>{});
  EXPECT_EQ(Fx_Rows("select NzaSa, NzaDtm, cast(NzaNzr*100 as integer), cast(NzaIst*100 as integer) from "
                    "Kvs590Nza where NzaSa in (6, 7) order by NzaDtm, NzaSa",
                    {1}),
            (std::vector<std::string>{"6|20240304070000|24000|0", "7|20240304070000|24000|54000",
                                      "6|20240305070000|24000|0", "7|20240305070000|24000|54000"}));
}

// How the planner is left for a run.
enum class Planner {
  kNoStatistics,      // no statistics before any process of the run
  kLeftByTheBatch,    // none at first, then what each process's close leaves for the next; the
                      // parameter run is made twice, so that every person-day is computed with them
  kAnalyzed,          // ANALYZE before the run and again and again while it runs
  kOptimisationsOff,  // statistics present, every optional optimisation of SQLite switched off
  kOptimisationsOn,   // statistics present, every optimisation of SQLite on, Bloom filters included
};

const char kFrom[] = "20261102";
const char kTo[] = "20261107";

// A demo plant; with oneRule, every day is assigned the one version of one rule, as on a small plant.
bool MakePlant(const std::string& kind, bool oneRule, TestPlant* p) {
  if (!TestPlant_Demo(kind, 12, 6, kFrom, 7, p)) return false;
  if (oneRule) {
    TestPlant_Open(*p);
    TestDb_Exec("update Kvs329Ztg set ZtgAzt='TAG'");
    TestDb_Exec("delete from Kvs140Azv where AzvNum<>'TAG' or {d:AzvGvo}>(select min({d:AzvGvo}) from Kvs140Azv)");
    EXPECT_EQ(TestDb_Rows("select count(*) from Kvs140Azv"), std::vector<std::string>{"1"});
    Db_Close();
  }
  return true;
}

// A parameter run over the whole plant and then a marker run, each a process of its own, and the
// result tables they leave.
std::set<std::string> Compute(const TestPlant& p, Planner planner) {
  std::vector<std::string> env;
  if (planner == Planner::kOptimisationsOff) env.push_back("QUINDREL_SQLITE_OPTIMIZATIONS=off");
  if (planner == Planner::kOptimisationsOn) env.push_back("QUINDREL_SQLITE_OPTIMIZATIONS=all");
  std::vector<const char*> firsts = {"00000001", "00000000"};
  if (planner == Planner::kLeftByTheBatch) {
    if (!TestPlant_Statistics(p, false)) return {};
    firsts.insert(firsts.begin(), "00000001");
  }
  for (const char* first : firsts) {
    const char* last = first[7] == '1' ? "99999999" : "00000000";
    auto run = [&] {
      TestResult r = TestRun_Exec(TestPlant_Args(kFrom, kTo, first, last, "PLAN"), p.deploy.workdir, env);
      EXPECT_EQ(r.exitCode, 0) << r.out;
    };
    if (planner == Planner::kNoStatistics) {
      // The batch's own close writes statistics: remove them before every process.
      if (!TestPlant_Statistics(p, false)) return {};
      run();
    } else if (planner == Planner::kAnalyzed) {
      TestPlant_AnalyzeWhile(p, run);
    } else if (planner == Planner::kOptimisationsOff || planner == Planner::kOptimisationsOn) {
      TestPlant_Statistics(p, true);
      run();
    } else {
      run();
    }
  }
  return TestPlant_Results(p);
}

TEST_P(PlanTest, ResultsAreTheSameWithAndWithoutStatistics) {
  for (bool oneRule : {false, true}) {
    SCOPED_TRACE(oneRule ? "one rule" : "demo plant");
    TestPlant plant;
    ASSERT_TRUE(MakePlant(GetParam(), oneRule, &plant));
    const std::set<std::string> reference = Compute(plant, Planner::kNoStatistics);
    if (reference.empty()) GTEST_SKIP() << "the statistics cannot be removed on this server";
    ASSERT_GT(reference.size(), 100u);
    std::vector<Planner> others = {Planner::kLeftByTheBatch, Planner::kAnalyzed};
    if (GetParam() == "sqlite") others.insert(others.end(), {Planner::kOptimisationsOff, Planner::kOptimisationsOn});
    for (Planner planner : others) {
      ASSERT_TRUE(MakePlant(GetParam(), oneRule, &plant));
      EXPECT_EQ(TestPlant_Difference(reference, Compute(plant, planner)), "")
          << (planner == Planner::kLeftByTheBatch    ? "statistics left by the batch"
              : planner == Planner::kAnalyzed        ? "analysed"
              : planner == Planner::kOptimisationsOff ? "optimisations off"
                                                      : "every optimisation on");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, PlanTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace plan_test
