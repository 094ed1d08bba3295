// The day row of a person-day is replaced by that person-day's own pass and by no other, whatever the
// calendar's day-of-the-year column holds: the real batch over a night shift and its neighbours.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/TestRun.h"

namespace day_row_test {

const char kPnr[] = "00000001";

// How the calendar numbers its days: as it should, not at all, or every day alike.
struct Numbering {
  const char* name;
  const char* update;  // applied to the calendar after it was filled; nullptr for none
};
const Numbering kNumberings[] = {
    {"distinct", nullptr},
    {"null", "update KvSystem.Kvs133Bak set BakJtg=NULL"},
    {"repeated", "update KvSystem.Kvs133Bak set BakJtg=7"},
};

class DayRowTest : public ::testing::TestWithParam<std::string> {
 public:  // the table of shapes below drives the plant through these
  void SetUp() override {
    if (!TestDb_ShortService(GetParam(), &login_, &service_)) GTEST_SKIP() << GetParam() << " is not configured";
  }
  void TearDown() override { Db_Close(); }

  // A fresh plant: calendar from..to (2024-03-01..10 unless given; without the gaps) numbered as n, a day
  // rule (07:00-16:00), an early rule (06:00-14:00), a very early one (02:00-10:00) and a night rule
  // (22:00-06:00), each with a target time of 480 minutes, one person taking part.
  void Plant(const Numbering& n, const char* from = "20240301", const char* to = "20240310",
             const std::vector<std::string>& gaps = {}) {
    ASSERT_TRUE(TestDb_ShortService(GetParam(), &login_, &service_));
    Verbinden();
    Fx_Nzp(1);
    Fx_Kalender(from, to, gaps);
    if (n.update) TestDb_Exec(n.update);
    Fx_Regel("TAG", "20000101", nullptr, 420, 960, 420, 960, 480);
    Fx_Regel("FRUEH", "20000101", nullptr, 360, 840, 360, 840, 480);
    Fx_Regel("ZWEI", "20000101", nullptr, 120, 600, 120, 600, 480);
    Fx_Regel("NACHT", "20000101", nullptr, 1320, 360, 1320, 360, 480);
    Fx_Person(kPnr, 1);
    Db_Close();
    deploy_ = TestRun_Deploy(login_, "", service_);
  }
  void Verbinden() { ASSERT_EQ(Db_Open((login_ + "/@" + service_).c_str()), kDbOk) << Db_LastOpenError(); }

  // A worked person-day: rule, and attendance from von to bis (stamps).
  void Tag(const std::string& day, const char* rule, const std::string& von, const std::string& bis) {
    Verbinden();
    Fx_Ztg(kPnr, day, rule);
    Fx_Tag(kPnr, day, von, bis);
    Fx_Bup(kPnr, von, bis);
    Db_Close();
  }
  // Moves the departure of the person-day whose attendance begins at von to bis.
  void Gehen(const std::string& day, const std::string& von, const std::string& bis) {
    Verbinden();
    TestDb_Exec("update Kvs327Tag set TagBis=" + Fx_Iso(bis) + ", TagEnd=" + Fx_Iso(bis) + " where TagPnr='" + kPnr +
                "' and {d:TagTag}=" + Fx_Iso(day));
    TestDb_Exec("update Kvs328Bup set BupBis=" + Fx_Iso(bis) + ", BupEnd=" + Fx_Iso(bis) +
                ", BupTbi=" + std::to_string(Fx_Minuten(bis)) + " where BupPnr='" + kPnr +
                "' and {d:BupVon}=" + Fx_Iso(von));
    Db_Close();
  }
  // The attendance of a person-day, from von to bis, in place of what it had.
  void Anwesenheit(const std::string& day, const std::string& von, const std::string& bis) {
    Verbinden();
    TestDb_Exec("delete from Kvs328Bup where BupPnr='" + std::string(kPnr) + "' and BupVon in (select TagVon from "
                "Kvs327Tag where TagPnr='" + kPnr + "' and {d:TagTag}=" + Fx_Iso(day) + ")");
    TestDb_Exec("delete from Kvs327Tag where TagPnr='" + std::string(kPnr) + "' and {d:TagTag}=" + Fx_Iso(day));
    Fx_Tag(kPnr, day, von, bis);
    Fx_Bup(kPnr, von, bis);
    Db_Close();
  }
  void Sql(const std::string& statement) {
    Verbinden();
    TestDb_Exec(statement);
    Db_Close();
  }
  void Lauf(const char* from, const char* to, const std::vector<std::string>& env = {}) {
    TestResult r = TestRun_Exec({QUINDREL_BIN, from, to, kPnr, kPnr, "DAYROW"}, deploy_.workdir, env);
    EXPECT_EQ(r.exitCode, 0) << r.out;
  }
  // A marker run over the person-days of the days given.
  void MarkerLauf(const std::vector<std::string>& days) {
    Verbinden();
    for (const std::string& d : days) Fx_Mrk("NZM", d.c_str(), kPnr, "DAYROW");
    Db_Close();
    TestResult r = TestRun_Exec({QUINDREL_BIN, "0", "0", "00000000", "00000000", "DAYROW"}, deploy_.workdir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
  }
  // The day rows: start, end, attendance and target time (minutes.seconds times 100).
  std::vector<std::string> TagZeilenSoll() {
    Verbinden();
    std::vector<std::string> rows = Fx_Rows(
        "select NzaDtm, NzaEdt, cast(NzaIst*100 as integer), cast(NzaSol*100 as integer) from Kvs590Nza "
        "where NzaSa=7 order by NzaDtm", {0, 1});
    Db_Close();
    return rows;
  }
  // The day rows: start, end and attendance time (minutes.seconds times 100).
  std::vector<std::string> TagZeilen() {
    Verbinden();
    std::vector<std::string> rows =
        Fx_Rows("select NzaDtm, NzaEdt, cast(NzaIst*100 as integer) from Kvs590Nza where NzaSa=7 order by NzaDtm", {0, 1});
    Db_Close();
    return rows;
  }
  // The log's records but the start records of the runs.
  std::vector<std::string> Fehler() {
    std::vector<std::string> out;
    for (const std::string& m : Fx_Meldungen(deploy_.workdir + "/Msg/Quindrel.Txt"))
      if (m.compare(0, 5, "main|") != 0) out.push_back(m);
    return out;
  }

  std::string login_, service_;
  TestDeploy deploy_;
};

TEST_P(DayRowTest, ARecomputedDayReplacesItsOwnRow) {
  for (const Numbering& n : kNumberings) {
    SCOPED_TRACE(n.name);
    Plant(n);
    Tag("20240305", "TAG", "20240305070000", "20240305160000");
    Lauf("20240305", "20240305");
    EXPECT_EQ(TagZeilen(), std::vector<std::string>{"20240305070000|20240305160000|54000"});
    Gehen("20240305", "20240305070000", "20240305150000");
    Lauf("20240305", "20240305");
    EXPECT_EQ(TagZeilen(), std::vector<std::string>{"20240305070000|20240305150000|48000"});
    EXPECT_EQ(Fehler(), std::vector<std::string>{});
  }
}

TEST_P(DayRowTest, ARunLeavesTheDayRowsOfDaysOutsideItsRange) {
  for (const Numbering& n : kNumberings) {
    SCOPED_TRACE(n.name);
    Plant(n);
    Tag("20240304", "TAG", "20240304070000", "20240304160000");
    Tag("20240305", "TAG", "20240305070000", "20240305160000");
    Tag("20240306", "TAG", "20240306070000", "20240306160000");
    Lauf("20240306", "20240306");
    Lauf("20240304", "20240305");
    EXPECT_EQ(TagZeilen(), (std::vector<std::string>{"20240304070000|20240304160000|54000",
                                                     "20240305070000|20240305160000|54000",
                                                     "20240306070000|20240306160000|54000"}));
    EXPECT_EQ(Fehler(), std::vector<std::string>{});
  }
}

TEST_P(DayRowTest, ANightShiftThatStartsAfterMidnightKeepsItsRowWithItsOwnDay) {
  for (const Numbering& n : kNumberings) {
    SCOPED_TRACE(n.name);
    Plant(n);
    // The night of the 5th begins late, at 00:30 on the 6th; the 6th is an early shift from 06:00.
    Tag("20240305", "NACHT", "20240306003000", "20240306060000");
    Tag("20240306", "FRUEH", "20240306060000", "20240306140000");
    Lauf("20240305", "20240306");
    const std::vector<std::string> beide = {"20240306003000|20240306060000|33000",
                                            "20240306060000|20240306140000|48000"};
    EXPECT_EQ(TagZeilen(), beide);
    // Each day again on its own: the other's row stays.
    Lauf("20240306", "20240306");
    EXPECT_EQ(TagZeilen(), beide);
    Lauf("20240305", "20240305");
    EXPECT_EQ(TagZeilen(), beide);
    // The night's departure moves: its own pass replaces its row, which starts on the next day.
    Gehen("20240305", "20240306003000", "20240306050000");
    Lauf("20240305", "20240305");
    EXPECT_EQ(TagZeilen(), (std::vector<std::string>{"20240306003000|20240306050000|27000",
                                                     "20240306060000|20240306140000|48000"}));
    EXPECT_EQ(Fehler(), std::vector<std::string>{});
  }
}

// The shapes in which the day's start alone cannot say whose a day row is: a night shift whose row starts
// on the next day, beside that day's own; a target window that moved; a calendar without the next day.
// Each run of a person-day replaces exactly its own row, whatever the calendar's day numbers.
struct Form {
  const char* name;
  const char* from;  // the calendar, less the gaps
  const char* to;
  std::vector<std::string> gaps;
  std::function<void(DayRowTest&)> daten;   // the plant before the first run
  std::function<void(DayRowTest&)> erster;  // the first run
  std::vector<std::string> nachErstem;      // day rows after it: start|end|attendance|target
  std::function<void(DayRowTest&)> aendern;
  std::function<void(DayRowTest&)> zweiter;
  std::vector<std::string> nachZweitem;
};

const char kNacht0305[] = "20240306030000|20240306060000|18000|48000";
const char kZwei0306[] = "20240306060000|20240306100000|24000|48000";

const Form kFormen[] = {
    // The target begin moves from 07:00 to 08:00: the arrival at 07:00 now counts from 08:00.
    {"target begin moved by the rule", "20240301", "20240310", {},
     [](DayRowTest& t) { t.Tag("20240305", "TAG", "20240305070000", "20240305160000"); },
     [](DayRowTest& t) { t.Lauf("20240305", "20240305"); },
     {"20240305070000|20240305160000|54000|48000"},
     [](DayRowTest& t) {
       t.Sql("insert into Kvs140Azv (AzvNum, AzvGvo, AzvPsm, AzvMav, AzvMab, AzvNov, AzvNob, AzvGlv, AzvGlb, "
             "AzvKev, AzvKeb, AzvSol) values ('TAG', " + Fx_Iso("20240201") + ", NULL, 480, 960, 480, 960, 0, 0, 0, "
             "0, 480)");
     },
     [](DayRowTest& t) { t.Lauf("20240305", "20240305"); },
     {"20240305080000|20240305160000|48000|48000"}},
    {"target begin moved by a personal frame, marker run", "20240301", "20240310", {},
     [](DayRowTest& t) { t.Tag("20240305", "TAG", "20240305070000", "20240305160000"); },
     [](DayRowTest& t) { t.MarkerLauf({"20240305"}); },
     {"20240305070000|20240305160000|54000|48000"},
     [](DayRowTest& t) {
       t.Verbinden();
       Fx_Gaz(kPnr, "20240305", 480, 960, 480, 960);
       Db_Close();
     },
     [](DayRowTest& t) { t.MarkerLauf({"20240305"}); },
     {"20240305080000|20240305160000|48000|48000"}},
    // Without the next calendar day the night's window ends at 06:00 of its own day, before it begins:
    // arrival and departure both stand at 06:00.
    {"night before a calendar gap, target time changed", "20240301", "20240310", {"20240306"},
     [](DayRowTest& t) { t.Tag("20240305", "NACHT", "20240305220000", "20240306060000"); },
     [](DayRowTest& t) { t.Lauf("20240305", "20240305"); },
     {"20240305060000|20240305060000|0|48000"},
     [](DayRowTest& t) { t.Sql("update Kvs140Azv set AzvSol=450 where AzvNum='NACHT'"); },
     [](DayRowTest& t) { t.Lauf("20240305", "20240305"); },
     {"20240305060000|20240305060000|0|45000"}},
    // The night of the 5th begins at 03:00 on the 6th, inside the window of the 6th, which opens at 02:00.
    {"night from 03:00 beside a shift from 02:00, parameter runs", "20240301", "20240310", {},
     [](DayRowTest& t) {
       t.Tag("20240305", "NACHT", "20240306030000", "20240306060000");
       t.Tag("20240306", "ZWEI", "20240306060000", "20240306100000");
     },
     [](DayRowTest& t) { t.Lauf("20240305", "20240306"); },
     {kNacht0305, kZwei0306},
     [](DayRowTest& t) { t.Lauf("20240306", "20240306"); },
     [](DayRowTest& t) { t.Lauf("20240305", "20240306"); },
     {kNacht0305, kZwei0306}},
    {"night from 03:00 beside a shift from 02:00, marker run", "20240301", "20240310", {},
     [](DayRowTest& t) {
       t.Tag("20240305", "NACHT", "20240306030000", "20240306060000");
       t.Tag("20240306", "ZWEI", "20240306060000", "20240306100000");
     },
     [](DayRowTest& t) { t.MarkerLauf({"20240305", "20240306"}); },
     {kNacht0305, kZwei0306},
     [](DayRowTest&) {},
     [](DayRowTest& t) { t.MarkerLauf({"20240306", "20240305"}); },
     {kNacht0305, kZwei0306}},
    // The night of the 5th begins at 00:30 on the 6th; then the 5th becomes a day shift.
    {"night from 00:30 becomes a day shift", "20240301", "20240310", {},
     [](DayRowTest& t) {
       t.Tag("20240305", "NACHT", "20240306003000", "20240306060000");
       t.Tag("20240306", "FRUEH", "20240306060000", "20240306140000");
     },
     [](DayRowTest& t) { t.Lauf("20240305", "20240306"); },
     {"20240306003000|20240306060000|33000|48000", "20240306060000|20240306140000|48000|48000"},
     [](DayRowTest& t) {
       t.Sql("update Kvs329Ztg set ZtgAzt='TAG' where ZtgPnr='00000001' and {d:ZtgVon}=" + Fx_Iso("20240305"));
       t.Anwesenheit("20240305", "20240305070000", "20240305160000");
     },
     [](DayRowTest& t) { t.Lauf("20240305", "20240305"); },
     {"20240305070000|20240305160000|54000|48000", "20240306060000|20240306140000|48000|48000"}},
    {"night from 03:00 over a month end", "20240225", "20240305", {},
     [](DayRowTest& t) {
       t.Tag("20240229", "NACHT", "20240301030000", "20240301060000");
       t.Tag("20240301", "ZWEI", "20240301060000", "20240301100000");
     },
     [](DayRowTest& t) { t.Lauf("20240229", "20240301"); },
     {"20240301030000|20240301060000|18000|48000", "20240301060000|20240301100000|24000|48000"},
     [](DayRowTest& t) { t.Lauf("20240301", "20240301"); },
     [](DayRowTest& t) { t.Lauf("20240229", "20240229"); },
     {"20240301030000|20240301060000|18000|48000", "20240301060000|20240301100000|24000|48000"}},
    {"night from 00:30 over a year end becomes a day shift", "20241225", "20250105", {},
     [](DayRowTest& t) {
       t.Tag("20241231", "NACHT", "20250101003000", "20250101060000");
       t.Tag("20250101", "FRUEH", "20250101060000", "20250101140000");
     },
     [](DayRowTest& t) { t.Lauf("20241231", "20250101"); },
     {"20250101003000|20250101060000|33000|48000", "20250101060000|20250101140000|48000|48000"},
     [](DayRowTest& t) {
       t.Sql("update Kvs329Ztg set ZtgAzt='TAG' where ZtgPnr='00000001' and {d:ZtgVon}=" + Fx_Iso("20241231"));
       t.Anwesenheit("20241231", "20241231070000", "20241231160000");
     },
     [](DayRowTest& t) { t.Lauf("20241231", "20241231"); },
     {"20241231070000|20241231160000|54000|48000", "20250101060000|20250101140000|48000|48000"}},
    // The clocks go back an hour in the night to the 27th in Berlin: the times are the plant's clock
    // times, so the night counts its eight hours on the clock.
    {"night over a daylight-saving change", "20241020", "20241031", {},
     [](DayRowTest& t) {
       t.Tag("20241026", "NACHT", "20241026220000", "20241027060000");
       t.Tag("20241027", "NACHT", "20241028030000", "20241028060000");
     },
     [](DayRowTest& t) { t.Lauf("20241026", "20241027", {"TZ=Europe/Berlin"}); },
     {"20241026220000|20241027060000|48000|48000", "20241028030000|20241028060000|18000|48000"},
     [](DayRowTest& t) { t.Sql("update Kvs140Azv set AzvSol=450 where AzvNum='NACHT'"); },
     [](DayRowTest& t) { t.Lauf("20241027", "20241027", {"TZ=Europe/Berlin"}); },
     {"20241026220000|20241027060000|48000|48000", "20241028030000|20241028060000|18000|45000"}},
};

TEST_P(DayRowTest, EveryShapeOfNightShiftKeepsOneRowPerPersonDay) {
  for (const Numbering& n : kNumberings) {
    for (const Form& f : kFormen) {
      SCOPED_TRACE(std::string(n.name) + ": " + f.name);
      Plant(n, f.from, f.to, f.gaps);
      f.daten(*this);
      f.erster(*this);
      EXPECT_EQ(TagZeilenSoll(), f.nachErstem);
      f.aendern(*this);
      f.zweiter(*this);
      EXPECT_EQ(TagZeilenSoll(), f.nachZweitem);
      EXPECT_EQ(Fehler(), std::vector<std::string>{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, DayRowTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace day_row_test
