// The day row of a person-day is replaced by that person-day's own pass and by no other, whatever the
// calendar's day-of-the-year column holds: the real batch over a night shift and its neighbours.
#include <gtest/gtest.h>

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
 protected:
  void SetUp() override {
    if (!TestDb_ShortService(GetParam(), &login_, &service_)) GTEST_SKIP() << GetParam() << " is not configured";
  }
  void TearDown() override { Db_Close(); }

  // A fresh plant: calendar 2024-03-01..10 numbered as n, an early rule (06:00-14:00) and a night rule
  // (22:00-06:00), one person taking part.
  void Plant(const Numbering& n) {
    ASSERT_TRUE(TestDb_ShortService(GetParam(), &login_, &service_));
    Verbinden();
    Fx_Nzp(1);
    Fx_Kalender("20240301", "20240310");
    if (n.update) TestDb_Exec(n.update);
    Fx_Regel("TAG", "20240101", nullptr, 420, 960, 420, 960, 480);
    Fx_Regel("FRUEH", "20240101", nullptr, 360, 840, 360, 840, 480);
    Fx_Regel("NACHT", "20240101", nullptr, 1320, 360, 1320, 360, 480);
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
  void Lauf(const char* from, const char* to) {
    TestResult r = TestRun_Exec({QUINDREL_BIN, from, to, kPnr, kPnr, "DAYROW"}, deploy_.workdir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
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

INSTANTIATE_TEST_SUITE_P(Backends, DayRowTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace day_row_test
