// quindrel-admin summary: the person-days it reports must add up to what the batch itself counted, and
// each reason must match what the plant holds, counted here from the plant's own rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestPlant.h"

namespace summary_test {

const char kFrom[] = "20261102";
const char kTo[] = "20261111";

// The number after label in the summary's text; 0 when the line is not there (a reason that is left
// out when none has it).
long Figure(const std::string& out, const std::string& label) {
  size_t at = out.find(label);
  if (at == std::string::npos) return 0;
  return strtol(out.c_str() + at + label.size(), nullptr, 10);
}

long Count(const std::string& sql) {
  std::vector<std::string> rows = TestDb_Rows(sql);
  return rows.size() == 1 ? atol(rows[0].c_str()) : -1;
}

// The batch over the whole range; its own count of the person-days it computed.
long Batch(const TestPlant& p) {
  TestResult r = TestRun_Exec(TestPlant_Args(kFrom, kTo, "00000001", "99999999", "SUM"), p.deploy.workdir,
                              {"QUINDREL_SUMMARY=1"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  long days = -1;
  size_t at = r.out.find("quindrel: ");
  if (at != std::string::npos) sscanf(r.out.c_str() + at, "quindrel: %ld person-days computed", &days);
  return days;
}

std::string Summary(const TestPlant& p) {
  std::string db = p.kind == "sqlite" ? p.service : p.service + "?user=" + p.login;
  TestResult r = TestRun_Exec({QUINDREL_ADMIN, "summary", db}, "/");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  return r.out;
}

class SummaryTest : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { Db_Close(); }
};

TEST_P(SummaryTest, PersonDaysAddUpToTheBatchsCountByReason) {
  TestPlant p;
  if (!TestPlant_Demo(GetParam(), 12, 10, kFrom, 11, &p)) GTEST_SKIP() << GetParam() << " is not configured";
  const long computed = Batch(p);

  // What the demo plant holds, counted from its own rows: a day off has a rule without a target time;
  // an absent day a rule with one, but no attendance row; either has results only when a step of the
  // night before runs into it (its step rows are dated on the day). A day without an assignment is not
  // computed.
  TestPlant_Open(p);
  const std::string taking = "(select PrvPnr from Kvs510Prv where PrvPzm=1)";
  const std::string range = "{d:ZtgVon}>='2026-11-02 00:00:00' and {d:ZtgVon}<='2026-11-11 23:59:59'";
  const std::string noSteps = " and not exists (select 1 from Kvs590Nza where NzaSa=6 and NzaPnr=ZtgPnr and "
                              "{ymd:NzaDtm}={ymd:ZtgVon})";
  const long dayOff = Count("select count(*) from Kvs329Ztg where ZtgAzt='FREI' and ZtgPnr in " + taking + " and " +
                            range + noSteps);
  const long absent = Count("select count(*) from Kvs329Ztg where ZtgAzt<>'FREI' and ZtgPnr in " + taking + " and " +
                            range + noSteps + " and not exists (select 1 from Kvs327Tag where TagPnr=ZtgPnr and "
                            "{ymd:TagTag}={ymd:ZtgVon})");
  const long assigned = Count("select count(*) from Kvs329Ztg where ZtgPnr in " + taking + " and " + range);
  const long possible = Count("select count(*) from Kvs510Prv where PrvPzm=1") * 10;
  const long out = Count("select count(*) from Kvs510Prv where PrvPzm<>1");
  ASSERT_GT(dayOff, 0);
  ASSERT_GT(absent, 0);
  ASSERT_GT(possible - assigned, 0);
  ASSERT_GT(out, 0);

  std::string s = Summary(p);
  EXPECT_EQ(Figure(s, "  computed:"), computed) << s;
  const long with = Figure(s, "    with results:"), without = Figure(s, "    without results:");
  EXPECT_EQ(with + without, computed) << s;
  EXPECT_EQ(with, Figure(s, "person-days with results:")) << s;
  EXPECT_EQ(Figure(s, "      day off:"), dayOff) << s;
  EXPECT_EQ(Figure(s, "      absent:"), absent) << s;
  EXPECT_EQ(without, dayOff + absent) << s;
  EXPECT_EQ(Figure(s, "  not computed:"), possible - assigned) << s;
  EXPECT_EQ(Figure(s, "  persons not taking part:"), out) << s;
  EXPECT_NE(s.find("  7004   no daily time model for the person and day"), std::string::npos) << s;

  // A computed day with results and a day off lose their assignment, and the batch runs again: both are
  // not computed now, the one keeping the results of its earlier computation.
  std::vector<std::string> worked = TestDb_Rows(
      "select NzaPnr, {ymd:NzaDtm} from Kvs590Nza where NzaSa=6 and NzaPnr in " + taking + " order by 1, 2");
  std::vector<std::string> off = TestDb_Rows("select ZtgPnr, {ymd:ZtgVon} from Kvs329Ztg where ZtgAzt='FREI' and "
                                             "ZtgPnr in " + taking + " and " + range + noSteps + " order by 1, 2");
  ASSERT_FALSE(worked.empty());
  ASSERT_GE(off.size(), 2u);
  auto unassign = [](const std::string& row) {
    TestDb_Exec("delete from Kvs329Ztg where ZtgPnr='" + row.substr(0, row.find('|')) + "' and {ymd:ZtgVon}='" +
                row.substr(row.find('|') + 1) + "'");
  };
  unassign(worked[0]);
  unassign(off[0]);
  Db_Close();
  EXPECT_EQ(Batch(p), computed - 2);
  s = Summary(p);
  EXPECT_EQ(Figure(s, "  computed:"), computed - 2) << s;
  EXPECT_EQ(Figure(s, "  not computed:"), possible - assigned + 2) << s;
  EXPECT_NE(s.find("; 1 with results of an earlier run)"), std::string::npos) << s;
  EXPECT_EQ(Figure(s, "person-days with results:"), with) << s;
  EXPECT_EQ(Figure(s, "    with results:"), with - 1) << s;

  // A day off whose assignment goes after it was computed: its reason can no longer be told.
  TestPlant_Open(p);
  unassign(off[1]);
  Db_Close();
  s = Summary(p);
  EXPECT_EQ(Figure(s, "      time model gone:"), 1) << s;
  EXPECT_EQ(Figure(s, "      day off:"), dayOff - 2) << s;
  EXPECT_EQ(Figure(s, "  computed:"), computed - 2) << s;

  // A rule whose target time is NULL gives no target, as the day check reads it: still a day off, not a
  // time model gone (the report says the same).
  TestPlant_Open(p);
  TestDb_Exec("update Kvs140Azv set AzvSol=NULL where AzvNum='FREI'");
  Db_Close();
  s = Summary(p);
  EXPECT_EQ(Figure(s, "      day off:"), dayOff - 2) << s;
  EXPECT_EQ(Figure(s, "      time model gone:"), 1) << s;

  // The marker run leaves correction markers for other programs; the summary says they are normal.
  ASSERT_EQ(TestRun_Exec(TestPlant_Args(kFrom, kTo, "00000000", "00000000", "SUM"), p.deploy.workdir).exitCode, 0);
  s = Summary(p);
  EXPECT_NE(s.find("markers left:             NZA: "), std::string::npos) << s;
  EXPECT_NE(s.find("  NZA    correction markers the batch writes for other programs"), std::string::npos) << s;
}

// The person-days with results as the report's timesheet lists them over the batch's range: its CSV rows
// that are not absent days.
long ReportDays(const TestPlant& p) {
  const std::string db = p.kind == "sqlite" ? p.service : p.service + "?user=" + p.login;
  const std::string csv = TestDb_TempDir() + "/timesheet.csv";
  TestResult r = TestRun_Exec({QUINDREL_ADMIN, "report", db, "--from", kFrom, "--to", kTo, "--csv", csv}, "/");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::ifstream in(csv);
  std::string line;
  long days = 0;
  std::getline(in, line);  // person,name,cost_centre,day,weekday,day_row,absent,...
  while (std::getline(in, line)) {
    size_t absent = 0;
    for (int comma = 0; comma < 6; comma++) absent = line.find(',', absent) + 1;
    days += line.compare(absent, 1, "0") == 0;
  }
  return days;
}

// Where the calendar's day numbers cannot tell the days apart, the day rows carry their person-day in
// NzaRf1: the summary counts the person-days with results as the report lists them, and both as the rows
// name them (a day row by NzaRf1, a step row by its start date).
TEST_P(SummaryTest, PersonDaysWithResultsAreTheReportsWhateverTheDayNumbers) {
  const struct {
    const char* name;
    const char* calendar;
  } kCases[] = {
      {"day numbers NULL", "update KvSystem.Kvs133Bak set BakJtg=NULL"},
      {"one day number for every day", "update KvSystem.Kvs133Bak set BakJtg=7"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TestPlant p;
    if (!TestPlant_Demo(GetParam(), 8, 10, kFrom, 11, &p)) GTEST_SKIP() << GetParam() << " is not configured";
    TestPlant_Open(p);
    TestDb_Exec(c.calendar);
    Db_Close();
    ASSERT_GT(Batch(p), 0);

    TestPlant_Open(p);
    std::set<std::string> days;  // person|yyyymmdd
    for (const std::string& row : TestDb_Rows("select distinct NzaPnr, NzaRf1 from Kvs590Nza where NzaSa=7"))
      days.insert(row.substr(0, row.find('|')) + "|" +
                  std::to_string(std::llround(atof(row.substr(row.find('|') + 1).c_str()))));
    for (const std::string& row : TestDb_Rows("select distinct NzaPnr, {ymd:NzaDtm} from Kvs590Nza where NzaSa=6"))
      days.insert(row);
    const long named = (long)days.size();
    const long byNumbers = Count("select count(*) from (select distinct NzaPnr, NzaJwo, NzaJtg from Kvs590Nza "
                                 "where NzaSa in (6, 7)) d");
    const long unnamed = Count("select count(*) from Kvs590Nza where NzaSa=7 and (NzaRf1 is null or NzaRf1=0)");
    Db_Close();
    // The plant must hold the case: day rows that name their day, more days than the numbers tell apart.
    ASSERT_EQ(unnamed, 0);
    ASSERT_GT(named, byNumbers);

    const std::string s = Summary(p);
    EXPECT_EQ(Figure(s, "person-days with results:"), named) << s;
    EXPECT_EQ(ReportDays(p), named);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, SummaryTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace summary_test
