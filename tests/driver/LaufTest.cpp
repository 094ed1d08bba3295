// The run modes and the person-day loop: which person-days are computed, the protocol rows 7003, 7004
// and 7005, the run-control row, the markers, and the work list left empty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "db/DbLock.h"
#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "driver/NzmLauf.h"
#include "driver/Params.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/TestFault.h"

namespace lauf_test {

class LaufTest : public MltDbTest {
 protected:
  void SetUp() override {
    MltDbTest::SetUp();
    if (IsSkipped()) return;
    Fx_Kalender("20040220", "20040310");
    Fx_Regel("R1", "20000101", nullptr, 420, 960, 420, 960);
  }
  static void Parameter(const char* p1, const char* p2, const char* p3, const char* p4, const char* p5) {
    Db_Copy(P1, p1);
    Db_Copy(P2, p2);
    Db_Copy(P3, p3);
    Db_Copy(P4, p4);
    Db_Copy(P5, p5);
  }
  // The run-control row as the run left it: "NzpAak|NzpAan|NzpVfh|NzpNfh|NzpAus|NzpAdt set or null".
  static std::vector<std::string> Nzp() {
    return TestDb_Rows("select NzpAak, NzpAan, NzpVfh, NzpNfh, coalesce(NzpAus,''), "
                       "case when NzpAdt is null then 'null' else 'set' end from Kvs591Nzp order by NzpAak");
  }
  static std::vector<std::string> Marker() {
    return Fx_Rows("select MrkKng, MrkApl, MrkApk, MrkApp, MrkPnr, MrkMdt, coalesce(MrkObj,''), MrkBnr "
                   "from Kvs563Mrk order by MrkKng, MrkApl, MrkApk, MrkMdt",
                   {5});
  }
  // The protocol rows without the fields that never change: "ErrPnr|ErrFnr|ErrEdt|ErrErf".
  static std::vector<std::string> Protokoll() {
    std::vector<std::string> out;
    for (const std::string& r : Fx_Protokoll()) {
      EXPECT_NE(r.find("|BDE|NZM|Nza_MPA||0"), std::string::npos) << r;
      out.push_back(r.substr(0, r.find("|BDE|")));
    }
    return out;
  }
};

TEST_P(LaufTest, TheParameterRunComputesThePersonsAndDaysOfTheRange) {
  Fx_Nzp(1);
  Fx_Person("00001000", 0);
  Fx_Person("00001001", 1);
  Fx_Person("00001002", 2);
  Fx_Person("00002000", 0);  // outside the range
  TestDb_Exec("insert into Kvs510Prv (PrvPnr, PrvGvo, PrvPzm) values ('00001003', NULL, NULL)");
  TestDb_Exec("insert into Kvs510Prv (PrvPnr, PrvGvo, PrvPzm) values ('00001004', '2099-01-01 00:00:00', 0)");
  Fx_Ztg("00001001", "20040301", "R1");  // no time model on 20040302
  Parameter("20040301", "20040302", "00001000", "00001999", "RECORDER1");

  // Nothing reaches the passes (no attendance, no work step, no target time): the recorder text stays
  // empty in the rows and in the run status.
  Nzm_ParameterLauf();
  const std::vector<std::string> once = {
      "00001000|7005|20040301000001|", "00001001|7003|20040301000001|", "00001001|7004|20040302000001|",
      "00001002|7005|20040301000001|", "00001003|7005|20040301000001|"};
  EXPECT_EQ(Protokoll(), once);
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
  EXPECT_EQ(Nzp(), std::vector<std::string>{"1|0|0|0||set"});
  EXPECT_EQ(Meldungen(), std::vector<std::string>{"Tag_PKeyReadk|Mlt_PA_Daten_PZM|1403"});

  // A rerun replaces the rows of the computed person-days; every run adds its own 7005 rows.
  Nzm_ParameterLauf();
  EXPECT_EQ(Protokoll(), (std::vector<std::string>{
                             "00001000|7005|20040301000001|", "00001000|7005|20040301000001|",
                             "00001001|7003|20040301000001|", "00001001|7004|20040302000001|",
                             "00001002|7005|20040301000001|", "00001002|7005|20040301000001|",
                             "00001003|7005|20040301000001|", "00001003|7005|20040301000001|"}));
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
}

// The lock wait's clock, one second on at every pause between two tries.
std::chrono::steady_clock::time_point g_lockClock;
std::chrono::steady_clock::time_point LockNow() { return g_lockClock; }
void LockPause() { g_lockClock += std::chrono::seconds(1); }

// A person another run holds is waited for, said after 60 s and whenever the wait has doubled, and left
// to the holder after 900 s; the pass computes the others.
TEST_P(LaufTest, APersonHeldByAnotherRunIsWaitedForAndThenLeft) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "the other run's lock is taken in SQLite's lock file";
  Fx_Nzp(1);
  Fx_Person("00001000", 1);
  Fx_Person("00001001", 1);
  Fx_Person("00001002", 1);
  Parameter("20040301", "20040301", "00001000", "00001002", "RECORDER1");
  const std::vector<std::string> file = TestDb_Rows("select file from pragma_database_list where name='main'");
  ASSERT_EQ(file.size(), 1u);
  const int fd = open(Db_LockFileOf(file[0]).c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(Db_PersonKey("00001001"));
  fl.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  const size_t leftBefore = Nzm_PersonsLeft().size();
  Nzm_SetLockWaitClock(LockNow, LockPause);
  Nzm_ParameterLauf();
  Nzm_SetLockWaitClock(nullptr, nullptr);
  close(fd);

  std::vector<std::string> said;
  for (const std::string& m : Meldungen())
    if (m.find("Mlt_PersonLock") != std::string::npos) said.push_back(m);
  const std::string held = "Nzm_PA_Lauf|Mlt_PersonLock: person 00001001 held by another run, ";
  const std::string code = "|" + std::to_string(kDbDuplicate);
  EXPECT_EQ(said, (std::vector<std::string>{held + "waited 60 s" + code, held + "waited 120 s" + code,
                                            held + "waited 240 s" + code, held + "waited 480 s" + code,
                                            held + "left after 900 s" + code}));
  ASSERT_EQ(Nzm_PersonsLeft().size(), leftBefore + 1);
  EXPECT_EQ(Nzm_PersonsLeft().back(), "00001001");
  // The persons before and after it were looked at: each has its day without a time model.
  EXPECT_EQ(Protokoll(), (std::vector<std::string>{"00001000|7004|20040301000001|", "00001002|7004|20040301000001|"}));
}

TEST_P(LaufTest, AComputedDaySetsTheRecorderTextAndLeavesNoWorkList) {
  Fx_Nzp(1);
  Fx_Person("00001001", 1);
  Fx_Regel("R8", "20000101", nullptr, 420, 960, 420, 960, 480);
  Fx_Ztg("00001001", "20040301", "R8");
  Fx_Ztg("00001001", "20040302", "R8");
  Fx_Tag("00001001", "20040301", "20040301070000", "20040301160000");
  Fx_Bup("00001001", "20040301070000", "20040301160000");
  Fx_Nza(1, "APL1", "AUF1", "10", "00001001", "20040301080000", "20040301120000", "PA", "PE");
  Parameter("20040301", "20040302", "00001001", "00001001", "RECORDER1");
  Nzm_ParameterLauf();
  // The first day reaches both passes, which take P5 as the recorder text; the second day's 7003 is
  // written after that. Both 8-character fields keep the first 8 characters.
  EXPECT_EQ(Protokoll(), std::vector<std::string>{"00001001|7003|20040302000001|RECORDER"});
  EXPECT_EQ(Nzp(), std::vector<std::string>{"1|0|0|0|RECORDER|set"});
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
}

TEST_P(LaufTest, ThePassesRunByWhatTheBuildFound) {
  // Which passes run depends on booking pairs, work steps and the target time; the step rows of an
  // earlier run go in every case, since a computed person-day ends as a first computation leaves it.
  struct Fall {
    const char* name;
    bool paar, schritt;
    int sol;
    bool schrittPass, tagPass;
  };
  const std::vector<Fall> faelle = {
      {"nothing found, no target time: build and cleanup only", false, false, 0, false, false},
      {"a target time alone: the day pass", false, false, 480, false, true},
      {"booking pairs without work steps: the day pass", true, false, 0, false, true},
      {"work steps: both passes", false, true, 0, true, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(TestDb_Open(GetParam()));
    log_ = Fx_LogStarten();
    Prot_SetErf("");
    Fx_Kalender("20040229", "20040302");
    Fx_Nzp(1);
    Fx_Person("00001001", 1);
    Fx_Regel("R2", "20000101", nullptr, 420, 960, 420, 960, f.sol);
    Fx_Ztg("00001001", "20040301", "R2");
    Fx_Tag("00001001", "20040301", "20040301070000", "20040301160000");
    if (f.paar) Fx_Bup("00001001", "20040301070000", "20040301160000");
    if (f.schritt) Fx_Nza(1, "APL1", "AUF1", "10", "00001001", "20040301080000", "20040301120000", "PA", "PE");
    Fx_Nza(6, "APL9", "AUF9", "99", "00001001", "20040301060000", "20040301063000", "PA", "PE");
    Parameter("20040301", "20040301", "00001001", "00001001", "REC");
    Nzm_ParameterLauf();
    EXPECT_EQ(TestDb_Rows("select NzaApl from Kvs590Nza where NzaSa=6 and NzaApl='APL9'").size(), 0u);
    EXPECT_EQ(TestDb_Rows("select NzaApl from Kvs590Nza where NzaSa=6 and NzaApl='APL1'").size(),
              f.schrittPass ? 1u : 0u);
    EXPECT_EQ(TestDb_Rows("select NzaPnr from Kvs590Nza where NzaSa=7 and NzaPnr='00001001'").size(),
              f.tagPass ? 1u : 0u);
    EXPECT_EQ(Nzp(), std::vector<std::string>{f.tagPass ? "1|0|0|0|REC|set" : "1|0|0|0||set"});
    EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
  }
}

TEST_P(LaufTest, WithoutTheSwitchNothingIsComputedButTheStatusIsWritten) {
  struct Fall {
    const char* name;
    void (*lauf)();
    bool row;  // a run-control row valid today exists
  };
  const std::vector<Fall> faelle = {{"parameter run, NzpAak 0", Nzm_ParameterLauf, true},
                                    {"marker run, NzpAak 0", Nzm_MerkerLauf, true},
                                    {"parameter run, no valid row", Nzm_ParameterLauf, false},
                                    {"marker run, no valid row", Nzm_MerkerLauf, false}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(TestDb_Open(GetParam()));
    log_ = Fx_LogStarten();
    Fx_Kalender("20040301", "20040302");
    Fx_Person("00001000", 0);
    Fx_Mrk("NZM", "2004030100", "00001000", "");
    if (f.row) {
      Fx_Nzp(0);
    } else {
      // Valid from tomorrow, and one that ended long ago: neither is valid today.
      Fx_Nzp(1, Fx_Plus(Fx_Stamp(time(nullptr)), 86400).substr(0, 8), "20991231");
      Fx_Nzp(1, "19990101", "20000101");
    }
    Parameter("20040301", "20040302", "00001000", "00001999", "REC");
    f.lauf();
    EXPECT_EQ(Protokoll(), std::vector<std::string>{});
    EXPECT_EQ(Marker().size(), 1u);  // the marker stays for a later run
    if (f.row) {
      EXPECT_EQ(Nzp(), std::vector<std::string>{"0|0|0|0||set"});
      EXPECT_EQ(Meldungen(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(Nzp(), (std::vector<std::string>{"1|5|6|7|OLD|null", "1|5|6|7|OLD|null"}));
      EXPECT_EQ(Meldungen(), (std::vector<std::string>{"Nzm_Parameter|Nzp_PKeyReadk|1403",
                                                       "Nzm_Parameter|Nzp_PKeyUpd|1403"}));
    }
  }
}

TEST_P(LaufTest, TheMarkerRunComputesEachMarkersDayAndDeletesIt) {
  Fx_Nzp(1);
  Fx_Person("00001001", 1);
  Fx_Person("00001002", 0);
  Fx_Ztg("00001001", "20040301", "R1");
  Fx_Ztg("00001001", "20040303", "R1");  // none on 20040302
  Fx_Mrk("NZM", "2004030100", "00001001", "");
  Fx_Mrk("NZM", "2004030200", "00001001", "");
  Fx_Mrk("NZM", "2004030300", "00001001", "");
  Fx_Mrk("NZM", "2004030500", "00001002", "", "20040305120000", "AUF2");  // person not taking part
  Fx_Mrk("NZA", "2004030100", "00001001", "");                            // another kind: never read
  Parameter("20040101", "20041231", "00000000", "00000000", "REC");
  Nzm_MerkerLauf();
  // Each marker's pass covers its own person and day only; the 7005 row carries the marker's day.
  EXPECT_EQ(Protokoll(), (std::vector<std::string>{"00001001|7003|20040301000001|", "00001001|7004|20040302000001|",
                                                   "00001001|7003|20040303000001|",
                                                   "00001002|7005|20040305000001|"}));
  EXPECT_EQ(Marker(), std::vector<std::string>{"NZA|2004030100|AUF1|10|00001001|20040301120000|M_A|0"});
  EXPECT_EQ(Nzp(), std::vector<std::string>{"1|0|0|0||set"});
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
  EXPECT_EQ(Meldungen(), std::vector<std::string>(2, "Tag_PKeyReadk|Mlt_PA_Daten_PZM|1403"));
}

TEST_P(LaufTest, APzmkorMarkerRunsTheCorrectionPassForItsPersonDay) {
  Fx_Nzp(1);
  Fx_Person("00001001", 1);
  Fx_Person("00001002", 1);
  // No time model: the days fail the day check, and the correction pass runs all the same. It finds
  // the step rows earlier runs left.
  Fx_Nza(6, "APL1", "AUF1", "10", "00001001", "20040301080000", "20040301100000", "PA", "PE");
  Fx_Nza(6, "APL1", "AUF2", "20", "00001001", "20040301100000", "20040301120000", "PA", "PE");
  Fx_Nza(6, "APL1", "AUF3", "30", "00001002", "20040301080000", "20040301100000", "PA", "PE");
  Fx_Mrk("NZM", "2004030100", "00001001", "PZMKOR1");
  Fx_Mrk("NZM", "2004030100", "00001002", "XPZMKOR", "20040301130000");
  Nzm_MerkerLauf();
  EXPECT_EQ(Marker(), (std::vector<std::string>{"NZA|0000000000|AUF1|10|00000000|20040301080000|M_A|0",
                                                "NZA|0000000000|AUF2|20|00000000|20040301100000|M_A|0"}));
  EXPECT_EQ(Protokoll(), (std::vector<std::string>{"00001001|7004|20040301000001|", "00001002|7004|20040301000001|"}));
}

TEST_P(LaufTest, MarkersWhoseDayIsNoDateComputeNothingAndAreDeleted) {
  Fx_Nzp(1);
  Fx_Person("00001001", 1);
  Fx_Person("00001002", 0);
  Fx_Ztg("00001001", "20040301", "R1");
  Fx_Mrk("NZM", "ABCDEFGHIJ", "00001001", "");
  Fx_Mrk("NZM", "0000000000", "00001001", "", "20040301130000");
  Fx_Mrk("NZM", "2004", "00001001", "", "20040301140000");
  Fx_Mrk("NZM", "XYZ", "00001002", "", "20040301150000");
  Nzm_MerkerLauf();
  EXPECT_EQ(Marker(), std::vector<std::string>{});
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
  // The person not taking part gets a 7005 row dated with the marker's text, which is no date: the
  // insert is refused and reported, and nothing else is touched.
  EXPECT_EQ(Protokoll(), std::vector<std::string>{});
  EXPECT_EQ(Meldungen(), std::vector<std::string>{"Write_Protokoll|Err_PKeyIns|" + std::to_string(kDbBadStamp)});
}

TEST_P(LaufTest, RangesThatSelectNothing) {
  Fx_Nzp(1);
  Fx_Person("00001000", 0);
  Fx_Person("00001001", 1);
  Fx_Ztg("00001001", "20040301", "R1");
  // Nobody in the range.
  Parameter("20040301", "20040302", "00005000", "00005999", "REC");
  Nzm_ParameterLauf();
  EXPECT_EQ(Protokoll(), std::vector<std::string>{});
  EXPECT_EQ(Nzp(), std::vector<std::string>{"1|0|0|0||set"});
  // The first day after the last: no day is read, but the person not taking part still gets 7005.
  Parameter("20040305", "20040301", "00001000", "00001999", "REC");
  Nzm_ParameterLauf();
  EXPECT_EQ(Protokoll(), std::vector<std::string>{"00001000|7005|20040305000001|"});
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});
}

TEST_P(LaufTest, ATimeModelThatCannotBeReadSkipsEachDayWithAMessage) {
  Fx_Nzp(1);
  Fx_Person("00001001", 1);
  Fx_Ztg("00001001", "20040301", "R1");
  TestFault_Install({{"Ztg_", kDbNoTable}});  // as if the time model table were missing
  Parameter("20040301", "20040302", "00001001", "00001001", "REC");
  Nzm_ParameterLauf();
  // No day is built with a model of another day: no 7003 from a build, no work list.
  EXPECT_EQ(Protokoll(), std::vector<std::string>{});
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
  EXPECT_EQ(Meldungen(), std::vector<std::string>(2, "PA_TagPruefen|Ztg_PnrTag_Open|" + std::to_string(kDbNoTable)));
}

// A work-list key whose claim failed may be another pass's: the pass takes the next second's key.
TEST_P(LaufTest, AWorkListKeyWhoseClaimFailedIsNotUsed) {
  TestFault_Install({{"Mlt_KeyClaim", kDbLocked, 1}});  // the first claim meets a lock held past the wait
  char stamp[15];
  ASSERT_TRUE(Nzm_PA_ClaimStamp(stamp));
  EXPECT_EQ(TestFault_Hits(), 1);
  EXPECT_EQ(TestDb_Rows("select MltDat from Kvs561Mlt where MltErf='Nza_RSV'"), std::vector<std::string>{stamp});
  EXPECT_EQ(Meldungen(), std::vector<std::string>{"Nzm_PA_Lauf|Mlt_KeyClaim|-54"});
  EXPECT_EQ(Mlt_KeyFree(stamp), kDbOk);
}

TEST_P(LaufTest, AMarkerThatIsAlreadyGoneIsReported) {
  MrkRec gone;
  memset(&gone, 0, sizeof gone);
  Db_Copy(gone.MrkKng, "NZM");
  Db_Copy(gone.MrkApl, "2004030100");
  Db_Copy(gone.MrkPnr, "00001001");
  Get_MerkLoeschen(&gone);
  EXPECT_EQ(Meldungen(), std::vector<std::string>{"Get_MerkLoeschen|Mrk_PKeyDel|1403"});
}

INSTANTIATE_TEST_SUITE_P(Backends, LaufTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace lauf_test
