// Work-step and interruption-step entries: the selection window of the day, the entries of each step,
// ArbFlag and protocol row 7003.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nzm/MltAufbau.h"
#include "nzm/PersonDay.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/TestFault.h"

namespace mlt_arbeit_test {

const char kStamp[] = "20260101120000";
const char kPnr[] = "00001000";
const char kDay[] = "20040301";

class MltArbeitTest : public MltDbTest {
 protected:
  void Tag(int mav, int mab, const std::vector<std::string>& gaps = {}) {
    Fx_Kalender("20040220", "20040310", gaps);
    Fx_Regel("R1", "20000101", nullptr, mav, mab, 420, 960);
    Fx_Ztg(kPnr, kDay, "R1");
    memset(&pd_, 0, sizeof pd_);
    Db_Copy(pd_.ZtgPnr, kPnr);
    Db_Copy(pd_.ZtgVon, kDay);
    ASSERT_EQ(PA_TagPruefen(&pd_), 1);
  }
  // A work step of the person at workplace APL1, order AUF1, operation app.
  void Schritt(const std::string& von, const std::string& bis, const char* app = "10", int rau = 0) {
    Fx_Nza(1, "APL1", "AUF1", app, kPnr, von, bis, "PA", "PE", rau);
  }
  std::vector<std::string> Protokoll7003() {
    std::vector<std::string> out;
    for (const std::string& r : Fx_Protokoll())
      if (r.find("|7003|") != std::string::npos) out.push_back(r);
    return out;
  }
  PersonDay pd_;
};

TEST_P(MltArbeitTest, TheSelectionWindowOfTheDay) {
  struct Fall {
    const char* name;
    int mav, mab;
    std::string from, to;  // the window expected; both bounds included
    std::vector<std::string> gaps;
  };
  const std::vector<Fall> faelle = {
      {"day shift 07:00-16:00", 420, 960, "20040301050000", "20040301180000"},
      {"early shift 01:00-10:00 reaches into the previous day", 60, 600, "20040229230000", "20040301120000"},
      {"night shift 22:00-06:00", 1320, 360, "20040301200000", "20040302080000"},
      {"frame of 1380 minutes: not widened", 1380, 1320, "20040301230000", "20040302220000"},
      {"frame of exactly 1200 minutes: widened", 0, 1200, "20040229220000", "20040301220000"},
      {"frame of 1201 minutes: not widened", 0, 1201, "20040301000000", "20040301200100"},
      {"end + 120 exactly 1440: 23:59:59 of the day", 600, 1320, "20040301080000", "20040301235959"},
      {"frame minutes outside 0..1440 count as 0 and 1440", -100, 2000, "20040301000000", "20040301235959"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(TestDb_Open(GetParam()));
    Tag(f.mav, f.mab, f.gaps);
    Schritt(Fx_Plus(f.from, -3600), f.from, "A");                   // ends on the window begin: in
    Schritt(Fx_Plus(f.from, -3601), Fx_Plus(f.from, -1), "B");      // ends a second before: out
    Schritt(f.to, Fx_Plus(f.to, 3600), "C");                        // begins on the window end: in
    Schritt(Fx_Plus(f.to, 1), Fx_Plus(f.to, 3600), "D");            // begins a second after: out
    Schritt(Fx_Plus(f.from, -1), Fx_Plus(f.to, 1), "E");            // spans the window: out
    int32_t counter = 0;
    Mlt_PA_ArbSchritte(kStamp, &pd_, &counter);
    EXPECT_EQ(Fx_Liste(kStamp), (std::vector<std::string>{"1|PA|" + Fx_Plus(f.from, -3600), "2|PE|" + f.from,
                                                           "3|PA|" + f.to, "4|PE|" + Fx_Plus(f.to, 3600)}));
    EXPECT_EQ(TestDb_Rows("select distinct MltApp from Kvs561Mlt order by MltApp"),
              (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(pd_.ArbFlag, 1);
    EXPECT_EQ(Protokoll7003(), std::vector<std::string>{});
  }
}

TEST_P(MltArbeitTest, NoWorkStepInTheWindowGivesProtocolRow7003) {
  struct Fall {
    const char* name;
    int mav, mab;
    std::vector<std::string> gaps;
  };
  // Without the previous calendar day the early shift's window begin stays on the day itself, after
  // its end: the window selects nothing.
  const std::vector<Fall> faelle = {{"steps outside the day shift's window", 420, 960, {}},
                                    {"calendar without the previous day", 60, 600, {"20040229"}}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(TestDb_Open(GetParam()));
    Tag(f.mav, f.mab, f.gaps);
    Schritt("20040301040000", "20040301045959");  // before 05:00
    Schritt("20040301180001", "20040301190000");  // after 18:00
    Schritt("20040301040000", "20040301190000", "11");  // around the whole window
    Fx_Nza(1, "APL1", "AUF1", "10", "00009999", "20040301080000", "20040301090000", "PA", "PE");  // another person
    Fx_Nza(2, "APL1", "AUF1", "10", kPnr, "20040301080000", "20040301090000", "PU", "PW");  // not a work step
    pd_.ArbFlag = 0;
    int32_t counter = 0;
    Mlt_PA_ArbSchritte(kStamp, &pd_, &counter);
    EXPECT_EQ(Fx_Liste(kStamp), std::vector<std::string>{});
    EXPECT_EQ(pd_.ArbFlag, 0);
    EXPECT_EQ(Protokoll7003(), std::vector<std::string>{"00001000|7003|20040301000001||BDE|NZM|Nza_MPA||0"});
  }
}

TEST_P(MltArbeitTest, AnInterruptionTouchingTwoWorkStepsIsWrittenForEach) {
  Tag(420, 960);
  Schritt("20040301080000", "20040301100000", "10", 1);
  Schritt("20040301100000", "20040301120000", "10", 3);
  Fx_Nza(2, "APL1", "AUF1", "10", kPnr, "20040301093000", "20040301103000", "PU", "PW", 3);
  Fx_Nza(2, "APL1", "AUF1", "20", kPnr, "20040301090000", "20040301091000", "UG", "WG");  // another operation
  Fx_Nza(2, "APL1", "AUF1", "10", kPnr, "20040301130000", "20040301133000", "UG", "WG");  // in neither step
  int32_t counter = 0;
  Mlt_PA_ArbSchritte(kStamp, &pd_, &counter);
  EXPECT_EQ(counter, 8);
  EXPECT_EQ(Fx_Liste(kStamp),
            (std::vector<std::string>{"1|PA|20040301080000", "2|PU|20040301093000", "6|PU|20040301093000",
                                      "4|PE|20040301100000", "5|PA|20040301100000", "3|PW|20040301103000",
                                      "7|PW|20040301103000", "8|PE|20040301120000"}));
  // Work steps carry the person-day, interruption steps their own row's calendar values and no rule.
  const std::string w1 = "|00001000|APL1|AUF1|10|0|1|0|0|R1|AGR1|AT|9|5|61|2004";
  const std::string w2 = "|00001000|APL1|AUF1|10|0|0|1|0|R1|AGR1|AT|9|5|61|2004";
  const std::string u = "|00001000|APL1|AUF1|10|0|0|1|0|||UT|51|5|360|1999";
  EXPECT_EQ(TestDb_Rows("select MltLfn, MltPnr, MltApl, MltApk, MltApp, Mlt00E, Mlt00R, Mlt00A, Mlt00S, "
                        "coalesce(MltArg,''), coalesce(MltEmo,''), MltTtp, MltWoc, MltWtg, MltJtg, MltJwo "
                        "from Kvs561Mlt order by MltLfn"),
            (std::vector<std::string>{"1" + w1, "2" + u, "3" + u, "4" + w1, "5" + w2, "6" + u, "7" + u, "8" + w2}));
  EXPECT_EQ(pd_.ArbFlag, 1);
  EXPECT_EQ(Protokoll7003(), std::vector<std::string>{});
}

TEST_P(MltArbeitTest, AStepWithoutEndKeepsItsBeginAndReportsTheEnd) {
  // A work step still running has no end: an entry without a time cannot be ordered, so it is refused.
  Tag(420, 960);
  Schritt("20040301080000", "");
  int32_t counter = 0;
  Mlt_PA_ArbSchritte(kStamp, &pd_, &counter);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(Fx_Liste(kStamp), std::vector<std::string>{"1|PA|20040301080000"});
  EXPECT_EQ(Meldungen(),
            std::vector<std::string>{"Mlt_PA_ArbSchritte|Mlt_PKeyIns(PE/EG)|" + std::to_string(kDbBadStamp)});
  EXPECT_EQ(pd_.ArbFlag, 1);
  EXPECT_EQ(Protokoll7003(), std::vector<std::string>{});
}

TEST_P(MltArbeitTest, EveryFailedInsertIsReportedAndCountsAsNotStored) {
  Tag(420, 960);
  Schritt("20040301080000", "20040301100000");
  Fx_Nza(2, "APL1", "AUF1", "10", kPnr, "20040301093000", "20040301094000", "PU", "PW");
  TestFault_Install({{"Mlt_", kDbNoTable}});  // as if the work-list table were missing
  int32_t counter = 0;
  Mlt_PA_ArbSchritte(kStamp, &pd_, &counter);
  EXPECT_EQ(counter, 4);
  const std::string noTable = "|" + std::to_string(kDbNoTable);
  EXPECT_EQ(Meldungen(), (std::vector<std::string>{"Mlt_PA_ArbSchritte|Mlt_PKeyIns(PA/BG)" + noTable,
                                                   "Mlt_PA_UntSchritte|Mlt_PKeyIns(PU/UG)" + noTable,
                                                   "Mlt_PA_UntSchritte|Mlt_PKeyIns(PW/WG)" + noTable,
                                                   "Mlt_PA_ArbSchritte|Mlt_PKeyIns(PE/EG)" + noTable}));
  EXPECT_EQ(pd_.ArbFlag, 0);
  EXPECT_EQ(Protokoll7003().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, MltArbeitTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace mlt_arbeit_test
