// The read side on both backends: a row's columns come back by name as they were written, durations in
// whole seconds, moments in seconds since 1970, and each day row on the person-day the computation gives
// it, a night shift's on the day it began.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/DbDb.h"
#include "read/Plant.h"
#include "read/Protocol.h"
#include "read/ResultRows.h"
#include "read/RowDay.h"
#include "runtime/Dat.h"
#include "tests/support/TestDb.h"

namespace read_test {

class ReadTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { TESTDB_OPEN_OR_SKIP(GetParam()); }
  void TearDown() override { Db_Close(); }
};

void CalendarDay(const char* iso, const char* jtg) {
  TestDb_Exec(std::string("insert into KvSystem.Kvs133Bak (BakDtm,BakJhr,BakMon,BakTag,BakWch,BakWtg,BakJtg) values ('") +
              iso + " 00:00:00', 2026, 11, 1, 45, 1, " + jtg + ")");
}

// A result row of kind sa; the durations and further columns as "NzaNzr, NzaIst" and "41.30, 480.00".
void Row(int sa, const char* pnr, const char* begin, const char* end, const std::string& jtg, const std::string& rf1,
         const std::string& cols = "", const std::string& values = "") {
  TestDb_Exec("insert into Kvs590Nza (NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt, NzaJwo, NzaJtg, NzaRf1" +
              cols + ") values (" + std::to_string(sa) + ", 'PL1', 'A0000001', '0010', '" + pnr + "', '" + begin +
              "', " + (end ? std::string("'") + end + "'" : "NULL") + ", '2026', " + jtg + ", " + rf1 + values + ")");
}

int64_t At(const char* stamp) { return Dat_StampSec(stamp); }

ReadPeriod November() { return {false, At("20261101000000"), At("20261201000000")}; }

TEST_P(ReadTest, StepRowColumnsComeBackByNameDurationsInSeconds) {
  Row(6, "00000007", "2026-11-02 06:00:00", "2026-11-02 14:30:15", "306", "NULL",
      ", NzaNzr, NzaNza, NzaBzr, NzaBzA, NzaUzr, NzaUza, NzaPzr, NzaPza, NzaTnr",
      ", 41.30, 0.59, 90.15, 0, 1.01, 0.3, 0.29, 2.00, '0211260650'");
  ReadCalendar cal;
  std::vector<ResultRow> rows;
  std::string error;
  ASSERT_EQ(Read_ResultRows(Db_Session(), 6, November(), cal, &rows, &error), 0) << error;
  ASSERT_EQ(rows.size(), 1u);
  const ResultRow& r = rows[0];
  EXPECT_EQ(r.kind, 6);
  EXPECT_EQ(r.pnr, "00000007");
  EXPECT_EQ(r.apl + "/" + r.apk + "/" + r.app, "PL1/A0000001/0010");
  EXPECT_EQ(r.begin, At("20261102060000"));
  EXPECT_EQ(r.end, At("20261102143015"));
  EXPECT_EQ(r.personDay, 20261102);  // a step row is dated on its person-day
  EXPECT_EQ(r.clockings, "0211260650");
  // minutes.seconds: 41.30 is 41 min 30 s, 0.3 is 30 s (not 3 s), 0.29 is 29 s.
  struct Case {
    const char* column;
    int64_t got, seconds;
  } cases[] = {{"NzaNzr", r.sec.Nzr, 2490}, {"NzaNza", r.sec.Nza, 59}, {"NzaBzr", r.sec.Bzr, 5415},
               {"NzaBzA", r.sec.BzA, 0},    {"NzaUzr", r.sec.Uzr, 61}, {"NzaUza", r.sec.Uza, 30},
               {"NzaPzr", r.sec.Pzr, 29},   {"NzaPza", r.sec.Pza, 120}};
  for (const Case& c : cases) EXPECT_EQ(c.got, c.seconds) << c.column;
  EXPECT_EQ(r.Usage(), 2549);
  EXPECT_EQ(r.Interruption(), 91);
  EXPECT_EQ(r.Setup(), 149);
  // Outside the period: nothing.
  rows.clear();
  ASSERT_EQ(Read_ResultRows(Db_Session(), 6, {false, At("20261103000000"), At("20261104000000")}, cal, &rows, &error),
            0);
  EXPECT_TRUE(rows.empty());
}

// Day rows on their person-days: a night shift that starts after midnight carries the day before's
// numbers; a row carrying NzaRf1 belongs to that day; with NULL day numbers on the row and the calendar
// the start date decides.
TEST_P(ReadTest, DayRowsBelongToThePersonDayTheComputationGivesThem) {
  CalendarDay("2026-11-02", "306");
  CalendarDay("2026-11-03", "307");
  CalendarDay("2026-11-09", "NULL");
  CalendarDay("2026-11-10", "NULL");
  Row(7, "00000001", "2026-11-03 00:30:00", "2026-11-03 06:00:00", "306", "NULL", ", NzaIst", ", 330.00");
  Row(7, "00000002", "2026-11-03 00:30:00", "2026-11-03 06:00:00", "307", "20261102");
  Row(7, "00000003", "2026-11-10 07:00:00", "2026-11-10 15:00:00", "NULL", "NULL");
  Row(7, "00000004", "2026-11-03 07:00:00", "2026-11-03 15:00:00", "307", "NULL");
  ReadCalendar cal;
  std::string error;
  ASSERT_EQ(Read_Calendar(Db_Session(), true, 0, 0, &cal, &error), 0) << error;
  EXPECT_EQ(cal.at("20261103"), 307);
  EXPECT_EQ(cal.at("20261109"), 0);  // NULL
  std::vector<ResultRow> rows;
  ASSERT_EQ(Read_ResultRows(Db_Session(), 7, November(), cal, &rows, &error), 0) << error;
  ASSERT_EQ(rows.size(), 4u);
  std::map<std::string, int32_t> day;
  for (const ResultRow& r : rows) day[r.pnr] = r.personDay;
  EXPECT_EQ(day["00000001"], 20261102);
  EXPECT_EQ(day["00000002"], 20261102);
  EXPECT_EQ(day["00000003"], 20261110);
  EXPECT_EQ(day["00000004"], 20261103);

  // The rows of one person-day: the night shift's row on the day it began, not on the next.
  for (int32_t d : {20261102, 20261103}) {
    std::vector<ResultRow> steps, days;
    ASSERT_EQ(Read_PersonDayRows(Db_Session(), "00000001", d, nullptr, &steps, &days, &error), 0) << error;
    ASSERT_EQ(days.size(), d == 20261102 ? 1u : 0u) << d;
    if (!days.empty()) {
      EXPECT_EQ(days[0].sec.Ist, 330 * 60);
    }
  }
  std::set<std::pair<std::string, int32_t>> all;
  ASSERT_EQ(Read_ResultPersonDays(Db_Session(), cal, &all, &error), 0) << error;
  EXPECT_EQ(all, (std::set<std::pair<std::string, int32_t>>{
                     {"00000001", 20261102}, {"00000002", 20261102}, {"00000003", 20261110}, {"00000004", 20261103}}));
}

TEST_P(ReadTest, ProtocolRowsTargetsAndPersonsByName) {
  TestDb_Exec("insert into Kvs554Err (ErrErf, ErrEdt, ErrBer, ErrPnr, ErrApl, ErrApk, ErrApp, ErrFnr, ErrFun) values "
              "('R', '2026-11-04 00:00:00', 'BDE', '00000005', 'PL2', 'A2', '0020', 5005, 'NZM')");
  TestDb_Exec("insert into Kvs554Err (ErrErf, ErrEdt, ErrBer, ErrPnr, ErrFnr, ErrFun) values "
              "('R', '2026-11-04 00:00:00', 'BDE', '00000005', 9999, 'NZM')");
  std::vector<ProtocolRow> prot;
  std::string error;
  ASSERT_EQ(Read_Protocol(Db_Session(), November(), &prot, &error), 0) << error;
  ASSERT_EQ(prot.size(), 1u);  // only the computation's person-day numbers
  EXPECT_EQ(prot[0].number, 5005);
  EXPECT_EQ(prot[0].day, 20261104);
  EXPECT_EQ(prot[0].at, At("20261104000000"));
  EXPECT_EQ(prot[0].apl + "/" + prot[0].apk + "/" + prot[0].app, "PL2/A2/0020");

  TestDb_Exec("insert into Kvs329Ztg (ZtgPnr, ZtgVon, ZtgAzt) values ('00000005', '2026-11-04 00:00:00', 'R1')");
  TestDb_Exec("insert into Kvs140Azv (AzvNum, AzvGvo, AzvSol) values ('R1', '2026-01-01 00:00:00', 480)");
  TestDb_Exec("insert into Kvs140Azv (AzvNum, AzvGvo, AzvSol) values ('R1', '2026-11-05 00:00:00', 420)");
  ReadTargets t;
  ASSERT_EQ(Read_Targets(Db_Session(), ReadPeriod(), &t, &error), 0) << error;
  EXPECT_EQ(Read_TargetMinutes(t, "00000005", "20261104"), 480);  // the version in force by the day
  EXPECT_EQ(Read_TargetMinutes(t, "00000005", "20261105"), -1);   // no time model that day

  TestDb_Exec("insert into Kvs510Prv (PrvPnr, PrvKst, PrvPzm, PrvNam) values ('00000005', 'KST7', 1, 'Ada')");
  std::vector<PersonRow> persons;
  ASSERT_EQ(Read_Persons(Db_Session(), &persons, &error), 0) << error;
  ASSERT_EQ(persons.size(), 1u);
  EXPECT_EQ(persons[0].name, "Ada");
  EXPECT_EQ(persons[0].costCentre, "KST7");
  EXPECT_TRUE(persons[0].takesPart);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace read_test
