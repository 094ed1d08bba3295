// Work-state entries: the message states recorded before the frame start, carried to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nzm/MltAufbau.h"
#include "nzm/PersonDay.h"
#include "tests/nzm/MltTestDb.h"

namespace mlt_map_test {

const char kStamp[] = "20260101120000";
const char kPnr[] = "00001000";
const char kDay[] = "20040301";

class MltMapTest : public MltDbTest {
 protected:
  // Sets up one person day whose rule R1 has frame start mav minutes, with 960, 420 and 960 as the
  // rule's other minute values. The check must return 1 before the tests build entries from pd_.
  // With mav 420 the frame start F is 07:00, and every carried entry below is stamped
  // 20040301070000.
  void Tag(int mav) {
    Fx_Kalender("20040220", "20040310");
    Fx_Regel("R1", "20000101", nullptr, mav, 960, 420, 960);
    Fx_Ztg(kPnr, kDay, "R1");
    // Zeroed first so that only the person number and day are set when PA_TagPruefen reads the
    // struct.
    memset(&pd_, 0, sizeof pd_);
    Db_Copy(pd_.ZtgPnr, kPnr);
    Db_Copy(pd_.ZtgVon, kDay);
    ASSERT_EQ(PA_TagPruefen(&pd_), 1);
  }
  // coalesce turns NULL columns into "", so an absent object or state code compares as an empty
  // field.
  std::vector<std::string> Eintraege() {
    return TestDb_Rows("select MltLfn, coalesce(MltObj,''), MltPnr, MltApl, MltApk, MltApp, coalesce(Mlt00E,''), "
                       "coalesce(Mlt00R,''), coalesce(Mlt00A,''), coalesce(Mlt00S,''), coalesce(Mlt00U,''), "
                       "MltArg, MltEmo, MltTtp, MltWoc, MltJwo from Kvs561Mlt order by MltLfn");
  }
  PersonDay pd_;
};

// Only APL1 (the day before) and APL2 (one minute before F) qualify. APL6 is recorded before F as
// well and differs from APL1 only in its object, so its absence shows that rows of another object
// are not carried. The object becomes PU where Map00U is "1" and stays empty where it is "0". Week
// 9 follows from the fixture calendar: 1 March 2004 is day 61, and (61-1)/7+1 = 9.
TEST_P(MltMapTest, StatesRecordedBeforeTheFrameStartAreCarriedToIt) {
  Tag(420);
  Fx_Map(kPnr, "20040229", "20040229100000", "APL1", "AUF1", "10", "1");                 // the day before
  Fx_Map(kPnr, "20040301", "20040301065900", "APL2", "AUF2", "20", "0", "1", "1", "0");  // a minute before F
  Fx_Map(kPnr, "20040301", "20040301070000", "APL3", "AUF3", "30", "1");                 // at F: no
  Fx_Map(kPnr, "20040302", "20040302050000", "APL4", "AUF4", "40", "1");                 // a later day: no
  Fx_Map("00009999", "20040229", "20040229100000", "APL5", "AUF5", "50", "1");          // another person
  TestDb_Exec("update Kvs565Map set MapObj='MPB' where MapApl='APL4'");                  // and another object
  Fx_Map(kPnr, "20040228", "20040228100000", "APL6", "AUF6", "60", "1");
  TestDb_Exec("update Kvs565Map set MapObj='XYZ' where MapApl='APL6'");
  // Each carried state is counted through this pointer, so two entries leave it at 2.
  int32_t counter = 0;
  Mlt_PA_MapStatus(kStamp, &pd_, &counter);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(Fx_Liste(kStamp), (std::vector<std::string>{"1|PU|20040301070000", "2||20040301070000"}));
  // Map00U goes to Mlt00S; Mlt00U stays empty.
  EXPECT_EQ(Eintraege(), (std::vector<std::string>{"1|PU|00001000|APL1|AUF1|10|1|0|0|1||R1|AGR1|AT|9|2004",
                                                   "2||00001000|APL2|AUF2|20|1|1|0|0||R1|AGR1|AT|9|2004"}));
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});
}

// F is derived from mav. 1440 gives 23:59:59 rather than midnight of the next day, and a negative
// mav gives 00:00:00. A state exactly at F is not "before" it, which is why 23:59:59 and 00:00:00
// carry nothing.
TEST_P(MltMapTest, EdgesOfTheFrameStartAndNullColumns) {
  struct Fall {
    const char* name;
    int mav;
    std::string mdt, mzt;
    const char* u;
    std::vector<std::string> liste;
  };
  const std::vector<Fall> faelle = {
      {"frame start 1440 is 23:59:59: a state at 23:59:00 is carried", 1440, "20040301", "20040301235900", "1",
       {"1|PU|20040301235959"}},
      {"frame start 1440: a state at 23:59:59 is not", 1440, "20040301", "20040301235959", "1", {}},
      {"a frame start below 0 counts as 0: nothing of the day is before it", -60, "20040301", "20040301000000",
       "1", {}},
      // A state without a recording date is older than any day; without Map00U it is not interrupted.
      {"NULL date and NULL state: carried without a code", 420, "", "20040301050000", nullptr,
       {"1||20040301070000"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    // Each case opens the database anew before inserting its rows, so rows from one case do not
    // reach the next.
    ASSERT_TRUE(TestDb_Open(GetParam()));
    Tag(f.mav);
    // Passing nullptr for e, r and a leaves the recorded state columns NULL, alongside whatever
    // f.u gives for Map00U.
    Fx_Map(kPnr, f.mdt, f.mzt, "APL1", "AUF1", "10", f.u, nullptr, nullptr, nullptr);
    int32_t counter = 0;
    Mlt_PA_MapStatus(kStamp, &pd_, &counter);
    EXPECT_EQ(Fx_Liste(kStamp), f.liste);
  }
}

// The insert is written raw so that its texts exceed the work-list widths. Apl goes from 11 to 10
// chars, Apk from 13 to 12, App from 6 to 5, and Map00E "10" is cut to "1".
TEST_P(MltMapTest, LongerTextsAreCutToTheirFields) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "the column widths of this backend refuse longer texts";
  Tag(420);
  TestDb_Exec("insert into Kvs565Map (MapBnr, MapObj, MapPnr, MapApl, MapApk, MapApp, Map00E, Map00R, Map00A, "
              "Map00U, MapMdt, MapMzt) values (1, 'MPA', '00001000', 'APL45678901', 'AUF4567890123', "
              "'123456', '10', '0', '0', '1', '2004-02-29 00:00:00', '2004-02-29 10:00:00')");
  int32_t counter = 0;
  Mlt_PA_MapStatus(kStamp, &pd_, &counter);
  EXPECT_EQ(TestDb_Rows("select MltLfn, MltObj, MltApl, MltApk, MltApp, Mlt00E from Kvs561Mlt"),
            std::vector<std::string>{"1|PU|APL4567890|AUF456789012|12345|1"});
}

// Runs every test once per backend that TestDb_Backends reports, named by TestDbName.
INSTANTIATE_TEST_SUITE_P(Backends, MltMapTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace mlt_map_test
