// Break entries of the break model and the merge pass over the list built so far.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nzm/MltAufbau.h"
#include "nzm/PersonDay.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/TestFault.h"

namespace mlt_pause_test {

const char kStamp[] = "20260101120000";
const char kPnr[] = "00001000";
const char kDay[] = "20040301";

// lfd is the entry's sequence number within a model or window. von and bis are minutes of the day,
// so 720 is 12:00.
struct Pause {
  int lfd, von, bis;
};

// nov and nob are the rule's target begin and end minutes. tagVon and tagBis are the attendance
// stamps and paare the booking pairs. gaps lists calendar days that are left out. liste is the
// expected work list as "MltLfn|MltObj|MltMdt".
struct Fall {
  const char* name;
  const char* psm;  // nullptr: no break model
  int nov, nob;
  std::string tagVon, tagBis;
  std::vector<std::pair<std::string, std::string>> paare;
  std::vector<Pause> modell;
  std::vector<Pause> persoenlich;  // Gps rows of the day
  std::vector<std::string> liste;
  std::vector<std::string> gaps;
};

class MltPauseTest : public MltDbTest {
 protected:
  // Attendance and breaks as the build writes them.
  void Bauen(const Fall& f) {
    Fx_Kalender("20040220", "20040310", f.gaps);
    Fx_Regel("R1", "20000101", f.psm, 0, 1440, f.nov, f.nob);
    Fx_Ztg(kPnr, kDay, "R1");
    Fx_Tag(kPnr, kDay, f.tagVon, f.tagBis);
    for (const auto& p : f.paare) Fx_Bup(kPnr, p.first, p.second);
    for (const Pause& p : f.modell) Fx_Pse("P1", p.lfd, p.von, p.bis);
    Fx_Pse("P2", 1, 600, 615);  // another model, never read
    for (const Pause& p : f.persoenlich) Fx_Gps(kPnr, kDay, p.lfd, p.von, p.bis);
    Fx_Gps(kPnr, "20040302", 1, 100, 200);  // another day's window, never used
    PersonDay pd;
    memset(&pd, 0, sizeof pd);
    Db_Copy(pd.ZtgPnr, kPnr);
    Db_Copy(pd.ZtgVon, kDay);
    ASSERT_EQ(PA_TagPruefen(&pd), 1);
    int32_t counter = 0;
    Mlt_PA_Daten_PZM(kStamp, &pd, &counter);
    Mlt_PA_Pausen_PZM(kStamp, &pd, &counter);
  }
};

TEST_P(MltPauseTest, BreaksAndTheirMerge) {
  // Model minutes become stamps on the day. In the first case 720..765 is 12:00..12:45; it
  // contains the booked break 12:00..12:30, so one BP at 12:00 and one EP at 12:45 remain. For the
  // night shift (1320..360), 1410..15 runs from 23:30 to 00:15 on the 2nd, and 120..150 falls
  // wholly on the 2nd. A model break before the day shift's target begin of 420 moves to the next
  // day. Minutes -30 and 1500 become 0 and 1440, and 1440 is written as 23:59:59.
  const std::vector<Fall> faelle = {
      {"booked break 12:00-12:30 and model break 12:00-12:45 merge into one",
       "P1", 420, 960, "20040301070000", "20040301160000",
       {{"20040301070000", "20040301120000"}, {"20040301123000", "20040301160000"}},
       {{1, 720, 765}}, {},
       {"1|KM|20040301070000", "2|BP|20040301120000", "5|EP|20040301124500", "999|GH|20040301160000"}},
      {"three overlapping breaks keep the first begin and the last end", "P1", 420, 960, "20040301070000",
       "20040301160000", {}, {{1, 600, 630}, {2, 615, 645}, {3, 620, 660}}, {},
       {"1|KM|20040301070000", "3|BP|20040301100000", "8|EP|20040301110000", "2|GH|20040301160000"}},
      {"a break outside attendance stays as it is", "P1", 420, 960, "20040301070000", "20040301160000", {},
       {{1, 1080, 1110}}, {},
       {"1|KM|20040301070000", "2|GH|20040301160000", "3|BP|20040301180000", "4|EP|20040301183000"}},
      {"a personal window replaces its model entry only", "P1", 420, 960, "20040301070000", "20040301160000",
       {}, {{1, 540, 555}, {2, 720, 750}}, {{2, 750, 780}},
       {"1|KM|20040301070000", "3|BP|20040301090000", "4|EP|20040301091500", "5|BP|20040301123000",
        "6|EP|20040301130000", "2|GH|20040301160000"}},
      {"night shift: a break over midnight, and one wholly after it, on the next day", "P1", 1320, 360,
       "20040301220000", "20040302060000", {}, {{1, 1410, 15}, {2, 120, 150}}, {},
       {"1|KM|20040301220000", "3|BP|20040301233000", "4|EP|20040302001500", "5|BP|20040302020000",
        "6|EP|20040302023000", "2|GH|20040302060000"}},
      {"a break before the target begin of a day shift belongs to the next day", "P1", 420, 960,
       "20040301070000", "20040301160000", {}, {{1, 360, 390}}, {},
       {"1|KM|20040301070000", "2|GH|20040301160000", "3|BP|20040302060000", "4|EP|20040302063000"}},
      {"minute values outside 0..1440 count as 0 and 1440", "P1", 420, 960, "20040301070000",
       "20040301160000", {}, {{1, -30, 1500}}, {},
       {"1|KM|20040301070000", "2|GH|20040301160000", "4|EP|20040301235959", "3|BP|20040302000000"}},
      {"without the next day in the calendar a break stays on the day", "P1", 1320, 360, "20040301220000",
       "20040302060000", {}, {{1, 1410, 15}}, {},
       {"4|EP|20040301001500", "2|GH|20040301060000", "1|KM|20040301220000", "3|BP|20040301233000"},
       {"20040302"}},
      {"without a break model the merge still runs over the attendance entries", nullptr, 420, 960,
       "20040301050000", "20040301160000",
       {{"20040301050000", "20040301080000"}, {"20040301060000", "20040301090000"},
        {"20040301100000", "20040301160000"}},
       {{1, 720, 750}}, {},
       {"1|KM|20040301070000", "2|BP|20040301080000", "4|EP|20040301100000", "999|GH|20040301160000"}},
      {"two departures numbered 999 back to back: only the repeated one goes, not both", nullptr, 420, 960,
       "20040301050000", "20040301120000",
       {{"20040301050000", "20040301060000"}, {"20040301063000", "20040301120000"}}, {}, {},
       {"1|KM|20040301070000", "999|GH|20040301070000"}},
  };
  // Each case opens the database anew, so every case starts from its own fixture rows.
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(TestDb_Open(GetParam()));
    Bauen(f);
    EXPECT_EQ(Fx_Liste(kStamp), f.liste);
  }
  // The log belongs to the whole test, so this single check covers every case at once.
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});
}

// MltWtg 5 and MltJtg 61 come from the fixture calendar: day 61, (61-1)%7+1 = 5. Break entries 3
// and 4 carry no order data, so MltApl and Mlt00E are read as "" through coalesce.
TEST_P(MltPauseTest, BreakEntriesCarryThePersonDay) {
  Fall f = {"fields", "P1", 420, 960, "20040301070000", "20040301160000", {}, {{1, 720, 750}}, {}, {}};
  Bauen(f);
  EXPECT_EQ(TestDb_Rows("select MltLfn, MltObj, MltPnr, MltArg, MltEmo, MltTtp, MltWoc, MltWtg, MltJtg, MltJwo, "
                        "coalesce(MltApl,''), coalesce(Mlt00E,'') from Kvs561Mlt where MltLfn in (3, 4) "
                        "order by MltLfn"),
            (std::vector<std::string>{"3|BP|00001000|R1|AGR1|AT|9|5|61|2004||",
                                      "4|EP|00001000|R1|AGR1|AT|9|5|61|2004||"}));
}

// Every call with the prefix "Mlt_" fails with kDbNoTable. Each failed insert logs a record naming
// the pass and the entry kind, with that code unchanged.
TEST_P(MltPauseTest, FailedInsertsAreReportedPerBreakEnd) {
  Fall f = {"no table", "P1", 420, 960, "20040301070000", "20040301160000", {}, {{1, 720, 750}}, {}, {}};
  TestFault_Install({{"Mlt_", kDbNoTable}});  // as if the work-list table were missing
  Bauen(f);
  const std::string noTable = std::to_string(kDbNoTable);
  // The attendance inserts fail too; the merge cursor cannot be opened and says nothing.
  EXPECT_EQ(Meldungen(), (std::vector<std::string>{"Mlt_PA_Datem_PZM|Mlt_PKeyIns(AzvSolBeg)|" + noTable,
                                                   "Mlt_PA_Datem_PZM|Mlt_PKeyIns(AzvSolEnd)|" + noTable,
                                                   "Mlt_PA_Pausen_PZM|Mlt_PKeyIns(MSK_BP)|" + noTable,
                                                   "Mlt_PA_Pausen_PZM|Mlt_PKeyIns(MSK_EP)|" + noTable}));
}

// Built inline with no break rows at all, so only the two overlapping booking pairs feed the
// merge. The failed model read is logged with kDbOther, not with the injected kDbNoTable.
TEST_P(MltPauseTest, ABreakModelThatCannotBeReadIsReportedAndTheMergeStillRuns) {
  Fall f = {"no Pse table", "P1", 420, 960, "20040301050000", "20040301160000",
            {{"20040301050000", "20040301080000"}, {"20040301060000", "20040301090000"}}, {}, {}, {}};
  TestFault_Install({{"Pse_", kDbNoTable}});  // as if the break model table were missing
  Fx_Kalender("20040220", "20040310");
  Fx_Regel("R1", "20000101", f.psm, 0, 1440, f.nov, f.nob);
  Fx_Ztg(kPnr, kDay, "R1");
  Fx_Tag(kPnr, kDay, f.tagVon, f.tagBis);
  for (const auto& p : f.paare) Fx_Bup(kPnr, p.first, p.second);
  PersonDay pd;
  memset(&pd, 0, sizeof pd);
  Db_Copy(pd.ZtgPnr, kPnr);
  Db_Copy(pd.ZtgVon, kDay);
  ASSERT_EQ(PA_TagPruefen(&pd), 1);
  int32_t counter = 0;
  Mlt_PA_Daten_PZM(kStamp, &pd, &counter);
  Mlt_PA_Pausen_PZM(kStamp, &pd, &counter);
  EXPECT_EQ(Meldungen(),
            std::vector<std::string>{"Mlt_PA_Pausen_PZM|Cursor: Pse_PKey_Read()|" + std::to_string(kDbOther)});
  // KM 07:00, BP 08:00, and the repeated BP 09:00 removed by the merge.
  EXPECT_EQ(Fx_Liste(kStamp), (std::vector<std::string>{"1|KM|20040301070000", "2|BP|20040301080000"}));
}

// The same backend instantiation as the map suite.
INSTANTIATE_TEST_SUITE_P(Backends, MltPauseTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace mlt_pause_test
