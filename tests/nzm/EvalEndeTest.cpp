// The computation end to end: the batch program started on a deployed configuration, from the input
// rows of a person-day to its step row and day row, a rerun that reproduces them, and the marker run
// whose "PZMKOR" marker turns the step rows into "NZA" markers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/DbDb.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/TestRun.h"

namespace eval_ende_test {

const char kPnr[] = "00001001";

class EvalEndeTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!TestDb_ShortService(GetParam(), &login_, &service_)) GTEST_SKIP() << GetParam() << " is not configured";
    Connect();
    // One person on 1 March 2004: frame 06:00-22:00, target window 07:00-16:00 and 480 minutes, a model
    // break 12:00-12:30, one booking pair 06:50-16:10, one work step 08:00-17:00.
    Fx_Kalender("20040228", "20040305");
    Fx_Nzp(1);
    Fx_Person(kPnr, 1);
    Fx_Regel("R1", "20000101", "PS1", 360, 1320, 420, 960, 480);
    Fx_Pse("PS1", 1, 720, 750);
    Fx_Ztg(kPnr, "20040301", "R1");
    Fx_Tag(kPnr, "20040301", "20040301065000", "20040301161000");
    Fx_Bup(kPnr, "20040301065000", "20040301161000");
    Fx_Nza(1, "APL1", "AUF1", "10", kPnr, "20040301080000", "20040301170000", "PA", "PE");
    TestDb_Exec("insert into Kvs501Apk (ApkApk, ApkTnr) values ('AUF1', 'T-100')");
    deploy_ = TestRun_Deploy(login_, "secret", service_);
  }
  void TearDown() override { Db_Close(); }

  void Connect() {
    DbStatus st = Db_Open((login_ + "/secret@" + service_).c_str());
    ASSERT_EQ(st, kDbOk) << Db_LastOpenError();
  }
  void Run(const std::vector<std::string>& args) {
    Db_Close();  // the program works on the database alone
    std::vector<std::string> argv = {QUINDREL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    TestResult r = TestRun_Exec(argv, deploy_.workdir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    Connect();
  }

  // Every column of the step rows and day rows but the clock NzaDat; durations as two-decimal texts
  // through an exact numeric cast, so both backends print them alike.
  static std::vector<std::string> Results() {
    std::string cols;
    for (const char* c : {"NzaNzr", "NzaBzr", "NzaUzr", "NzaPzr", "NzaRbz", "NzaNza", "NzaBzA", "NzaUza",
                          "NzaPza", "NzaAbz", "NzaNzu", "NzaBzu", "NzaPzu", "NzaUbz", "NzaSol", "NzaIst",
                          "NzaPau", "NzaRf1", "NzaRf2", "NzaRf3", "NzaGum", "NzaAum"})
      cols += std::string(", cast(round(") + c + " * 100) as integer)";
    return Fx_Rows("select NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt, NzaBeg, NzaBbn, NzaBln, NzaBmk, "
                   "NzaEnd, NzaEbn, NzaEln, NzaEmk, NzaUbg, NzaRau, NzaVar, Nza00A, Nza00U, Nza00S, NzaEmo, NzaWtg, "
                   "NzaJtg, NzaTtp, NzaJwo, NzaWoc, NzaPzm, NzaMaz, NzaFnr, NzaErf, NzaTnr" + cols +
                       " from Kvs590Nza where NzaSa in (6, 7) order by NzaSa, NzaApl, NzaDtm",
                   {5, 6});
  }

  std::string login_, service_;
  TestDeploy deploy_;
};

// Durations in hundredths (510.00 is 51000), in the order of Results().
const char kStepRow[] =
    "6|APL1|AUF1|10|00001001|20040301060000|20040301220000|0|0|0|BG|0|0|0|EG|0000|0|0|0|0|0|AGR1|5|61|AT|2004|9|0|"
    "0|0|Nza_MPA|T-100|51000|54000|0|3000|0|0|0|0|0|48000|0|0|0|0|0|0|0|0|0|0|0|0";
const char kDayRow[] =
    "7|          |            |     |00001001|20040301070000|20040301160000|0|0|0|BG|0|0|0|EG|0000|0|0|0|0|0|AGR1|"
    "5|61|AT|2004|9|0|0|0|Nza_MPA|%TAG%|51000|54000|0|3000|0|0|0|0|0|48000|0|0|0|0|48000|54000|3000|0|0|0|0|0";

TEST_P(EvalEndeTest, APersonDayFromInputRowsToResultRowsAndARerunReproducesThem) {
  Fx_Mrk("NZM", "0000000000", kPnr, "", "20040301120000", "000000000000", "00000");  // the person marker
  Run({"20040301", "20040301", "00001001", "00001001", "RUN1"});
  std::vector<std::string> rows = Results();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], kStepRow);
  // NzaTnr of the day row is the attendance text of the build; everything else is fixed here.
  std::string day = kDayRow;
  std::string tag = rows[1].substr(rows[1].find("Nza_MPA|") + 8, 20);
  EXPECT_EQ(tag.size(), 20u);
  day.replace(day.find("%TAG%"), 5, tag);
  EXPECT_EQ(rows[1], day);
  EXPECT_EQ(TestDb_Rows("select count(*) from Kvs590Nza where NzaSa in (6, 7) and NzaDat is null"), std::vector<std::string>{"0"});
  EXPECT_EQ(TestDb_Rows("select count(*) from Kvs563Mrk"), std::vector<std::string>{"0"});
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
  EXPECT_EQ(TestDb_Rows("select count(*) from Kvs554Err"), std::vector<std::string>{"0"});

  Run({"20040301", "20040301", "00001001", "00001001", "RUN2"});
  EXPECT_EQ(Results(), rows);
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
}

TEST_P(EvalEndeTest, TheMarkerRunWritesOneCorrectionMarkerPerStepRow) {
  Fx_Mrk("NZM", "2004030100", kPnr, "PZMKOR", "20040301120000", "000000000000", "00000");
  Run({"19990101", "19990101", "00000000", "00000000", "REC"});
  EXPECT_EQ(Results().size(), 2u);
  EXPECT_EQ(Fx_Rows("select MrkKng, MrkApl, MrkApk, MrkApp, MrkPnr, MrkBnr, MrkMdt, MrkObj from Kvs563Mrk "
                    "order by MrkKng",
                    {6}),
            std::vector<std::string>{"NZA|0000000000|AUF1|10|00000000|0|20040301060000|M_A"});
}

INSTANTIATE_TEST_SUITE_P(Eval, EvalEndeTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace eval_ende_test
