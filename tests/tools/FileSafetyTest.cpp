// What the tools write: never through a symbolic link someone planted at the name, never seen half-written
// (no temporary file left beside it), and pages that stay UTF-8 whatever bytes the database holds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/TestDb.h"
#include "tests/support/TestPlant.h"
#include "tests/support/TestRun.h"
#include "tools/Explain.h"

namespace file_safety_test {

const char kFrom[] = "20261102";

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    closedir(d);
  }
  return out;
}

void Sql(const std::string& db, const std::string& sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  char* msg = nullptr;
  EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(h);
}

// The first person-day of the plant with step rows, as "PERSON|yyyymmdd".
std::string StepDay(const std::string& db) {
  sqlite3* h = nullptr;
  sqlite3_stmt* s = nullptr;
  std::string out;
  if (sqlite3_open(db.c_str(), &h) == SQLITE_OK &&
      sqlite3_prepare_v2(h, "select NzaPnr || '|' || strftime('%Y%m%d', NzaDtm) from Kvs590Nza where NzaSa = 6 "
                            "order by NzaPnr, NzaDtm limit 1", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(h);
  return out;
}

// One plant, computed, for every case: a report and an explanation of one person-day can be written.
class FileSafetyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plant_ = new TestPlant;
    ASSERT_TRUE(TestPlant_Demo("sqlite", 3, 3, kFrom, 11, plant_));
    TestResult run = TestRun_Exec(TestPlant_Args(kFrom, "20261104", "00000001", "99999999", "FILES"),
                                  plant_->deploy.workdir);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    day_ = new std::string(StepDay(plant_->service));
    ASSERT_NE(*day_, "");
  }
  static void TearDownTestSuite() {
    delete plant_;
    delete day_;
  }
  std::string Person() const { return day_->substr(0, day_->find('|')); }
  std::string Day() const { return day_->substr(day_->find('|') + 1); }
  static TestPlant* plant_;
  static std::string* day_;
};
TestPlant* FileSafetyTest::plant_;
std::string* FileSafetyTest::day_;

// Each command that writes a file, with the file named FILE: where a link stands at that name the
// command refuses it (exit 1, the name on standard error) and the file it points to keeps its bytes
// and mode; without the link the files are written, and nothing else is left in the folder.
TEST_F(FileSafetyTest, NoWriteFollowsALinkOrLeavesAHalfFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "FILE" stands for the file's path
    std::vector<std::string> written;  // every file the command writes, FILE's name first
  };
  const std::string db = plant_->service;
  const std::vector<Case> cases = {
      {"ini", {"ini", "scott", "tiger", "plant.db", "FILE"}, {"out.txt"}},
      {"report CSV", {"report", db, "--from", kFrom, "--to", "20261104", "--csv", "FILE"},
       {"out.txt", "out-orders.txt", "out-exceptions.txt"}},
      {"report HTML", {"report", db, "--from", kFrom, "--to", "20261104", "--html", "FILE"}, {"out.txt"}},
      {"explain HTML", {"explain", db, Person(), Day(), "--html", "FILE"}, {"out.txt"}},
      {"explain SVG", {"explain", db, Person(), Day(), "--svg", "FILE"}, {"out.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDb_TempDir(), elsewhere = TestDb_TempDir() + "/target";
    const std::string file = dir + "/" + c.written[0];
    std::vector<std::string> argv = {QUINDREL_ADMIN};
    for (const std::string& a : c.args) argv.push_back(a == "FILE" ? file : a);

    TestRun_Exec({"/bin/sh", "-c", "printf keep > \"$0\"; chmod 0640 \"$0\"", elsewhere}, "/");
    ASSERT_EQ(symlink(elsewhere.c_str(), file.c_str()), 0);
    TestResult linked = TestRun_Exec(argv, "/");
    EXPECT_EQ(linked.exitCode, 1) << linked.out;
    EXPECT_NE(linked.err.find(file + ": it is a symbolic link"), std::string::npos) << linked.err;
    EXPECT_EQ(TestRun_ReadFile(elsewhere), "keep");
    struct stat sb;
    ASSERT_EQ(lstat(file.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISLNK(sb.st_mode)) << "the link is left as it was";
    ASSERT_EQ(stat(elsewhere.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 07777, 0640u);

    ASSERT_EQ(unlink(file.c_str()), 0);
    TestResult plain = TestRun_Exec(argv, "/");
    EXPECT_EQ(plain.exitCode, 0) << plain.out;
    EXPECT_EQ(Names(dir), std::set<std::string>(c.written.begin(), c.written.end()));
    for (const std::string& w : c.written) EXPECT_NE(TestRun_ReadFile(dir + "/" + w), "") << w;
  }
}

TEST(FileSafetyUtf8, InvalidSequencesBecomeTheReplacementCharacterAndValidOnesStay) {
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x98\x80", "M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x98\x80"},  // 2, 3, 4 bytes
      {"A\xff" "B", "A" + r + "B"},                       // a byte no sequence starts with
      {"A\x80\x80" "B", "A" + r + r + "B"},               // stray continuation bytes, one each
      {"A\xc3(", "A" + r + "("},                          // cut short: the next byte stays
      {"A\xe2\x82", "A" + r},                             // cut short by the end: one for the start
      {"\xc0\xaf", r + r},                                // an overlong "/"
      {"\xe0\x80\xaf", r + r + r},                        // an overlong "/" of three bytes
      {"\xed\xa0\x80", r + r + r},                        // a surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},                // above U+10FFFF
      {"\xef\xbf\xbe\xef\xbf\xbf", r + r},                // U+FFFE and U+FFFF
      {"\xf4\x8f\xbf\xbd", "\xf4\x8f\xbf\xbd"},            // the last code point there is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Explain_Utf8(c.in), c.out) << c.in;
    EXPECT_EQ(Explain_Xml("<" + c.in + ">"), "&lt;" + c.out + "&gt;") << c.in;
  }
}

// An order number holding a byte that is no UTF-8 (as a terminal of another code page may record it)
// shows as U+FFFD on the report's page, in its CSV, and on explain's page and picture; the valid
// character before it stays, and every page stays UTF-8 as it declares.
TEST_F(FileSafetyTest, AnInvalidOrderTextShowsAsTheReplacementCharacterOnEveryPage) {
  const std::string db = plant_->service;
  const std::string pnr = Person();
  Sql(db, "update Kvs590Nza set NzaApk = NzaApk || cast(x'c3a9ff' as text) where NzaPnr = '" + pnr +
              "' and NzaSa in (1, 6)");
  const std::string dir = TestDb_TempDir();
  TestResult report = TestRun_Exec({QUINDREL_ADMIN, "report", db, "--from", kFrom, "--to", "20261104", "--html",
                                    dir + "/r.html", "--csv", dir + "/r.csv"}, "/");
  ASSERT_EQ(report.exitCode, 0) << report.out;
  TestResult explain = TestRun_Exec({QUINDREL_ADMIN, "explain", db, pnr, Day(), "--html", dir + "/e.html",
                                     "--svg", dir + "/e.svg"}, "/");
  ASSERT_EQ(explain.exitCode, 0) << explain.out;
  for (const char* name : {"r.html", "r-orders.csv", "e.html", "e.svg"}) {
    SCOPED_TRACE(name);
    const std::string page = TestRun_ReadFile(dir + "/" + name);
    EXPECT_NE(page.find("\xc3\xa9\xef\xbf\xbd"), std::string::npos) << "the order's text with U+FFFD";
    EXPECT_EQ(page.find("\xc3\xa9\xff"), std::string::npos) << "the byte itself";
    EXPECT_TRUE(Explain_Utf8(page) == page) << "the page is UTF-8 throughout";
  }
}

}  // namespace file_safety_test
