// quindrel-admin report over a computed demo plant: its figures against sums worked out here from the
// stored rows (night shifts, days off, a day with twelve steps side by side), its CSV read back by
// Python's csv module, its page rendered by a real browser, and the database as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "runtime/Civil.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestPlant.h"
#include "tests/support/TestRun.h"
#include "tools/AdminReport.h"

namespace report_test {

// The plant: 12 persons over 14 days from Monday 2026-11-02; the report takes the period within it, so
// that night shifts reach across both its ends.
const char kPlantFrom[] = "20261102";
const char kFrom[] = "20261103";
const char kTo[] = "20261113";
// Day workers (every fourth person) work 07:30-16:30 on weekdays, with no night shift.
const char kSteps[] = "00000004";  // on kStepsDay: twelve steps side by side, arrival cut by 40 minutes
const char kStepsDay[] = "20261104";
const char kOpen[] = "00000008";   // on kOpenDay: a step that never ended
const char kOpenDay[] = "20261105";
const char kNight[] = "00000012";  // night shifts from 00:30 to 06:00 before the period and on its last day

std::string Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// minutes.seconds to seconds, worked out here rather than with the program's conversion.
int64_t Sec(const std::string& v) {
  const double d = atof(v.c_str());
  const double whole = std::trunc(d);
  return (int64_t)whole * 60 + (int64_t)std::llround(100 * (d - whole));
}

std::vector<std::string> Split(const std::string& row, char sep = '|') {
  std::vector<std::string> out;
  std::stringstream s(row);
  std::string part;
  while (std::getline(s, part, sep)) out.push_back(part);
  if (!row.empty() && row.back() == sep) out.push_back("");
  return out;
}

std::string Iso(const char* ymd) {
  return std::string(ymd, 4) + "-" + std::string(ymd + 4, 2) + "-" + std::string(ymd + 6, 2);
}

// The day a day row belongs to, from its year and day of the year (the demo's calendar is the civil
// one) unless NzaRf1 names it.
std::string PersonDay(const std::string& year, const std::string& doy, const std::string& rf1) {
  if (atof(rf1.c_str()) > 0) return std::to_string((long long)atof(rf1.c_str()));
  int64_t y, m, d;
  Civil_DateFromDays(Civil_DaysFromDate(atoi(year.c_str()), 1, 1) + atoi(doy.c_str()) - 1, &y, &m, &d);
  char b[16];
  snprintf(b, sizeof b, "%04d-%02d-%02d", (int)y, (int)m, (int)d);
  return b;
}

// The fixture rows, before the batch runs: the day workers' days replaced by days known in full, so
// that their figures can be worked out by hand.
void Clear(const char* pnr, const char* day) {
  const struct {
    const char *table, *pnr, *day;
  } kDayTables[] = {{"Kvs329Ztg", "ZtgPnr", "ZtgVon"}, {"Kvs322Gaz", "GazPnr", "GazDtm"},
                    {"Kvs323Gps", "GpsPnr", "GpsDtm"}, {"Kvs327Tag", "TagPnr", "TagTag"},
                    {"Kvs328Bup", "BupPnr", "BupVon"}};
  for (const auto& t : kDayTables)
    TestDb_Exec(std::string("delete from ") + t.table + " where " + t.pnr + "='" + pnr + "' and {ymd:" + t.day +
                "}='" + day + "'");
  TestDb_Exec(std::string("delete from Kvs590Nza where NzaSa in (1, 2) and NzaPnr='") + pnr + "' and {ymd:NzaDtm}='" +
              day + "'");
}

// A day of rule azt with one booking pair from..to ("yyyy-mm-dd HH:MM"; the pair's minutes of the day).
void Day(const char* pnr, const char* day, const char* azt, const std::string& from, const std::string& to) {
  Clear(pnr, day);
  const std::string d = Iso(day) + " 00:00:00", p = std::string("'") + pnr + "'";
  const std::string b = "'" + from + ":00'", e = "'" + to + ":00'";
  const int tvo = atoi(from.substr(11, 2).c_str()) * 60 + atoi(from.substr(14, 2).c_str());
  const int tbi = atoi(to.substr(11, 2).c_str()) * 60 + atoi(to.substr(14, 2).c_str());
  TestDb_Exec("insert into Kvs329Ztg (ZtgPnr, ZtgVon, ZtgAzt, ZtgAgr, ZtgTtp) values (" + p + ", '" + d + "', '" + azt +
              "', 'G1', 'AT')");
  TestDb_Exec("insert into Kvs327Tag (TagPnr, TagTag, TagVon, TagUhr, TagBis, TagEnd, TagTgb, TagOne) values (" + p +
              ", '" + d + "', " + b + ", " + b + ", " + e + ", " + e + ", '', 0)");
  TestDb_Exec("insert into Kvs328Bup (BupPnr, BupVon, BupUhr, BupFkt, BupBis, BupEnd, BupFfk, BupTvo, BupTbi, BupAvo, "
              "BupAbi, BupWzv, BupWzb) values (" + p + ", " + b + ", " + b + ", 1, " + e + ", " + e + ", 2, " +
              std::to_string(tvo) + ", " + std::to_string(tbi) + ", 0, 0, 0, 0)");
}

void Step(const char* pnr, const char* day, const std::string& apl, const std::string& from, const char* to) {
  TestDb_Exec("insert into Kvs590Nza (NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt, NzaBmk, NzaEmk, NzaRau, "
              "NzaJwo, NzaTtp, NzaWoc, NzaWtg, NzaJtg, NzaErf) values (1, '" + apl + "', 'A0000001', '0010', '" + pnr +
              "', '" + Iso(day) + " " + from + ":00', " + (to ? "'" + Iso(day) + " " + to + ":00'" : "NULL") +
              ", 'BG', 'EG', 0, '2026', 'AT', 45, 3, 308, 'FIXTURE')");
}

void Fixture() {
  // Clocked 06:50 to 16:30 of a day 07:30-16:30: 40 minutes cut. Twelve steps 10:00-11:00, outside
  // every break: each of the ten with a place gets 3600 / 12 s, and no shop-floor state takes one.
  Day(kSteps, kStepsDay, "TAG", Iso(kStepsDay) + " 06:50", Iso(kStepsDay) + " 16:30");
  TestDb_Exec(std::string("delete from Kvs565Map where MapPnr='") + kSteps + "'");
  for (int k = 1; k <= 12; k++) Step(kSteps, kStepsDay, "FIX" + std::to_string(10 + k), "10:00", "11:00");
  Step(kOpen, kOpenDay, "OPEN1", "10:00", nullptr);
  // Night shifts that begin after midnight, on the day before the period and on its last day: the first
  // day row starts within the period and is not of it, the second starts after it and is.
  Day(kNight, kPlantFrom, "NACHT", "2026-11-03 00:30", "2026-11-03 06:00");
  Day(kNight, kTo, "NACHT", "2026-11-14 00:30", "2026-11-14 06:00");
}

// Reads the CSV files with Python's csv module, writes them back with it (which must give the same
// bytes) and prints each row's fields joined by "|", one file after the other, each after a line
// "#FILE".
const char kPython[] = R"PY(
import csv, io, sys
for path in sys.argv[1:]:
    raw = open(path, newline='', encoding='utf-8').read()
    rows = list(csv.reader(io.StringIO(raw, newline='')))
    widths = set(len(r) for r in rows)
    if len(widths) != 1:
        sys.exit(path + ': rows of different widths ' + str(widths))
    out = io.StringIO(newline='')
    csv.writer(out, lineterminator='\r\n').writerows(rows)
    if out.getvalue() != raw:
        sys.exit(path + ': does not round-trip')
    print('#' + path)
    for r in rows:
        print('|'.join(f.replace('|', '/') for f in r))
)PY";

// The rows of each CSV file as Python read them, as maps of the header's names to values.
std::map<std::string, std::vector<std::map<std::string, std::string>>> ReadCsv(const std::string& dir,
                                                                               const std::vector<std::string>& files) {
  std::ofstream(dir + "/read.py") << kPython;
  std::vector<std::string> argv = {"/usr/bin/python3", dir + "/read.py"};
  argv.insert(argv.end(), files.begin(), files.end());
  TestResult r = TestRun_Exec(argv, dir);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::map<std::string, std::vector<std::map<std::string, std::string>>> out;
  std::string file;
  std::vector<std::string> header;
  std::stringstream s(r.out);
  std::string line;
  while (std::getline(s, line)) {
    if (line[0] == '#') {
      file = line.substr(1);
      header.clear();
      continue;
    }
    std::vector<std::string> f = Split(line);
    if (header.empty()) {
      header = f;
      continue;
    }
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < header.size() && i < f.size(); i++) row[header[i]] = f[i];
    out[file].push_back(row);
  }
  return out;
}

// A workbook's cells by sheet and reference ("Timesheet" -> "A2" -> value), read from its XML by the
// workbook tests' reader, not by the library that wrote it.
std::map<std::string, std::map<std::string, std::string>> ReadBook(const std::string& path) {
  TestResult r = TestRun_Exec({"/usr/bin/python3", QUINDREL_SOURCE_DIR "/tests/report/xlsx_cells.py", path}, "/");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::map<std::string, std::map<std::string, std::string>> book;
  std::string sheet;
  std::stringstream s(r.out);
  for (std::string line; std::getline(s, line);) {
    std::vector<std::string> f = Split(line, '\t');
    if (f[0] == "sheet") sheet = f[1];
    if (f[0] == "cell" && f.size() == 6) book[sheet][f[1]] = f[5];
  }
  return book;
}

// The weekday of a day of the plant's first fortnight, counted from its first day, a Monday.
std::string Weekday(const std::string& isoDay) {
  static const char* const kNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  return kNames[(atoi(isoDay.substr(8, 2).c_str()) - 2) % 7];
}

class ReportTest : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { Db_Close(); }

  // The plant, computed; false when the backend is not configured.
  bool Plant(TestPlant* p) {
    if (!TestPlant_Demo(GetParam(), 12, 14, kPlantFrom, 7, p)) return false;
    TestPlant_Open(*p);
    Fixture();
    Db_Close();
    TestResult r = TestRun_Exec(TestPlant_Args(kPlantFrom, "20261115", "00000001", "99999999", "REP"),
                                p->deploy.workdir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return true;
  }

  std::string Db(const TestPlant& p) { return p.kind == "sqlite" ? p.service : p.service + "?user=" + p.login; }

  // What must not change: the SQLite file byte for byte, or every row the batch writes.
  std::string State(const TestPlant& p) {
    if (p.kind == "sqlite") return Bytes(p.service);
    std::string out;
    for (const std::string& row : TestPlant_ResultRows(p)) out += row + "\n";
    TestPlant_Open(p);
    for (const std::string& row : TestDb_Rows("select count(*), max(NzaDat) from Kvs590Nza")) out += row + "\n";
    for (const std::string& row : TestDb_Rows("select count(*) from Kvs561Mlt")) out += row + "\n";
    Db_Close();
    return out;
  }
};

TEST_P(ReportTest, FiguresAreTheStoredRowsAddedUpAndNothingChanges) {
  TestPlant p;
  if (!Plant(&p)) GTEST_SKIP() << GetParam() << " is not configured";
  const std::string before = State(p);
  const std::string dir = TestDb_TempDir();
  TestResult r = TestRun_Exec({QUINDREL_ADMIN, "report", Db(p), "--from", kFrom, "--to", kTo, "--csv",
                               dir + "/r.csv", "--html", dir + "/r.html", "--xlsx", dir + "/r.xlsx"},
                              "/");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(State(p), before) << "the report changed the database";

  // Worked out here from the stored rows: every day row and step row of the period's person-days.
  TestPlant_Open(p);
  struct Want {
    int64_t attendance = 0, target = 0, breaks = 0, usage = 0, occupation = 0;
    bool dayRow = false;
  };
  std::map<std::string, Want> want;  // person|yyyy-mm-dd
  std::set<std::string> afterMidnight;  // person|day of the day rows that start on the next day
  for (const std::string& row : TestDb_Rows("select NzaPnr, NzaJwo, NzaJtg, NzaRf1, NzaIst, NzaSol, NzaPau, "
                                            "{ymd:NzaDtm} from Kvs590Nza where NzaSa=7")) {
    std::vector<std::string> f = Split(row);
    const std::string day = PersonDay(f[1], f[2], f[3]);
    if (day < Iso(kFrom) || day > Iso(kTo)) continue;
    Want& w = want[f[0] + "|" + day];
    w.dayRow = true;
    w.attendance += Sec(f[4]);
    w.target += Sec(f[5]);
    w.breaks += Sec(f[6]);
    if (Iso(f[7].c_str()) != day) afterMidnight.insert(f[0] + "|" + day);
  }
  std::map<std::string, int64_t> orderUsage;  // order|operation|workplace
  for (const std::string& row : TestDb_Rows("select NzaPnr, {ymd:NzaDtm}, NzaNzr, NzaNza, NzaBzr, NzaBzA, NzaApk, "
                                            "NzaApp, NzaApl from Kvs590Nza where NzaSa=6")) {
    std::vector<std::string> f = Split(row);
    const std::string day = Iso(f[1].c_str());
    if (day < Iso(kFrom) || day > Iso(kTo)) continue;
    Want& w = want[f[0] + "|" + day];
    w.usage += Sec(f[2]) + Sec(f[3]);
    w.occupation += Sec(f[4]) + Sec(f[5]);
    orderUsage[f[6] + "|" + f[7] + "|" + f[8]] += Sec(f[2]) + Sec(f[3]);
  }
  // The twelve steps' rows: two of them had no place among the ten.
  int64_t twelve = 0;
  for (const std::string& row : TestDb_Rows(std::string("select NzaBzr, NzaBzA from Kvs590Nza where NzaSa=6 and ") +
                                            "NzaPnr='" + kSteps + "' and NzaApl like 'FIX%'"))
    twelve += Sec(Split(row)[0]) + Sec(Split(row)[1]);
  std::set<std::string> protocol;  // code|person|day of 7004, 7005, 5005
  for (const std::string& row : TestDb_Rows("select distinct ErrFnr, ErrPnr, {ymd:ErrEdt} from Kvs554Err where "
                                            "ErrFnr in (7004, 7005, 5005)")) {
    std::vector<std::string> f = Split(row);
    if (Iso(f[2].c_str()) >= Iso(kFrom) && Iso(f[2].c_str()) <= Iso(kTo)) protocol.insert(f[0] + "|" + f[1] + "|" + Iso(f[2].c_str()));
  }
  std::map<std::string, std::pair<std::string, std::string>> personnel;  // person -> name, cost centre
  for (const std::string& row : TestDb_Rows("select PrvPnr, PrvNam, PrvKst from Kvs510Prv")) {
    std::vector<std::string> f = Split(row);
    personnel[f[0]] = {f[1], f[2]};
  }
  std::set<std::string> markers;
  for (const std::string& row : TestDb_Rows("select MrkPnr, MrkApl from Kvs563Mrk where MrkKng='NZM'")) {
    std::vector<std::string> f = Split(row);
    const std::string day = Iso(f[1].substr(0, 8).c_str());
    if (day >= Iso(kFrom) && day <= Iso(kTo)) markers.insert(f[0] + "|" + day);
  }
  Db_Close();
  // The plant must hold what the case is about.
  ASSERT_TRUE(afterMidnight.count(std::string(kNight) + "|" + Iso(kTo)));
  ASSERT_EQ(twelve, 10 * 300);
  ASSERT_FALSE(protocol.empty());
  ASSERT_FALSE(markers.empty());

  auto csv = ReadCsv(dir, {dir + "/r.csv", dir + "/r-orders.csv", dir + "/r-exceptions.csv"});
  // Timesheet: every person-day with rows, each with the sums of its rows; the absent days besides.
  std::map<std::string, Want> got;
  int absent = 0;
  for (auto& row : csv[dir + "/r.csv"]) {
    EXPECT_EQ(row["name"], personnel[row["person"]].first) << row["person"];
    EXPECT_EQ(row["cost_centre"], personnel[row["person"]].second) << row["person"];
    EXPECT_EQ(row["weekday"], Weekday(row["day"])) << row["day"];
    if (row["absent"] == "1") {
      absent++;
      EXPECT_FALSE(want.count(row["person"] + "|" + row["day"]));
      EXPECT_GT(atoll(row["target_s"].c_str()), 0);
      EXPECT_EQ(row["attendance_s"], "0");
      continue;
    }
    Want& g = got[row["person"] + "|" + row["day"]];
    g.dayRow = row["day_row"] == "1";
    g.attendance = atoll(row["attendance_s"].c_str());
    g.target = atoll(row["target_s"].c_str());
    g.breaks = atoll(row["breaks_s"].c_str());
    g.usage = atoll(row["usage_s"].c_str());
    g.occupation = atoll(row["occupation_s"].c_str());
    EXPECT_EQ(atoll(row["difference_s"].c_str()), g.attendance - g.breaks - g.target);
    EXPECT_NEAR(atof(row["usage_h"].c_str()), g.usage / 3600.0, 0.00005);
  }
  ASSERT_EQ(got.size(), want.size());
  for (auto& w : want) {
    const Want& g = got[w.first];
    EXPECT_EQ(g.dayRow, w.second.dayRow) << w.first;
    EXPECT_EQ(g.attendance, w.second.attendance) << w.first;
    EXPECT_EQ(g.target, w.second.target) << w.first;
    EXPECT_EQ(g.breaks, w.second.breaks) << w.first;
    EXPECT_EQ(g.usage, w.second.usage) << w.first;
    EXPECT_EQ(g.occupation, w.second.occupation) << w.first;
  }
  // The workbook's timesheet holds the CSV's lines: person numbers as text, durations as days.
  auto book = ReadBook(dir + "/r.xlsx");
  const auto& sheet = book["Timesheet"];
  const size_t lines = csv[dir + "/r.csv"].size();
  ASSERT_TRUE(sheet.count("A" + std::to_string(lines + 1)) && !sheet.count("A" + std::to_string(lines + 2)));
  for (size_t i = 0; i < csv[dir + "/r.csv"].size(); i++) {
    auto& row = csv[dir + "/r.csv"][i];
    const std::string line = std::to_string(i + 2);
    EXPECT_EQ(sheet.at("A" + line), row["person"]);
    EXPECT_EQ(sheet.at("C" + line), row["cost_centre"]);
    EXPECT_EQ(std::llround(atof(sheet.at("F" + line).c_str()) * 86400), atoll(row["attendance_s"].c_str())) << line;
    EXPECT_EQ(std::llround(atof(sheet.at("H" + line).c_str()) * 3600), atoll(row["difference_s"].c_str())) << line;
    EXPECT_EQ(std::llround(atof(sheet.at("J" + line).c_str()) * 86400), atoll(row["usage_s"].c_str())) << line;
  }
  const size_t orders = csv[dir + "/r-orders.csv"].size();
  EXPECT_TRUE(book["Orders"].count("A" + std::to_string(orders + 1)) && !book["Orders"].count("A" + std::to_string(orders + 2)));

  // By hand: the night of the last day, 00:30-06:00 of the next, breaks included.
  EXPECT_EQ(got[std::string(kNight) + "|" + Iso(kTo)].attendance, 5 * 3600 + 1800);
  EXPECT_GT(absent, 0);

  // Orders: the same step rows by order, operation and workplace.
  std::map<std::string, int64_t> ordersGot;
  for (auto& row : csv[dir + "/r-orders.csv"])
    ordersGot[row["order"] + "|" + row["operation"] + "|" + row["workplace"]] += atoll(row["usage_s"].c_str());
  EXPECT_EQ(ordersGot, orderUsage);

  // Exceptions: each protocol row, marker and fixture once.
  std::set<std::string> protocolGot, markersGot, withoutDayRow, withoutDayRowGot;
  for (auto& w : want)
    if (!w.second.dayRow) withoutDayRow.insert(w.first);
  std::map<std::string, std::string> fixture;  // kind|person|day -> seconds
  for (auto& row : csv[dir + "/r-exceptions.csv"]) {
    if (row["protocol"] == "7004" || row["protocol"] == "7005" || row["protocol"] == "5005") {
      EXPECT_TRUE(protocolGot.insert(row["protocol"] + "|" + row["person"] + "|" + row["day"]).second);
    }
    if (row["kind"] == "marker") markersGot.insert(row["person"] + "|" + row["day"]);
    if (row["kind"] == "no attendance") withoutDayRowGot.insert(row["person"] + "|" + row["day"]);
    if (row["person"] == kSteps || row["person"] == kOpen) fixture[row["kind"] + "|" + row["person"] + "|" + row["day"]] = row["seconds"];
    EXPECT_FALSE(row["what"].empty() || row["todo"].empty());
  }
  EXPECT_EQ(protocolGot, protocol);
  EXPECT_EQ(markersGot, markers);
  EXPECT_EQ(withoutDayRowGot, withoutDayRow);
  const std::string steps = std::string(kSteps) + "|" + Iso(kStepsDay);
  EXPECT_EQ(fixture["ten-step limit|" + steps], std::to_string(3600 - twelve));
  EXPECT_EQ(fixture["clocking cut|" + steps], "2400");
  EXPECT_TRUE(fixture.count("never ended|" + std::string(kOpen) + "|" + Iso(kOpenDay))) << r.out;
  // The text says it in words, with the same figures.
  EXPECT_TRUE(Has(r.out, "arrival clocked at 06:50 counts from 07:30")) << r.out;
  EXPECT_TRUE(Has(r.out, "0:10 of occupation (600 s; usage 600 s) reached no step row")) << r.out;
}

// Persons and cost centres select from the personnel table; a selection of no one is a mistake said on
// standard error (numbers without their leading zeros, most often), not an empty report.
TEST_P(ReportTest, ASelectionOfNoOneIsRefusedAndACostCentreSelectsItsPersons) {
  TestPlant p;
  if (!Plant(&p)) GTEST_SKIP() << GetParam() << " is not configured";
  TestPlant_Open(p);
  std::vector<std::string> rows = TestDb_Rows("select PrvPnr, PrvKst from Kvs510Prv");
  Db_Close();
  std::set<std::string> ofCentre;
  const std::string centre = Split(rows.at(0))[1];
  for (const std::string& row : rows)
    if (Split(row)[1] == centre) ofCentre.insert(Split(row)[0]);
  ASSERT_LT(ofCentre.size(), rows.size());

  const std::string dir = TestDb_TempDir();
  TestResult r = TestRun_Exec({QUINDREL_ADMIN, "report", Db(p), "--from", kFrom, "--to", kTo, "--cost-centre", centre,
                               "--csv", dir + "/c.csv", "--plant", "Werk S\xfc" "d"},
                              "/");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "Report of Werk S\xef\xbf\xbd" "d, 2026-11-03 Tue to 2026-11-13 Fri")) << r.out;
  std::set<std::string> got;
  auto csv = ReadCsv(dir, {dir + "/c.csv"});
  for (auto& row : csv[dir + "/c.csv"]) got.insert(row["person"]);
  for (const std::string& person : got) EXPECT_TRUE(ofCentre.count(person)) << person;
  EXPECT_FALSE(got.empty());

  const std::vector<std::vector<std::string>> none = {
      {"--persons", "1", "6"}, {"--cost-centre", "NONE"}, {"--persons", "00000001", "00000003", "--cost-centre", "NONE"}};
  for (const auto& c : none) {
    std::vector<std::string> argv = {QUINDREL_ADMIN, "report", Db(p), "--from", kFrom, "--to", kTo};
    argv.insert(argv.end(), c.begin(), c.end());
    TestResult n = TestRun_Exec(argv, "/");
    EXPECT_EQ(n.exitCode, 2) << n.out;
    EXPECT_TRUE(Has(n.err, "selects no person of the personnel table")) << n.err;
    EXPECT_FALSE(Has(n.out, "Timesheet")) << n.out;
  }
}

TEST_P(ReportTest, TheReadOnlySessionRefusesWrites) {
  std::string login, service;
  if (!TestDb_ShortService(GetParam(), &login, &service)) GTEST_SKIP() << GetParam() << " is not configured";
  Db_Close();
  const std::string db = GetParam() == "sqlite" ? service : service + "?user=" + login;
  DbStatus st = kDbOk;
  std::string error;
  std::unique_ptr<DbBackend> be = Db_OpenServiceReadOnly(db.c_str(), &st, &error);
  ASSERT_TRUE(be) << error;
  DbStmt write = DB_STMT("Report_TestWrite", "delete from Kvs563Mrk where MrkKng=$1");
  DbArg arg = DbArgText("NZM");
  EXPECT_LT(be->Write(write, &arg, 1), 0);
  DbStmt read = DB_STMT("Report_TestRead", "select count(*) from Kvs563Mrk");
  std::unique_ptr<DbRows> rows;
  EXPECT_EQ(be->Query(read, nullptr, 0, &rows), kDbOk);
  // A file that is not there is not made.
  const std::string missing = TestDb_TempDir() + "/none.db";
  EXPECT_FALSE(Db_OpenServiceReadOnly(missing.c_str(), &st, &error));
  EXPECT_NE(access(missing.c_str(), F_OK), 0);
}

TEST_P(ReportTest, ThePagePrintsOnA4InARealBrowser) {
  // The page is made from the figures the CSV carries, which the case above compares on both backends.
  if (GetParam() != "sqlite") GTEST_SKIP() << "the page is rendered on SQLite";
  const std::string bin = "/usr/bin/chromium-headless-shell";
  if (access(bin.c_str(), X_OK) != 0) GTEST_SKIP() << bin << " is not installed (scripts/setup-deps.sh installs it)";
  TestPlant p;
  ASSERT_TRUE(Plant(&p));
  const std::string dir = TestDb_TempDir();
  TestResult r = TestRun_Exec({QUINDREL_ADMIN, "report", Db(p), "--from", kFrom, "--to", kTo, "--persons", "00000001",
                               "00000004", "--html", dir + "/r.html"},
                              "/");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  auto browser = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {bin, "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-pdf-header-footer"};
    argv.insert(argv.end(), args.begin(), args.end());
    TestResult b = TestRun_Exec(argv, dir, {"HOME=" + dir});
    EXPECT_EQ(b.exitCode, 0) << b.out;
    return b.out;
  };
  browser({"--print-to-pdf=" + dir + "/r.pdf", "file://" + dir + "/r.html"});
  const std::string pdf = Bytes(dir + "/r.pdf");
  ASSERT_EQ(pdf.compare(0, 5, "%PDF-"), 0) << "no PDF";
  // Every page is A4: 595 x 842 points.
  int pages = 0;
  for (size_t at = pdf.find("/MediaBox ["); at != std::string::npos; at = pdf.find("/MediaBox [", at + 1)) {
    double x0, y0, w, h;
    ASSERT_EQ(sscanf(pdf.c_str() + at, "/MediaBox [%lf %lf %lf %lf]", &x0, &y0, &w, &h), 4);
    EXPECT_NEAR(w, 595.3, 1.5);
    EXPECT_NEAR(h, 841.9, 1.5);
    pages++;
  }
  EXPECT_GT(pages, 1);
  // The browser's own reading of the page: the tables and the persons asked for, and no other.
  const std::string dom = browser({"--dump-dom", "file://" + dir + "/r.html"});
  for (const char* part : {"<h2>Timesheet</h2>", "<h2>Orders</h2>", "00000004", "ten-step limit", "What to do"})
    EXPECT_TRUE(Has(dom, part)) << part;
  EXPECT_FALSE(Has(dom, "00000005"));
  const std::string html = Bytes(dir + "/r.html");
  EXPECT_FALSE(Has(html, "src=") || Has(html, "href=") || Has(html, "url(")) << "the page needs nothing from elsewhere";
}

INSTANTIATE_TEST_SUITE_P(Backends, ReportTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

// Arguments the command refuses before it opens anything, and what it keeps from the output.
TEST(ReportArgs, WrongUsageIsRefused) {
  const std::string dir = TestDb_TempDir();
  const std::string db = dir + "/none.db";
  const std::vector<std::vector<std::string>> cases = {
      {db},
      {db, "--from", "20261101"},
      {db, "--from", "20261131", "--to", "20261201"},
      {db, "--from", "20261102", "--to", "20261101"},
      {db, "--from", "2026110", "--to", "20261101"},
      {db, "--from", "20261101", "--to", "20261102", "--persons", "1"},
      {db, "--from", "20261101", "--to", "20261102", "--persons", "1", "123456789"},
      {db, "--from", "20261101", "--to", "20261102", "--margin", "-5"},
      {db, "--from", "20261101", "--to", "20261102", "--csv"},
      {db, "--from", "20261101", "--to", "20261102", "--bogus"},
      {db, db, "--from", "20261101", "--to", "20261102"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {QUINDREL_ADMIN, "report"};
    argv.insert(argv.end(), c.begin(), c.end());
    TestResult r = TestRun_Exec(argv, "/");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_TRUE(Has(r.err, "usage: quindrel-admin report")) << r.out;
  }
  // A database that is not there: exit code 1, and no file made.
  TestResult r = TestRun_Exec({QUINDREL_ADMIN, "report", db, "--from", "20261101", "--to", "20261102"}, "/");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(access(db.c_str(), F_OK), 0);
}

// CSV fields: quoted as RFC 4180 asks, and a recorded text that a spreadsheet would run as a formula
// kept a text.
TEST(ReportCsv, FieldsAreQuotedAndFormulasDefused) {
  Report r;
  r.opt.from = r.opt.to = "20261102";
  ReportOrder o;
  o.apk = "=HYPERLINK(\"x\")";
  o.app = "a,b";
  o.apl = "@SUM";
  o.usage = 5415;
  o.persons = {"00000001", "-1"};
  r.orders.push_back(o);
  const std::string csv = Report_CsvOrders(r);
  EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
            "\"'=HYPERLINK(\"\"x\"\")\",\"a,b\",'@SUM,1:30,1.5042,5415,0:00,0.0000,0,0:00,0.0000,0,"
            "'-1 00000001\r\n");
  for (const auto& c : std::vector<std::pair<int64_t, std::string>>{
           {0, "0:00"}, {29, "0:00"}, {30, "0:01"}, {5415, "1:30"}, {-900, "-0:15"}, {-29, "0:00"}, {360000, "100:00"}})
    EXPECT_EQ(Report_Hmm(c.first), c.second) << c.first;
  EXPECT_EQ(Report_CsvBeside("/x/r.csv", "orders"), "/x/r-orders.csv");
  EXPECT_EQ(Report_CsvBeside("/x.d/r", "orders"), "/x.d/r-orders");
}

}  // namespace report_test
