// Both run modes end to end: the batch program started with its five arguments on a deployed
// configuration, and what it leaves in the database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/DbDb.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/TestRun.h"

namespace lauf_ende_test {

class LaufEndeTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!TestDb_ShortService(GetParam(), &login_, &service_)) GTEST_SKIP() << GetParam() << " is not configured";
    Verbinden();
    Fx_Kalender("20040228", "20040305");
    Fx_Nzp(1);
    Fx_Person("00001000", 0);
    Fx_Person("00001001", 1);
    Fx_Regel("R1", "20000101", "PS1", 420, 960, 420, 960, 480);
    Fx_Pse("PS1", 1, 720, 750);
    Fx_Ztg("00001001", "20040301", "R1");  // none on 20040302
    Fx_Tag("00001001", "20040301", "20040301065000", "20040301161000");
    Fx_Bup("00001001", "20040301065000", "20040301161000");
    Fx_Nza(1, "APL1", "AUF1", "10", "00001001", "20040301080000", "20040301120000", "PA", "PE");
    Db_Close();  // the program works on the database alone
    deploy_ = TestRun_Deploy(login_, "secret", service_);
  }
  void TearDown() override { Db_Close(); }
  void Verbinden() {
    DbStatus st = Db_Open((login_ + "/secret@" + service_).c_str());
    ASSERT_EQ(st, kDbOk) << Db_LastOpenError();
  }
  void Starten(const std::vector<std::string>& args) {
    Db_Close();
    std::vector<std::string> argv = {QUINDREL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    TestResult r = TestRun_Exec(argv, deploy_.workdir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    Verbinden();
  }
  static std::vector<std::string> Protokoll() {
    return Fx_Rows("select ErrPnr, ErrFnr, ErrEdt from Kvs554Err where ErrFnr in (7003, 7004, 7005) "
                   "order by ErrPnr, ErrEdt, ErrFnr",
                   {2});
  }
  std::string login_, service_;
  TestDeploy deploy_;
};

TEST_P(LaufEndeTest, TheParameterRun) {
  Starten({"20040301", "20040302", "00001000", "00001999", "RECORDER1"});
  EXPECT_EQ(Protokoll(), (std::vector<std::string>{"00001000|7005|20040301000001", "00001001|7004|20040302000001"}));
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
  // The computed day reached the passes: the run status carries the recorder text.
  EXPECT_EQ(TestDb_Rows("select NzpAan, NzpVfh, NzpNfh, NzpAus from Kvs591Nzp"),
            std::vector<std::string>{"0|0|0|RECORDER"});
}

TEST_P(LaufEndeTest, TheMarkerRun) {
  Verbinden();
  Fx_Mrk("NZM", "2004030100", "00001001", "");
  Fx_Mrk("NZM", "2004030200", "00001001", "");
  Fx_Mrk("NZM", "2004030300", "00001000", "");
  Starten({"19990101", "19990101", "00000000", "00000000", "REC"});
  // The command-line days have no effect: each marker names its own.
  EXPECT_EQ(Protokoll(), (std::vector<std::string>{"00001000|7005|20040303000001", "00001001|7004|20040302000001"}));
  EXPECT_EQ(TestDb_Rows("select MrkKng from Kvs563Mrk where MrkKng='NZM'"), std::vector<std::string>{});
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
  EXPECT_EQ(TestDb_Rows("select NzpAus from Kvs591Nzp"), std::vector<std::string>{"REC"});
}

INSTANTIATE_TEST_SUITE_P(Backends, LaufEndeTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace lauf_ende_test
