// The day check, the whole build of a person-day in its order, the numbering, and the cleanup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/DbMlt.h"
#include "nzm/MltAufbau.h"
#include "nzm/PersonDay.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/TestFault.h"

namespace mlt_aufbau_test {

const char kStamp[] = "20260101120000";
const char kPnr[] = "00001000";
const char kDay[] = "20040301";

// Fixture for the whole person-day. SetUp writes a calendar from 20040220 to 20040310 so that the
// previous and the next day exist. It also leaves a PersonDay holding only the person and the day,
// which is the input each test hands to PA_TagPruefen.
class MltAufbauTest : public MltDbTest {
 protected:
  void SetUp() override {
    MltDbTest::SetUp();
    // When the base setup has skipped the test, no calendar rows are written and no PersonDay is
    // prepared.
    if (IsSkipped()) return;
    Fx_Kalender("20040220", "20040310");
    // Zeroing first gives every field not set below a defined value, so the byte-wise memcmp
    // checks later compare only what PA_TagPruefen wrote.
    memset(&pd_, 0, sizeof pd_);
    Db_Copy(pd_.ZtgPnr, kPnr);
    Db_Copy(pd_.ZtgVon, kDay);
  }
  PersonDay pd_;
};

// Three versions of R000001 start on 20040101, 20040201 and 20040302; the day 20040301 must get
// the 20040201 version, PS2 with 420/960/430/950/480. BakJtg 61 is 31 + 29 + 1, the day's number
// in the leap year 2004.
TEST_P(MltAufbauTest, TheDayCheckTakesTheNewestRuleVersionValidOnTheDay) {
  Fx_Regel("R000001", "20040101", "PS1", 100, 200, 300, 400, 450);
  Fx_Regel("R000001", "20040201", "PS2", 420, 960, 430, 950, 480);
  Fx_Regel("R000001", "20040302", "PS3", 1, 2, 3, 4, 5);  // valid only from the next day
  Fx_Ztg(kPnr, kDay, "R000001", "AGR9", "FT");
  Fx_Ztg(kPnr, "20040302", "R000001");
  // Set flags and stale TagText, so the check can be seen to reset them to 0 and 20 asterisks.
  pd_.TgbFlag = pd_.BupFlag = pd_.ArbFlag = 1;
  Db_Copy(pd_.TagText, "left from yesterday");
  ASSERT_EQ(PA_TagPruefen(&pd_), 1);
  EXPECT_STREQ(pd_.ZtgPnr, kPnr);
  EXPECT_STREQ(pd_.ZtgVon, kDay);
  EXPECT_STREQ(pd_.ZtgAzt, "R0000");  // the context keeps 5 of the 7 characters
  EXPECT_STREQ(pd_.AzvPsm, "PS2");
  EXPECT_EQ(pd_.AzvMav, 420);
  EXPECT_EQ(pd_.AzvMab, 960);
  EXPECT_EQ(pd_.AzvNov, 430);
  EXPECT_EQ(pd_.AzvNob, 950);
  EXPECT_EQ(pd_.AzvGlv, 11);
  EXPECT_EQ(pd_.AzvKeb, 14);
  EXPECT_EQ(pd_.AzvSol, 480);
  EXPECT_EQ(pd_.BakWch, 9);
  EXPECT_EQ(pd_.BakWtg, 5);
  EXPECT_EQ(pd_.BakJtg, 61);
  EXPECT_STREQ(pd_.ZtgTtp, "FT");
  EXPECT_STREQ(pd_.ZtgAgr, "AGR9");
  EXPECT_EQ(pd_.TgbFlag + pd_.BupFlag + pd_.ArbFlag, 0);
  EXPECT_STREQ(pd_.TagText, "********************");
  EXPECT_EQ(Fx_Protokoll(), std::vector<std::string>{});
}

// Fx_Gaz gives the day personal minutes 360/900/370/890, which overwrite Mav, Mab, Nov and Nob.
// Sol 480 and Glv 11 still come from the rule, and the Gaz row of 20040302 is not read.
TEST_P(MltAufbauTest, PersonalFramesReplaceTheFourFrameValuesOnly) {
  Fx_Regel("R1", "20040101", nullptr, 420, 960, 430, 950, 480);
  Fx_Ztg(kPnr, kDay, "R1");
  Fx_Gaz(kPnr, kDay, 360, 900, 370, 890);
  Fx_Gaz(kPnr, "20040302", 1, 2, 3, 4);  // another day
  Fx_Tag(kPnr, kDay, "20040301060000", "20040301160000");
  ASSERT_EQ(PA_TagPruefen(&pd_), 1);
  EXPECT_EQ(pd_.AzvMav, 360);
  EXPECT_EQ(pd_.AzvMab, 900);
  EXPECT_EQ(pd_.AzvNov, 370);
  EXPECT_EQ(pd_.AzvNob, 890);
  EXPECT_EQ(pd_.AzvSol, 480);
  EXPECT_EQ(pd_.AzvGlv, 11);
  // The attendance entries stand in the personal target window.
  int32_t counter = 0;
  // With no booking pair, the attendance builder writes the target window: Nov 370 is 06:10 and
  // Nob 890 is 14:50, as the KM and GH times show.
  Mlt_PA_Daten_PZM(kStamp, &pd_, &counter);
  EXPECT_EQ(Fx_Liste(kStamp), (std::vector<std::string>{"1|KM|20040301061000", "2|GH|20040301145000"}));
}

// The only rule version starts after the day. The check then returns 0, leaves every byte of pd as
// it was, and writes exactly one protocol row 7004 and no message.
TEST_P(MltAufbauTest, ADayWithoutTimeModelWritesOneRow7004) {
  Fx_Regel("R1", "20040401", nullptr, 420, 960, 430, 950);  // not yet valid on the day
  Fx_Ztg(kPnr, kDay, "R1");
  PersonDay before = pd_;
  EXPECT_EQ(PA_TagPruefen(&pd_), 0);
  EXPECT_EQ(memcmp(&before, &pd_, sizeof pd_), 0);
  EXPECT_EQ(Fx_Protokoll(), std::vector<std::string>{"00001000|7004|20040301000001||BDE|NZM|Nza_MPA||0"});
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});
}

TEST_P(MltAufbauTest, ATimeModelThatCannotBeReadLeavesTheDayOut) {
  // The context holds another day's model; it must not be computed with it.
  Fx_Regel("R1", "20040101", nullptr, 420, 960, 430, 950, 480);
  // A first check on 20040229 fills pd with a valid model; only ZtgVon is then moved to 20040301
  // for the failing read.
  Fx_Ztg(kPnr, "20040229", "R1");
  Db_Copy(pd_.ZtgVon, "20040229");
  ASSERT_EQ(PA_TagPruefen(&pd_), 1);
  Db_Copy(pd_.ZtgVon, kDay);
  TestFault_Install({{"Ztg_", kDbNoTable}});  // as if the time model table were missing
  PersonDay before = pd_;
  // A failed read returns 0 without touching pd and reports the open, but unlike a missing version
  // it writes no 7004 row.
  EXPECT_EQ(PA_TagPruefen(&pd_), 0);
  EXPECT_EQ(memcmp(&before, &pd_, sizeof pd_), 0);
  EXPECT_EQ(Meldungen(), std::vector<std::string>{"PA_TagPruefen|Ztg_PnrTag_Open|" + std::to_string(kDbNoTable)});
  EXPECT_EQ(Fx_Protokoll(), std::vector<std::string>{});
}

// The entry numbered 40 under kStamp makes the numbering start at 41; the 90 under the other stamp
// has no effect. KM, BP and EP get 41 to 43, then PU 44 and BG/EG 45 and 46, so each builder
// numbers its entries before the next one starts. BP 42 at 16:00 and EP 43 at 16:30 are the model
// break 960..990 in minutes.
TEST_P(MltAufbauTest, TheBuildWritesEveryBuilderInOrderAndSameSecondsKeepIt) {
  Fx_Regel("R1", "20040101", "PS1", 420, 960, 420, 960);
  Fx_Ztg(kPnr, kDay, "R1");
  Fx_Tag(kPnr, kDay, "20040301070000", "20040301160000");
  Fx_Bup(kPnr, "20040301070000", "20040301160000");
  Fx_Pse("PS1", 1, 960, 990);  // a model break at the departure second
  Fx_Map(kPnr, "20040229", "20040229100000", "APL1", "AUF1", "10", "1");
  Fx_Nza(1, "APL1", "AUF1", "10", kPnr, "20040301070000", "20040301150000", "BG", "EG");
  // An entry left under the stamp raises the start of the numbering; another stamp's entry does not.
  TestDb_Exec("insert into Kvs561Mlt (MltErf, MltDat, MltLfn, MltObj, MltMdt) values "
              "('Nza_MPA', '" + std::string(kStamp) + "', 40, 'XX', '2004-03-01 00:00:00')");
  TestDb_Exec("insert into Kvs561Mlt (MltErf, MltDat, MltLfn, MltObj, MltMdt) values "
              "('Nza_MPA', '20260101115959', 90, 'XX', '2004-03-01 00:00:00')");
  ASSERT_EQ(PA_TagPruefen(&pd_), 1);
  Mlt_PA_Aufbau(kStamp, &pd_, 1);
  EXPECT_EQ(Fx_Liste(kStamp),
            (std::vector<std::string>{"40|XX|20040301000000", "41|KM|20040301070000", "44|PU|20040301070000",
                                      "45|BG|20040301070000", "46|EG|20040301150000", "42|BP|20040301160000",
                                      "999|GH|20040301160000", "43|EP|20040301163000"}));
  EXPECT_EQ(pd_.BupFlag, 1);
  EXPECT_EQ(pd_.ArbFlag, 1);
  // TagText is the day's begin and end as day, month, two-digit year and hhmm: 01 03 04 0700
  // followed by 01 03 04 1600.
  EXPECT_STREQ(pd_.TagText, "01030407000103041600");
  EXPECT_EQ(Fx_Protokoll(), std::vector<std::string>{});

  // The cleanup empties this stamp's list, the departure numbered 999 included, and nothing else.
  Mlt_PA_Loeschen(kStamp);
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{"Nza_MPA|20260101115959|90"});
  int32_t counter = 0;
  // Once the stamp's list is empty, Mlt_MaxLfn yields 0 for it.
  Mlt_MaxLfn(kStamp, "Nza_MPA", &counter);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});
}

TEST_P(MltAufbauTest, WithoutStepsTheBuildStopsAfterTheBreaks) {
  Fx_Regel("R1", "20040101", nullptr, 420, 960, 420, 960);
  Fx_Ztg(kPnr, kDay, "R1");
  Fx_Tag(kPnr, kDay, "20040301070000", "20040301160000");
  Fx_Map(kPnr, "20040229", "20040229100000", "APL1", "AUF1", "10", "1");
  ASSERT_EQ(PA_TagPruefen(&pd_), 1);
  // The last argument is 0 here. The list holds only KM and GH, with no entry from the Map row and
  // no 7003 row, so the step builders are not run.
  Mlt_PA_Aufbau(kStamp, &pd_, 0);
  EXPECT_EQ(Fx_Liste(kStamp), (std::vector<std::string>{"1|KM|20040301070000", "2|GH|20040301160000"}));
  EXPECT_EQ(Fx_Protokoll(), std::vector<std::string>{});  // no 7003 either
  Mlt_PA_Loeschen(kStamp);
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
}

TEST_P(MltAufbauTest, TwoDeparturesNumbered999AreBothCleanedUp) {
  // A pair wholly before the window and a later pair ending the day each write a "GH" numbered 999.
  Fx_Regel("R1", "20040101", nullptr, 420, 960, 420, 960);
  Fx_Ztg(kPnr, kDay, "R1");
  // The pair 05:00..06:00 lies wholly before the 07:00 window, so its KM and GH 999 both land on
  // 07:00. The later pair starts with EP at 08:00, and because it ends on the day's end 15:00 it
  // writes the second GH 999.
  Fx_Tag(kPnr, kDay, "20040301050000", "20040301150000");
  Fx_Bup(kPnr, "20040301050000", "20040301060000");
  Fx_Bup(kPnr, "20040301080000", "20040301150000");
  ASSERT_EQ(PA_TagPruefen(&pd_), 1);
  Mlt_PA_Aufbau(kStamp, &pd_, 1);
  EXPECT_EQ(Fx_Liste(kStamp), (std::vector<std::string>{"1|KM|20040301070000", "999|GH|20040301070000",
                                                        "2|EP|20040301080000", "999|GH|20040301150000"}));
  Mlt_PA_Loeschen(kStamp);
  EXPECT_EQ(Fx_AlleEintraege(), std::vector<std::string>{});
}

// Each TEST_P runs once for each backend that TestDb_Backends lists, named by TestDbName.
INSTANTIATE_TEST_SUITE_P(Backends, MltAufbauTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace mlt_aufbau_test
