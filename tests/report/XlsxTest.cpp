// The workbook writer: every cell read back from the file as a spreadsheet reads it (the zip's XML, read
// by tests/report/xlsx_cells.py, not by the library that wrote it).
#include "report/Xlsx.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestDb.h"
#include "tests/support/TestRun.h"

namespace xlsx_test {

// One cell as the reader script reports it. ReadBook fills it by member order (type, format,
// value, bold), so reordering the fields silently swaps values.
struct Cell {
  std::string type, format, value;
  bool bold = false;
};

// One sheet built from a "sheet" line, whose three fields arrive in this member order. Widths and
// cells are added by the lines that follow it.
struct Sheet {
  std::string name, frozenRows, filter;
  std::map<std::string, Cell> cells;   // by reference, "A1"
  std::map<int, double> widths;        // by column, 1 for A
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] == '\t') out.emplace_back();
    else if (line[i] == '\\' && i + 1 < line.size()) {
      const char c = line[++i];
      out.back() += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    } else out.back() += line[i];
  }
  return out;
}

// The workbook's sheets in order, as the reader script prints them; fails the test when it cannot.
std::vector<Sheet> ReadBook(const std::string& path) {
  // The script is run from "/" with the workbook path. A nonzero exit is reported with its output,
  // but parsing still goes on, so a parse failure may follow.
  TestResult r = TestRun_Exec({"/usr/bin/python3", QUINDREL_SOURCE_DIR "/tests/report/xlsx_cells.py", path}, "/");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::vector<Sheet> book;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = Split(line);
    // A "sheet" line with four fields starts a new sheet, and width and cell lines attach to the
    // last one. A cell line's fields are ref, type, format, bold flag and value, hence value f[5]
    // and bold f[4]. A wrong field count, or a width or cell before any sheet, fails the test.
    if (f[0] == "sheet" && f.size() == 4) book.push_back({f[1], f[2], f[3], {}, {}});
    else if (f[0] == "width" && f.size() == 3 && !book.empty()) book.back().widths[std::stoi(f[1])] = std::stod(f[2]);
    else if (f[0] == "cell" && f.size() == 6 && !book.empty()) book.back().cells[f[1]] = {f[2], f[3], f[5], f[4] == "1"};
    else ADD_FAILURE() << "unexpected line: " << line;
  }
  return book;
}

std::vector<XlsxSheet> Timesheet() {
  XlsxSheet s;
  s.name = "Timesheet";
  s.columns = {{"Person", kXlsxText}, {"Day", kXlsxDate}, {"Attendance", kXlsxDuration}, {"Steps", kXlsxNumber},
               {"Order", kXlsxText}, {"Difference", kXlsxHours}};
  // Header is row 1, so these four rows land on rows 2 to 5. Xlsx_Hours(-900) is -900/3600 = -0.25
  // hours and 5400 gives 1.5, the values expected in F2 and F3. Xlsx_Seconds(30600) is 8:30.
  s.rows = {
      {Xlsx_Text("00000001"), Xlsx_Date("20240301"), Xlsx_Seconds(30600), Xlsx_Number(3), Xlsx_Text("=SUM(A1:A9)"),
       Xlsx_Hours(-900)},
      {Xlsx_Text("0010"), Xlsx_Date("20240229"), Xlsx_Seconds(90000), Xlsx_Number(2.5), Xlsx_Text("A\xff" "B"),
       Xlsx_Hours(5400)},
      {Xlsx_Text("+1"), Xlsx_Blank(), Xlsx_Seconds(59), Xlsx_Blank(), Xlsx_Text("@cmd|' /C calc'!A0")},
      {Xlsx_Text(std::string(300, 'x'))},  // a row shorter than its columns
  };
  // A second sheet whose name ends in UTF-8 "ä", checked to come back byte for byte.
  XlsxSheet orders;
  orders.name = "Orders \xc3\xa4";
  orders.columns = {{"Order", kXlsxText}};
  orders.rows = {{Xlsx_Text("-2")}};
  return {s, orders};
}

TEST(XlsxTest, EachColumnKindIsStoredAsASpreadsheetTakesIt) {
  const std::string path = TestDb_TempDir() + "/book.xlsx";
  std::string error;
  ASSERT_EQ(Xlsx_Write(path, Timesheet(), &error), 0) << error;
  const std::vector<Sheet> book = ReadBook(path);
  ASSERT_EQ(book.size(), 2u);
  const Sheet& t = book[0];
  EXPECT_EQ(t.name, "Timesheet");
  EXPECT_EQ(book[1].name, "Orders \xc3\xa4");
  EXPECT_EQ(t.frozenRows, "1");
  // The filter spans the header plus four data rows across the six columns A to F.
  EXPECT_EQ(t.filter, "A1:F5");
  EXPECT_TRUE(t.cells.at("A1").bold && t.cells.at("E1").bold);
  EXPECT_EQ(t.cells.at("A1").value, "Person");
  EXPECT_FALSE(t.cells.at("A2").bold);
  struct Case {
    const char* ref;
    const char* type;
    const char* format;
    std::string value;
  } cases[] = {
      {"A2", "s", "@", "00000001"},  // leading zeros kept: a shared string, not a number
      {"A3", "s", "@", "0010"},
      {"A4", "s", "@", "+1"},
      {"B2", "n", "yyyy-mm-dd", "45352"},  // 2024-03-01 as the spreadsheet's day number
      {"B3", "n", "yyyy-mm-dd", "45351"},  // a leap day
      {"D2", "n", "General", "3"},
      {"D3", "n", "General", "2.5"},
      {"E2", "s", "@", "=SUM(A1:A9)"},  // text that looks like a formula stays text
      {"E3", "s", "@", "A\xef\xbf\xbd" "B"},  // invalid UTF-8 shown as U+FFFD
      {"E4", "s", "@", "@cmd|' /C calc'!A0"},
      {"F2", "n", "0.00", "-0.25"},  // a difference below the target: hours, which [h]:mm could not show
      {"F3", "n", "0.00", "1.5"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(t.cells.count(c.ref)) << c.ref;
    const Cell& cell = t.cells.at(c.ref);
    EXPECT_EQ(cell.type, c.type) << c.ref;
    EXPECT_EQ(cell.format, c.format) << c.ref;
    EXPECT_EQ(cell.value, c.value) << c.ref;
  }
  // Durations are days with [h]:mm: 8:30, 25:00 (beyond a day) and 59 seconds.
  const std::pair<const char*, double> durations[] = {{"C2", 30600 / 86400.0}, {"C3", 90000 / 86400.0}, {"C4", 59 / 86400.0}};
  for (const auto& d : durations) {
    const Cell& cell = t.cells.at(d.first);
    EXPECT_EQ(cell.type, "n") << d.first;
    EXPECT_EQ(cell.format, "[h]:mm") << d.first;
    EXPECT_NEAR(std::stod(cell.value), d.second, 1e-12) << d.first;
  }
  // No cell may turn into a formula, including text starting with =, @, + or -.
  for (const auto& c : t.cells) EXPECT_NE(c.second.type, "formula") << c.first;
  EXPECT_EQ(book[1].cells.at("A2").type, "s");
  EXPECT_EQ(book[1].cells.at("A2").value, "-2");
  // Widths: a person number fits, a 300-character text is bounded.
  EXPECT_GE(t.widths.at(1), 10);
  EXPECT_LE(t.widths.at(1), 60);
  EXPECT_GE(t.widths.at(2), 10);  // yyyy-mm-dd
}

std::vector<std::string> Names(const std::string& dir) {
  // ls -A also lists hidden entries but not . and .., so a dot-named temporary file still counts.
  TestResult r = TestRun_Exec({"/bin/ls", "-A", dir}, "/");
  std::vector<std::string> out;
  std::istringstream in(r.out);
  for (std::string n; std::getline(in, n);) out.push_back(n);
  return out;
}

TEST(XlsxTest, AWorkbookItCannotWriteLeavesTheTargetAsItWasAndNothingBehind) {
  const std::string dir = TestDb_TempDir(), scratch = TestDb_TempDir();
  const std::string path = dir + "/book.xlsx", elsewhere = dir + "/elsewhere";
  // spoil damages the book. A null spoil means the target is made a symbolic link to elsewhere
  // instead. Data row i lands on spreadsheet row i+2, so rows[1][1] is B3, and an extra cell on
  // rows[0] is G2. "timesheet" clashes with "Timesheet", so names compare without case.
  struct Case {
    const char* what;
    void (*spoil)(std::vector<XlsxSheet>*);
    int status;
    const char* said;
  } cases[] = {
      {"a sheet name with a slash", [](std::vector<XlsxSheet>* b) { (*b)[1].name = "a/b"; }, EINVAL, "a/b"},
      {"a name twice", [](std::vector<XlsxSheet>* b) { (*b)[1].name = "timesheet"; }, EINVAL, "timesheet"},
      {"no date", [](std::vector<XlsxSheet>* b) { (*b)[0].rows[1][1] = Xlsx_Date("20230229"); }, EINVAL, "cell B3"},
      {"not finite", [](std::vector<XlsxSheet>* b) { (*b)[0].rows[0][3] = Xlsx_Number(1.0 / 0.0); }, EINVAL, "cell D2"},
      {"too wide a row", [](std::vector<XlsxSheet>* b) { (*b)[0].rows[0].push_back(Xlsx_Text("x")); }, EINVAL, "cell G2"},
      {"a link at the name", nullptr, ELOOP, "symbolic link"},
  };
  const char* tmp = getenv("TMPDIR");
  const std::string oldTmp = tmp ? tmp : "";
  // TMPDIR is pointed at an empty scratch folder so that any private folder the writer leaves
  // there is seen. The old value is restored after the loop, or the variable is unset if there was
  // none.
  setenv("TMPDIR", scratch.c_str(), 1);  // where the private folder goes: it must go again
  for (const Case& c : cases) {
    std::vector<XlsxSheet> book = Timesheet();
    // Each case starts with no file at the target and "before" in elsewhere. A failed write must
    // leave "old" at the target, and must not write through a link into elsewhere.
    unlink(path.c_str());
    TestRun_Exec({"/bin/sh", "-c", "echo before > " + elsewhere}, "/");
    if (c.spoil) {
      c.spoil(&book);
      TestRun_Exec({"/bin/sh", "-c", "echo old > " + path}, "/");
    } else {
      ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
    }
    std::string error;
    EXPECT_EQ(Xlsx_Write(path, book, &error), c.status) << c.what;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(TestRun_ReadFile(elsewhere), "before\n") << c.what;
    if (c.spoil) {
      EXPECT_EQ(TestRun_ReadFile(path), "old\n") << c.what;
    }
    // The folder should hold only the target (file or link) and elsewhere, so any third name is a
    // leftover.
    EXPECT_EQ(Names(dir).size(), 2u) << c.what << ": a temporary file was left";
    EXPECT_TRUE(Names(scratch).empty()) << c.what << ": the private folder was left";
  }
  if (tmp) setenv("TMPDIR", oldTmp.c_str(), 1);
  else unsetenv("TMPDIR");
}

}  // namespace xlsx_test
