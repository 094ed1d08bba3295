// quindrel-admin explain, as a person would use it: the worked day explained with the intervals that
// make its figures, the stored rows beside them, the database unchanged, the picture well-formed and
// legible, the page rendered by a real browser, and the same figures as the batch's for a whole plant.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <dirent.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "runtime/Msg.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/PgScratch.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestFault.h"
#include "tools/Explain.h"
#include "tests/support/TestPlant.h"
#include "tests/support/TestRun.h"

namespace explain_test {

const char kPnr[] = "00000815";
const char kDay[] = "20040301";

TestResult Explain(const std::vector<std::string>& args, const std::string& dir = "/",
                   const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = {QUINDREL_ADMIN, "explain"};
  argv.insert(argv.end(), args.begin(), args.end());
  return TestRun_Exec(argv, dir, env);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// The lines of text that lie between the line starting with `from` and the next empty line.
std::vector<std::string> LinesAfter(const std::string& text, const std::string& from) {
  std::vector<std::string> out;
  size_t at = text.find("\n" + from);
  if (at == std::string::npos) return out;
  std::istringstream in(text.substr(at + 1));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && !line.empty()) out.push_back(line);
  return out;
}

// Whole seconds of a minutes.seconds value, converted here on its own: 41.30 is 41 min 30 s.
long Seconds(double v) { return std::lround(v * 100) / 100 * 60 + std::lround(v * 100) % 100; }

// h:mm, or h:mm:ss where there are seconds.
std::string HourMinutes(long s) {
  char b[32];
  long a = s < 0 ? -s : s;
  if (a % 60) snprintf(b, sizeof b, "%s%ld:%02ld:%02ld", s < 0 ? "-" : "", a / 3600, a / 60 % 60, a % 60);
  else snprintf(b, sizeof b, "%s%ld:%02ld", s < 0 ? "-" : "", a / 3600, a / 60 % 60);
  return b;
}

// Every row of every table of the program, clock columns included, sorted: what "unchanged" means.
std::vector<std::string> Everything() {
  std::vector<std::string> all;
  for (const char* t : {"Kvs510Prv", "Kvs591Nzp", "Kvs501Apk", "Kvs565Map", "Kvs590Nza", "Kvs563Mrk", "Kvs554Err",
                        "KvSystem.Kvs133Bak", "Kvs327Tag", "Kvs328Bup", "Kvs329Ztg", "Kvs140Azv", "Kvs322Gaz",
                        "Kvs143Pse", "Kvs323Gps", "Kvs561Mlt"}) {
    for (const std::string& r : TestDb_Rows(std::string("select * from ") + t)) all.push_back(std::string(t) + "|" + r);
  }
  std::sort(all.begin(), all.end());
  return all;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A small well-formedness check of XML: one root, every tag closed in order, attributes quoted, only
// the predefined or numeric entities, no text outside the root. Returns "" or what is wrong.
std::string XmlProblem(const std::string& x) {
  std::vector<std::string> open;
  size_t i = 0;
  int roots = 0;
  if (x.compare(0, 5, "<?xml") == 0) i = x.find("?>") + 2;
  while (i < x.size()) {
    if (x[i] == '<') {
      size_t end = x.find('>', i);
      if (end == std::string::npos) return "unclosed tag at " + std::to_string(i);
      std::string tag = x.substr(i + 1, end - i - 1);
      if (tag.empty()) return "empty tag";
      if (tag[0] == '/') {
        if (open.empty() || open.back() != tag.substr(1)) return "mismatched </" + tag.substr(1) + ">";
        open.pop_back();
      } else {
        bool self = tag.back() == '/';
        if (self) tag.pop_back();
        std::string name = tag.substr(0, tag.find_first_of(" \n\t"));
        if (!std::regex_match(name, std::regex("[A-Za-z_][A-Za-z0-9_.:-]*"))) return "bad name " + name;
        std::string attrs = tag.substr(name.size());
        if (!std::regex_match(attrs, std::regex("(\\s+[A-Za-z_:][A-Za-z0-9_.:-]*=\"[^\"<]*\")*\\s*")))
          return "bad attributes of <" + name + ">: " + attrs.substr(0, 80);
        if (open.empty()) roots++;
        if (!self) open.push_back(name);
      }
      i = end + 1;
    } else {
      size_t end = x.find('<', i);
      std::string text = x.substr(i, end == std::string::npos ? std::string::npos : end - i);
      if (open.empty() && text.find_first_not_of(" \n\t\r") != std::string::npos) return "text outside the root";
      for (size_t a = text.find('&'); a != std::string::npos; a = text.find('&', a + 1))
        if (!std::regex_search(text.substr(a), std::regex("^&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9a-fA-F]+);")))
          return "bad entity in " + text.substr(a, 12);
      i = end == std::string::npos ? x.size() : end;
    }
  }
  if (!open.empty()) return "unclosed <" + open.back() + ">";
  return roots == 1 ? "" : "not one root";
}

// The texts of an SVG with their boxes, estimated from the font size (a character is at most 0.62 of
// it wide in the picture's sans-serif font, bold included).
struct Box {
  double x0, y0, x1, y1;
  std::string text;
};
std::vector<Box> TextBoxes(const std::string& svg) {
  std::vector<Box> out;
  std::regex re("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\"([^>]*)>([^<]*)</text>");
  for (std::sregex_iterator it(svg.begin(), svg.end(), re), end; it != end; ++it) {
    double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
    std::string attrs = (*it)[3], text = (*it)[4];
    double size = 12;
    std::smatch m;
    if (std::regex_search(attrs, m, std::regex("font-size=\"([0-9.]+)\""))) size = std::stod(m[1]);
    // Characters, not bytes: the picture uses a few two- and three-byte characters.
    double chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    double w = chars * size * 0.62;
    double x0 = Has(attrs, "text-anchor=\"end\"") ? x - w : Has(attrs, "text-anchor=\"middle\"") ? x - w / 2 : x;
    out.push_back({x0, y - size * 0.8, x0 + w, y + size * 0.25, text});
  }
  return out;
}

class ExplainTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!TestDb_ShortService(GetParam(), &login_, &short_)) GTEST_SKIP() << GetParam() << " is not configured";
    // DATABASE as explain takes it, and the batch's configuration names it.
    service_ = GetParam() == "sqlite" ? short_ : short_ + "?user=" + login_;
    ASSERT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk) << Db_LastOpenError();
    // The worked day: frame 06:00-22:00, target 07:00-16:00 and 480 minutes, a break 12:00-12:30 from
    // the break model, present 07:00-16:00, one work step 08:00-17:00.
    Fx_Nzp(1);
    Fx_Kalender("20040225", "20040310");
    Fx_Regel("R1", "20040101", "P1", 360, 1320, 420, 960, 480);
    Fx_Pse("P1", 1, 720, 750);
    Fx_Person(kPnr, 1);
    Fx_Person("00000900", 0);
    Fx_Ztg(kPnr, kDay, "R1");
    Fx_Tag(kPnr, kDay, "20040301070000", "20040301160000");
    Fx_Bup(kPnr, "20040301070000", "20040301160000");
    Fx_Nza(1, "X", "ORDX", "0010", kPnr, "20040301080000", "20040301170000", "PA", "PE", 0);
    Db_Close();
  }
  void TearDown() override { Db_Close(); }

  // The batch over the worked day.
  void Batch(const std::string& first = kDay, const std::string& last = kDay) {
    TestDeploy d = TestRun_Deploy(login_, "", short_);
    TestResult r = TestRun_Exec({QUINDREL_BIN, first, last, kPnr, kPnr, "BATCH"}, d.workdir);
    ASSERT_EQ(r.exitCode, 0) << r.out;
  }
  void Sql(const std::string& sql) {
    ASSERT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk);
    TestDb_Exec(sql);
    Db_Close();
  }
  // The database as it is: the SQLite file's bytes, or every row of PostgreSQL.
  std::string State() {
    if (GetParam() == "sqlite") return FileBytes(service_);
    EXPECT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk);
    std::string all;
    for (const std::string& r : Everything()) all += r + "\n";
    Db_Close();
    return all;
  }

  std::string service_, login_, short_;
};

TEST_P(ExplainTest, TheWorkedDayShowsItsFiguresAndTheIntervalsThatMakeThem) {
  const std::string before = State();
  TestResult r = Explain({service_, kPnr, kDay});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string& t = r.out;
  // The sections in their order.
  size_t a = t.find("1. Time model"), b = t.find("2. Work list"), c = t.find("3. Intervals"), d = t.find("4. Rows");
  ASSERT_TRUE(a < b && b < c && c < d) << t;
  EXPECT_TRUE(Has(t, "rule R1, version valid from 20040101")) << t;
  EXPECT_TRUE(Has(t, "frame 06:00-22:00; target times 07:00-16:00")) << t;
  EXPECT_TRUE(Has(t, "break model P1: 12:00-12:30")) << t;
  // The work list in order, with its sources.
  std::regex list("KM  #[0-9]+ +attendance[^\n]*\n[^\n]*PA  #[0-9]+ +step +X/ORDX/0010[^\n]*\n[^\n]*BP  #[0-9]+ +break"
                  "[^\n]*\n[^\n]*EP[^\n]*\n[^\n]*GH[^\n]*\n[^\n]*PE  #[0-9]+ +step");
  EXPECT_TRUE(std::regex_search(t, list)) << t;
  // The intervals of the step pass, with their flags, what they count as in words, and the sharing.
  for (const char* line : {"    07:00:00  08:00:00     3600     1:00  0 1 0 0  in no step row: no step open\n",
                           "    08:00:00  12:00:00    14400     4:00  1 1 0 0  usage, occupation, occupation while present\n",
                           "    12:00:00  12:30:00     1800     0:30  1 1 0 1  occupation, occupation while present, break of a "
                           "running step\n",
                           "    12:30:00  16:00:00    12600     3:30  1 1 0 0  usage, occupation, occupation while present\n"
                           "      shared at 16:00:00 among 1 running step, each 1/1: X/ORDX/0010\n",
                           "    16:00:00  17:00:00     3600     1:00  1 0 0 0  usage, occupation\n"
                           "      shared at 17:00:00 among 1 running step, each 1/1: X/ORDX/0010\n"})
    EXPECT_TRUE(Has(t, line)) << line << "\n" << t;
  // The four figures in h:mm and as stored, each with the shares it sums; nothing stored yet.
  for (const char* fig : {"NzaNzr  usage                               8:30    510.00   stored: none           differs",
                          "= 450.00 (to 16:00:00) + 60.00 (to 17:00:00)",
                          "NzaBzr  occupation                          9:00    540.00",
                          "= 480.00 (to 16:00:00) + 60.00 (to 17:00:00)",
                          "NzaAbz  occupation while present            8:00    480.00",
                          "NzaPzr  break                               0:30     30.00",
                          "NzaIst  attendance                          9:00    540.00",
                          "NzaPau  break during attendance             0:30     30.00",
                          "NzaSol  target time                         8:00    480.00"})
    EXPECT_TRUE(Has(t, fig)) << fig << "\n" << t;
  EXPECT_EQ(State(), before) << "explain changed the database";

  // After the batch every figure equals the stored one; a stale row shows at once.
  Batch();
  r = Explain({service_, kPnr, kDay});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_FALSE(Has(r.out, "differs")) << r.out;
  EXPECT_EQ(Count(r.out, "equal"), 11) << r.out;  // four figures of the step row, seven of the day row
  // The day totals at the top are the stored day row's, in h:mm with minutes.seconds beside them.
  ASSERT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk);
  std::vector<std::string> day = TestDb_Rows("select NzaIst, NzaPau, NzaSol from Kvs590Nza where NzaSa=7");
  Db_Close();
  ASSERT_EQ(day.size(), 1u);
  double ist = 0, pau = 0, sol = 0;
  ASSERT_EQ(sscanf(day[0].c_str(), "%lf|%lf|%lf", &ist, &pau, &sol), 3) << day[0];
  const std::vector<std::string> totals = LinesAfter(r.out, "Day totals");
  ASSERT_EQ(totals.size(), 4u) << r.out;
  const struct {
    const char* name;
    double v;
  } stored[] = {{"attendance", ist}, {"breaks", pau}, {"target", sol}};
  for (size_t i = 0; i < 3; i++) {
    char want[64];
    snprintf(want, sizeof want, "(%.2f)", stored[i].v);
    std::regex row(std::string("  ") + stored[i].name + " +" + HourMinutes(Seconds(stored[i].v)) + " +\\(");
    EXPECT_TRUE(std::regex_search(totals[i], row) && Has(totals[i], want)) << totals[i] << " stored " << stored[i].v;
  }
  const long diff = Seconds(ist) - Seconds(pau) - Seconds(sol);
  EXPECT_TRUE(Has(totals[3], "difference      " + std::string(diff > 0 ? "+" : "") + HourMinutes(diff))) << totals[3];
  Sql("update Kvs590Nza set NzaNzr=500.3 where NzaSa=6");
  const std::string stale = State();
  r = Explain({service_, kPnr, kDay});
  EXPECT_TRUE(Has(r.out, "NzaNzr  usage                               8:30    510.00   stored    500.30  differs")) << r.out;
  EXPECT_EQ(Count(r.out, "differs"), 1) << r.out;
  EXPECT_EQ(State(), stale) << "explain changed the database";
}

// One process explaining in turn, as the web pages do: a break model changed in the plant between two
// computations shows in the next at once, as in a process of its own; nothing of the first stays, neither
// its snapshot of the plant nor what it read.
TEST_P(ExplainTest, AChangeBetweenTwoDaysOfOneProcessShowsInTheNext) {
  Msg_Init(kMsgData | kMsgText | kMsgFehler, nullptr);
  DbStatus st = kDbOk;
  std::string error;
  std::unique_ptr<DbBackend> source = Db_OpenServiceReadOnly(service_.c_str(), &st, &error);
  ASSERT_TRUE(source) << error;
  ExplainDay first, second;
  ASSERT_EQ(Explain_ComputeApart(source.get(), kPnr, kDay, &first, &error), 0) << error;
  EXPECT_TRUE(Has(Explain_Text(first), "break model P1: 12:00-12:30")) << Explain_Text(first);
  Sql("update Kvs143Pse set PseVon=780, PseBis=810 where PseNum='P1'");
  ASSERT_EQ(Explain_ComputeApart(source.get(), kPnr, kDay, &second, &error), 0) << error;
  TestResult alone = Explain({service_, kPnr, kDay});
  ASSERT_EQ(alone.exitCode, 0) << alone.out;
  EXPECT_TRUE(Has(alone.out, "break model P1: 13:00-13:30")) << alone.out;
  EXPECT_EQ(Explain_Text(second), alone.out);
}

TEST_P(ExplainTest, AClockingCutToTheTargetWindowShowsTheRawAndTheUsedTimeAndWhy) {
  // Clocked 06:30 to 16:34 in the target window 07:00-16:00, with a gap 11:00-11:20 between two pairs
  // (back at 11:20:30, taken to the minute).
  ASSERT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk);
  Fx_Ztg(kPnr, "20040304", "R1");
  Fx_Tag(kPnr, "20040304", "20040304063000", "20040304163400");
  Fx_Bup(kPnr, "20040304063000", "20040304110000");
  Fx_Bup(kPnr, "20040304112030", "20040304163400");
  Db_Close();
  TestResult r = Explain({service_, kPnr, "20040304"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::vector<std::string> lines = LinesAfter(r.out, "  clockings and the times used");
  const std::vector<std::string> want = {
      "    came       06:30:00   arrival    07:00:00   clocked before the target window: counts from its begin",
      "    went       11:00:00   break from 11:00:00   a later booking pair follows: the gap until it counts as a break",
      "    came       11:20:30   break to   11:20:00   back from the gap between two booking pairs, which counts as a "
      "break; taken to the minute",
      "    went       16:34:00   departure  16:00:00   clocked after the target window: counts until its end",
      "    break                 break from 12:00:00   break model P1, entry 1",
      "    break                 break to   12:30:00   break model P1, entry 1"};
  for (const std::string& w : want) EXPECT_NE(std::find(lines.begin(), lines.end(), w), lines.end()) << w << "\n" << r.out;
  // The work list holds the used times, and the day row's attendance runs from 07:00 to 16:00.
  EXPECT_TRUE(Has(r.out, "    07:00:00  KM  ") && Has(r.out, "    16:00:00  GH  #999")) << r.out;
  EXPECT_TRUE(Has(r.out, "  attendance       9:00   (540.00)")) << r.out;
  EXPECT_TRUE(Has(r.out, "  breaks           0:50    (50.00)")) << r.out;  // the gap and the model's break
}

// Thirteen steps open at once: ten hold a place and share the time, each 1/13; the last three are
// counted in the division and receive nothing.
void ThirteenSteps(const std::string& day, int hourFrom) {
  for (int i = 0; i < 13; i++) {
    char apl[11], apk[13], from[15];
    snprintf(apl, sizeof apl, "WP%08d", i);
    snprintf(apk, sizeof apk, "ORDER%07d", i);
    snprintf(from, sizeof from, "%s%02d%02d00", day.c_str(), hourFrom, i);
    Fx_Nza(1, apl, apk, "0010", kPnr, from, Fx_Plus(from, 7200), "PA", "PE", 0);
  }
}

TEST_P(ExplainTest, MoreThanTenOpenStepsNameEveryStepAndTheSecondsThatReachedNoRow) {
  Sql("delete from Kvs590Nza");
  ASSERT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk);
  ThirteenSteps(kDay, 8);  // from 08:00-08:12 to 10:00-10:12
  Db_Close();
  TestResult r = Explain({service_, kPnr, kDay});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string& t = r.out;
  // Every sharing with a step beyond the tenth names the steps that received and those that did not.
  EXPECT_TRUE(Has(t, "among 13 running steps, each 1/13; only ten steps hold a place, and only they receive a share"))
      << t;
  EXPECT_TRUE(Has(t, "        no place, received nothing (3): WP00000010/ORDER0000010/0010, WP00000011/ORDER0000011/0010, "
                     "WP00000012/ORDER0000012/0010\n")) << t;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(t, m, std::regex("received a share \\(10\\): ([^(]*)\n +no place"))) << t;
  for (int i = 0; i < 10; i++) {
    char name[40];
    snprintf(name, sizeof name, "WP%08d/ORDER%07d/0010", i, i);
    EXPECT_TRUE(Has(m[1].str(), name)) << name;
  }
  // The three steps' rows say why they stay at 0.
  EXPECT_EQ(Count(t, "    received no share: it began while ten steps held every place"), 3) << t;

  // What reached no row, beside an independent sum: the usage the intervals accounted while a step ran
  // (08:00 to 10:12, no break) less the usage the batch stored in the step rows.
  Batch();
  ASSERT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk);
  long stored = 0;
  for (const std::string& v : TestDb_Rows("select NzaNzr from Kvs590Nza where NzaSa=6")) stored += Seconds(std::stod(v));
  Db_Close();
  const long lost = (2 * 3600 + 12 * 60) - stored;
  ASSERT_TRUE(std::regex_search(t, m, std::regex("reached no step row while steps were open, over the day: usage "
                                                 "([0-9:]+) \\(([0-9]+) s = ([0-9]+) s the shares of the steps "
                                                 "without a place \\+ ([0-9]+) s the whole-second division")))
      << t;
  EXPECT_EQ(std::stol(m[2]), lost) << t;
  EXPECT_EQ(m[1].str(), HourMinutes(lost));
  EXPECT_EQ(std::stol(m[3]) + std::stol(m[4]), lost);
  EXPECT_GT(std::stol(m[3]), 0);
}

TEST_P(ExplainTest, ANightShiftKeepsItsTextColumnsInLine) {
  // Frame 21:00-07:00, target 22:00-06:00, clocked 21:50 to 06:10, a step 22:30-05:30 with an
  // interruption across midnight.
  ASSERT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk);
  Fx_Regel("N1", "20040101", nullptr, 1260, 420, 1320, 360, 450);
  Fx_Ztg(kPnr, "20040305", "N1");
  Fx_Tag(kPnr, "20040305", "20040305215000", "20040306061000");
  Fx_Bup(kPnr, "20040305215000", "20040306061000");
  Fx_Nza(1, "N", "ORDN", "0010", kPnr, "20040305223000", "20040306053000", "PA", "PE", 0);
  Fx_Nza(2, "N", "ORDN", "0010", kPnr, "20040305234500", "20040306001500", "PU", "PW", 0);
  Db_Close();
  TestResult r = Explain({service_, kPnr, "20040305"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // Interval lines of both passes: the flags stand in one column, dated or not.
  std::regex interval("^    ( *[0-9: -]{8,19})  ( *[0-9: -]{8,19}) +[0-9]+ +[0-9:]+  [01] [01] [01] [01]  ");
  std::set<size_t> flags, codes;
  int dated = 0, undated = 0;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, interval)) {
      flags.insert(m.length(0));
      (Has(line, "2004-03-06") ? dated : undated)++;
    }
    // Work-list entries: the code after the moment.
    if (std::regex_search(line, m, std::regex("^    ( *[0-9: -]{8,19})  (KM|GH|PA|PE|PU|PW)  #")))
      codes.insert(m.position(2));
  }
  EXPECT_GT(dated, 0) << r.out;
  EXPECT_GT(undated, 0) << r.out;
  EXPECT_EQ(flags.size(), 1u) << r.out;
  EXPECT_EQ(codes.size(), 1u) << r.out;
  // The clockings too: clocked 21:50 and 06:10 (the next day), used 22:00 and 06:00.
  EXPECT_TRUE(Has(r.out, "    came                  21:50:00   arrival               22:00:00   clocked before")) << r.out;
  EXPECT_TRUE(Has(r.out, "    went       2004-03-06 06:10:00   departure  2004-03-06 06:00:00   clocked after")) << r.out;
}

TEST_P(ExplainTest, AStepTheNextDayTakesTooShowsTheSecondsItOwnsAndWhy) {
  // A night shift, frame 22:00-06:00, with a step 22:00-07:00; the next day an early shift, frame
  // 06:00-14:00, whose widened frame takes the step too and whose frame holds its last hour.
  ASSERT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk);
  Fx_Regel("N2", "20040101", nullptr, 1320, 360, 1320, 360, 480);
  Fx_Regel("E1", "20040101", nullptr, 360, 840, 360, 840, 480);
  Fx_Ztg(kPnr, "20040305", "N2");
  Fx_Ztg(kPnr, "20040306", "E1");
  Fx_Tag(kPnr, "20040305", "20040305220000", "20040306060000");
  Fx_Bup(kPnr, "20040305220000", "20040306060000");
  Fx_Nza(1, "N", "ORDN", "0010", kPnr, "20040305220000", "20040306070000", "PA", "PE", 0);
  Db_Close();
  const struct {
    const char* day;
    const char* line;  // the step's line among those other days take too
  } kCases[] = {
      {"20040305", "    N/ORDN/0010 22:00-07:00: 2004-03-06 owns 06:00-07:00 (its frame holds them)\n"},
      {"20040306", "    N/ORDN/0010 22:00-07:00: 2004-03-05 owns 22:00-06:00 (its frame holds them)\n"},
  };
  const std::string dir = TestDb_TempDir();
  for (const auto& c : kCases) {
    const std::string svgFile = dir + "/" + c.day + ".svg";
    TestResult r = Explain({service_, kPnr, c.day, "--svg", svgFile});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "  steps other days take too")) << r.out;
    EXPECT_TRUE(Has(r.out, c.line)) << c.line << "\n" << r.out;
    EXPECT_EQ(XmlProblem(FileBytes(svgFile)), "") << c.day;
  }
  // The night leaves the step out in the hour it does not own, as if it were not open (no step runs for
  // it), and says why; its step row holds 22:00-06:00, not 22:00-07:00.
  TestResult r = Explain({service_, kPnr, "20040305"});
  EXPECT_TRUE(Has(r.out, "    2004-03-06 06:00:00  2004-03-06 07:00:00     3600     1:00  0 0 0 0  in no step row: "
                         "another day owns the steps open then\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "NzaBzr  occupation                          8:00    480.00")) << r.out;

  // The night's picture: the step's bar runs 22:00-07:00, and the hatched stretch over it is its last
  // hour, one hour line's distance wide and ending where the bar ends; the legend names the hatch.
  const std::string svg = FileBytes(dir + "/20040305.svg");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, std::regex("<rect x=\"([0-9.]+)\" y=\"[0-9.]+\" width=\"([0-9.]+)\" "
                                                   "height=\"[0-9.]+\" fill=\"#5b9bd5\"")))
      << svg;
  const double barEnd = std::stod(m[1]) + std::stod(m[2]);
  std::vector<std::pair<double, double>> owned;
  const std::regex hatched("<rect x=\"([0-9.]+)\" y=\"[0-9.]+\" width=\"([0-9.]+)\" height=\"[0-9.]+\" "
                           "fill=\"url\\(#owned\\)\"");
  for (std::sregex_iterator it(svg.begin(), svg.end(), hatched), end; it != end; ++it)
    owned.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  ASSERT_EQ(owned.size(), 2u) << svg;  // the bar's stretch and the legend's swatch
  std::vector<double> hours;
  const std::regex line("<line x1=\"([0-9.]+)\" y1=\"[0-9]+\" x2=\"[0-9.]+\" y2=\"[0-9]+\" stroke=\"#d9d9d9\"");
  for (std::sregex_iterator it(svg.begin(), svg.end(), line), end; it != end; ++it) hours.push_back(std::stod((*it)[1]));
  ASSERT_GE(hours.size(), 2u);
  EXPECT_NEAR(owned[0].second, hours[1] - hours[0], 0.2);
  EXPECT_NEAR(owned[0].first + owned[0].second, barEnd, 0.2);
  EXPECT_TRUE(Has(svg, "<pattern id=\"owned\"")) << svg;
  EXPECT_TRUE(Has(svg, ">another day owns it</text>")) << svg;
}

TEST_P(ExplainTest, UnknownPersonsAndDaysAndWrongUsage) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{}, 2, "usage: quindrel-admin explain"},
      {{service_}, 2, "usage: quindrel-admin explain"},
      {{service_, kPnr}, 2, "usage"},
      {{service_, kPnr, "2004031"}, 2, "DAY is yyyymmdd"},
      {{service_, "123456789", kDay}, 2, "PERSON is up to 8 characters"},
      {{service_, kPnr, kDay, "--svg"}, 2, "--svg needs a file"},
      {{service_, kPnr, kDay, "--color"}, 2, "unknown option --color"},
      {{service_, kPnr, kDay, "extra"}, 2, "wrong arguments"},
      {{service_, "00000999", kDay}, 1, "person 00000999 does not exist"},
      {{service_, "00000900", kDay}, 1, "does not take part"},
      {{service_, kPnr, "20040230"}, 1, "day 20040230 does not exist"},
      {{service_, kPnr, "20050101"}, 1, "day 20050101 is not in the factory calendar"},
      {{"/nonexistent-folder/x.db", kPnr, kDay}, 1, "cannot open"},
  };
  const std::string before = State();
  for (const Case& c : cases) {
    TestResult r = Explain(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << r.out;
    EXPECT_TRUE(Has(r.out, c.says)) << c.says << "\n" << r.out;
  }
  EXPECT_EQ(State(), before) << "explain changed the database";
  // Protocol situations in words, where they occur: no time model (7004), no work step (7003), and a
  // step whose end finds no row of its own (5005, forced by an end without its begin).
  TestResult r = Explain({service_, kPnr, "20040302"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "! protocol row 7004: the person has no time model for the day")) << r.out;
  Sql("insert into Kvs329Ztg (ZtgPnr, ZtgVon, ZtgAzt, ZtgAgr, ZtgTtp) values ('" + std::string(kPnr) +
      "', " + Fx_Iso("20040303") + ", 'R1', 'AGR1', 'AT')");
  r = Explain({service_, kPnr, "20040303"});
  EXPECT_TRUE(Has(r.out, "! protocol row 7003: no work step")) << r.out;
  Sql("update Kvs590Nza set NzaBmk='XX' where NzaSa=1");
  r = Explain({service_, kPnr, kDay});
  EXPECT_TRUE(Has(r.out, "! protocol row 5005: step X/ORDX/0010 ended without a step row")) << r.out;
}

TEST_P(ExplainTest, ThePictureIsWellFormedAndTwelveParallelStepsKeepTheirTextsApart) {
  // Twelve steps at once, with long keys, an interruption and the break.
  Sql("delete from Kvs590Nza");
  ASSERT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk);
  for (int i = 0; i < 12; i++) {
    char apl[11], apk[13];
    snprintf(apl, sizeof apl, "WP%08d", i);
    snprintf(apk, sizeof apk, "ORDER%07d", i);
    std::string from = "200403010" + std::to_string(8) + std::to_string(i % 6) + "000";
    Fx_Nza(1, apl, apk, "0010", kPnr, from, "20040301153000", "PA", "PE", i % 2);
    if (i == 3) Fx_Nza(2, apl, apk, "0010", kPnr, "20040301100000", "20040301103000", "AU", "AW", 0);
  }
  Db_Close();
  std::string dir = TestDb_TempDir();
  TestResult r = Explain({service_, kPnr, kDay, "--svg", dir + "/day.svg", "--html", dir + "/day.html"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::string svg = FileBytes(dir + "/day.svg");
  EXPECT_EQ(XmlProblem(svg), "");
  // The checker itself finds what breaks XML.
  EXPECT_NE(XmlProblem("<svg><text>a & b</text></svg>"), "");
  EXPECT_NE(XmlProblem("<svg><g></svg>"), "");
  std::vector<Box> boxes = TextBoxes(svg);
  int lanes = 0;
  for (const Box& b : boxes) lanes += Has(b.text, "WP000000") && Has(b.text, "/ ORDER");
  EXPECT_EQ(lanes, 12);
  for (size_t i = 0; i < boxes.size(); i++)
    for (size_t j = i + 1; j < boxes.size(); j++) {
      const Box &p = boxes[i], &q = boxes[j];
      bool apart = p.x1 <= q.x0 || q.x1 <= p.x0 || p.y1 <= q.y0 || q.y1 <= p.y0;
      EXPECT_TRUE(apart) << "\"" << p.text << "\" overlaps \"" << q.text << "\"";
    }
  // Every text fits the picture.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, std::regex("width=\"([0-9]+)\" height=\"([0-9]+)\"")));
  for (const Box& b : boxes) {
    EXPECT_GE(b.x0, 0) << b.text;
    EXPECT_LE(b.x1, std::stod(m[1])) << b.text;
    EXPECT_LE(b.y1, std::stod(m[2])) << b.text;
  }
  // The page holds the picture and the text, and nothing from elsewhere.
  std::string html = FileBytes(dir + "/day.html");
  EXPECT_TRUE(Has(html, "<svg") && Has(html, "4. Rows written"));
  EXPECT_FALSE(Has(html, "src=") || Has(html, "href=") || Has(html, "url(http"));
}

// Runs the headless browser on a page; its output, or "" when it failed.
std::string Browser(const std::string& bin, const std::vector<std::string>& args, const std::string& dir,
                    const std::string& size = "1440,1000") {
  std::vector<std::string> argv = {bin, "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--window-size=" + size};
  argv.insert(argv.end(), args.begin(), args.end());
  TestResult r = TestRun_Exec(argv, dir, {"HOME=" + dir});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  return r.out;
}

// How wide the browser lays a page out in a window 1,280 pixels wide: the document's scroll width and the
// viewport's width, written by a script added to a copy of the page and read back from the DOM it
// dumps once the page has loaded. {-1, -1} when the browser gave no answer.
std::pair<int, int> PageWidth(const std::string& bin, const std::string& page, const std::string& dir) {
  std::string html = FileBytes(page);
  size_t end = html.rfind("</body>");
  if (end == std::string::npos) return {-1, -1};
  html.insert(end, "<script>document.body.setAttribute('data-width', document.documentElement.scrollWidth + ' ' + "
                   "document.documentElement.clientWidth);</script>");
  const std::string copy = page + ".measured.html";
  std::ofstream(copy) << html;
  std::string dom = Browser(bin, {"--dump-dom", "file://" + copy}, dir, "1280,900");
  std::smatch m;
  if (!std::regex_search(dom, m, std::regex("data-width=\"([0-9]+) ([0-9]+)\""))) return {-1, -1};
  return {std::stoi(m[1]), std::stoi(m[2])};
}

// The width and height of a PNG, from its header; false when it is no PNG.
bool PngSize(const std::string& png, int* w, int* h) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return false;
  auto be = [&](size_t at) {
    return (int)((unsigned char)png[at] << 24 | (unsigned char)png[at + 1] << 16 | (unsigned char)png[at + 2] << 8 |
                 (unsigned char)png[at + 3]);
  };
  *w = be(16);
  *h = be(20);
  return true;
}

TEST_P(ExplainTest, ThePageRendersInARealBrowser) {
  // The page is made from the figures the text shows, which the other cases compare on both backends;
  // a browser start costs seconds, so the page is rendered once.
  if (GetParam() != "sqlite") GTEST_SKIP() << "the page is rendered on SQLite";
  const std::string bin = "/usr/bin/chromium-headless-shell";
  if (access(bin.c_str(), X_OK) != 0) GTEST_SKIP() << bin << " is not installed (scripts/setup-deps.sh installs it)";
  ASSERT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk);
  Fx_Nza(1, "Y", "ORDY", "0020", kPnr, "20040301100000", "20040301140000", "BG", "EG", 1);  // beside X
  Db_Close();
  Sql("insert into Kvs590Nza (NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt, NzaBmk, NzaEmk, NzaRau) values "
      "(2, 'X', 'ORDX', '0010', '" + std::string(kPnr) + "', " + Fx_Iso("20040301140000") + ", " +
      Fx_Iso("20040301143000") + ", 'UG', 'WG', 0)");
  std::string dir = TestDb_TempDir();
  TestResult r = Explain({service_, kPnr, kDay, "--html", dir + "/day.html"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::ofstream(dir + "/blank.html") << "<!DOCTYPE html><html><body></body></html>\n";
  Browser(bin, {"--screenshot=" + dir + "/day.png", "file://" + dir + "/day.html"}, dir);
  Browser(bin, {"--screenshot=" + dir + "/blank.png", "file://" + dir + "/blank.html"}, dir);
  std::string png = FileBytes(dir + "/day.png"), blank = FileBytes(dir + "/blank.png");
  int w = 0, h = 0;
  ASSERT_TRUE(PngSize(png, &w, &h)) << "no screenshot";
  EXPECT_EQ(w, 1440);
  EXPECT_EQ(h, 1000);
  // A page that rendered nothing compresses to almost nothing: the blank page of the same size is the
  // measure.
  EXPECT_GT(png.size(), 5 * blank.size()) << "the screenshot looks blank";
  std::string dom = Browser(bin, {"--dump-dom", "file://" + dir + "/day.html"}, dir);
  for (const char* part : {"X / ORDX", "operation 0010", "Y / ORDY", "operation 0020", "08:00\xe2\x80\x93" "17:00",
                           "interrupted 14:00\xe2\x80\x93" "14:30"})
    EXPECT_TRUE(Has(dom, part)) << part;
  // Each lane's figures, as the text gives them: h:mm and minutes.seconds.
  std::smatch m;
  for (const char* lane : {"X/ORDX/0010", "Y/ORDY/0020"}) {
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(std::string("step row ") + lane +
                                                       ".*\n.*Nz[ar] +usage +([0-9:]+) +([0-9]+\\.[0-9]{2})")))
        << r.out;
    EXPECT_TRUE(Has(dom, "usage " + m[1].str() + " (" + m[2].str() + ")")) << lane << " " << m[1] << " " << m[2];
  }
  // The two steps ran side by side from 10:00 to 14:00, so each bar shows that stretch shared 1/2.
  EXPECT_EQ(Count(dom, ">1/2</text>"), 2) << dom;
  EXPECT_TRUE(Has(dom, "shared 4:00 of 9:00, 1/2")) << dom;
  EXPECT_TRUE(Has(dom, "Day: attendance 9:00 (540.00)")) << dom;

  // At 1,280 pixels neither this page nor one of thirteen steps side by side on a night shift scrolls
  // sideways; a page wider than the window does, which shows the measure can tell.
  std::pair<int, int> w1 = PageWidth(bin, dir + "/day.html", dir);
  EXPECT_GT(w1.second, 1200);
  EXPECT_LE(w1.first, w1.second) << "the page scrolls sideways";
  Sql("delete from Kvs590Nza");
  ASSERT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk);
  Fx_Regel("N1", "20040101", nullptr, 1260, 420, 1320, 360, 450);
  Fx_Ztg(kPnr, "20040305", "N1");
  Fx_Tag(kPnr, "20040305", "20040305215000", "20040306061000");
  Fx_Bup(kPnr, "20040305215000", "20040306061000");
  ThirteenSteps("20040305", 22);
  Db_Close();
  r = Explain({service_, kPnr, "20040305", "--html", dir + "/night.html"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::pair<int, int> w2 = PageWidth(bin, dir + "/night.html", dir);
  EXPECT_GT(w2.second, 1200);
  EXPECT_LE(w2.first, w2.second) << "the page scrolls sideways";
  std::ofstream(dir + "/wide.html") << "<!DOCTYPE html><html><body><div style=\"width:2000px\">x</div></body></html>\n";
  std::pair<int, int> w3 = PageWidth(bin, dir + "/wide.html", dir);
  EXPECT_GT(w3.first, w3.second);
}

INSTANTIATE_TEST_SUITE_P(Backends, ExplainTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

// Every person-day of a small demo plant: explain's figures are the batch's, and the plant is left as
// it was.
class ExplainPlantTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ExplainPlantTest, EveryPersonDayEqualsTheBatch) {
  TestPlant p;
  if (!TestPlant_Demo(GetParam(), 5, 4, "20261102", 3, &p)) GTEST_SKIP() << GetParam() << " is not configured";
  TestResult run = TestRun_Exec(TestPlant_Args("20261102", "20261105", "00000001", "99999999", "DEMO"), p.deploy.workdir);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  TestPlant_Open(p);
  const std::vector<std::string> stored = Everything();
  const size_t stepRows = TestDb_Rows("select 1 from Kvs590Nza where NzaSa=6").size();
  const size_t dayRows = TestDb_Rows("select 1 from Kvs590Nza where NzaSa=7").size();
  const std::vector<std::string> persons = TestDb_Rows("select PrvPnr, PrvPzm from Kvs510Prv order by PrvPnr");
  Db_Close();
  const std::string db = GetParam() == "sqlite" ? p.service : p.service + "?user=" + p.login;
  size_t steps = 0, days = 0, equal = 0, computed = 0;
  std::vector<std::pair<std::string, std::string>> each;  // person and day, each explained alone
  std::vector<std::string> texts;
  for (const std::string& row : persons) {
    std::string pnr = row.substr(0, row.find('|'));
    bool takesPart = row.substr(row.find('|') + 1) == "1";
    for (const char* day : {"20261102", "20261103", "20261104", "20261105"}) {
      TestResult r = Explain({db, pnr, day});
      if (!takesPart) {
        EXPECT_EQ(r.exitCode, 1) << r.out;
        continue;
      }
      ASSERT_EQ(r.exitCode, 0) << pnr << " " << day << "\n" << r.out;
      each.push_back({pnr, day});
      texts.push_back(r.out);
      EXPECT_FALSE(Has(r.out, "differs")) << pnr << " " << day << "\n" << r.out;
      steps += Count(r.out, "\n  step row ");
      days += Count(r.out, "\n  day row ");
      equal += Count(r.out, "  equal\n");
      computed++;
    }
  }
  EXPECT_GT(computed, 10u);
  EXPECT_EQ(steps, stepRows);
  EXPECT_EQ(days, dayRows);
  EXPECT_GT(equal, steps + days);
  // One process computing them all in turn, backwards, as the report and the web pages do: each day as
  // it is alone, so nothing of one stays for the next (session, caches, the neighbours' time models).
  Msg_Init(kMsgData | kMsgText | kMsgFehler, nullptr);
  DbStatus st = kDbOk;
  std::string error;
  std::unique_ptr<DbBackend> source = Db_OpenServiceReadOnly(db.c_str(), &st, &error);
  ASSERT_TRUE(source) << error;
  for (size_t i = each.size(); i-- > 0;) {
    ExplainDay x;
    ASSERT_EQ(Explain_ComputeApart(source.get(), each[i].first.c_str(), each[i].second.c_str(), &x, &error), 0)
        << error;
    EXPECT_EQ(Explain_Text(x), texts[i]) << each[i].first << " " << each[i].second;
    EXPECT_EQ(Db_Session(), nullptr) << "the scratch session stayed";
  }
  source.reset();
  TestPlant_Open(p);
  EXPECT_TRUE(Everything() == stored) << "explain changed the plant";
  Db_Close();
}

// Explains beside a running batch: the batch is not disturbed (its results are those of a run alone,
// no write of it failed) and every explain answers.
TEST_P(ExplainPlantTest, ABatchBesideExplainsIsNotDisturbed) {
  TestPlant p;
  if (!TestPlant_Demo(GetParam(), 30, 5, "20261102", 5, &p)) GTEST_SKIP() << GetParam() << " is not configured";
  const std::vector<std::string> args = TestPlant_Args("20261102", "20261106", "00000001", "99999999", "DEMO");
  TestResult alone = TestRun_Exec(args, p.deploy.workdir);
  ASSERT_EQ(alone.exitCode, 0) << alone.out;
  const std::set<std::string> want = TestPlant_Results(p);
  Db_Close();
  const std::string db = GetParam() == "sqlite" ? p.service : p.service + "?user=" + p.login;
  // The same run again, from the start, while explains of its person-days run beside it.
  int pid = TestRun_Start(args, p.deploy.workdir, {"QUINDREL_STRICT_EXIT=1"});
  int explained = 0, status = 0;
  const char* days[] = {"20261102", "20261103", "20261104", "20261105", "20261106"};
  for (int i = 0;; i++) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid && explained >= 3) break;
    char pnr[9];
    snprintf(pnr, sizeof pnr, "%08d", 1 + i % 30);
    TestResult r = Explain({db, pnr, days[i % 5]});
    EXPECT_TRUE(r.exitCode == 0 || Has(r.out, "does not take part")) << r.out;
    explained++;
    if (done == pid) break;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a write of the batch failed";
  std::set<std::string> got = TestPlant_Results(p);
  Db_Close();
  EXPECT_EQ(TestPlant_Difference(want, got), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, ExplainPlantTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

// Explain and report only read the plant's database: they compute on a private copy of the rows. So a
// server that takes no writes, as a hot standby is, serves them as the primary does, with the same
// output. The plant has a day past the ten-step limit, which report computes again.
const std::vector<std::vector<std::string>> ReadOnlyCommands(const std::string& db) {
  return {{QUINDREL_ADMIN, "explain", db, "00000003", "20261104"},
          {QUINDREL_ADMIN, "report", db, "--from", "20261102", "--to", "20261113"}};
}

// The names in a directory, sorted.
std::vector<std::string> DirEntries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The output of each command, checked to be a whole answer.
std::vector<std::string> ReadOnlyOutputs(const std::vector<std::vector<std::string>>& commands,
                                         const std::vector<std::string>& env = {}) {
  std::vector<std::string> out;
  for (const auto& argv : commands) {
    TestResult r = TestRun_Exec(argv, "/", env);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(Has(r.out, argv[1] == "explain" ? "entries)" : "ten-step limit")) << r.out;
    out.push_back(r.out);
  }
  return out;
}

TEST(ExplainReadOnlyTest, ExplainAndReportServeFromAServerThatTakesNoWrites) {
  TestPlant p;
  if (!TestPlant_Demo("postgresql", 16, 12, "20261102", 11, &p)) GTEST_SKIP() << "postgresql is not configured";
  ASSERT_EQ(TestRun_Exec(TestPlant_Args("20261102", "20261113", "00000001", "99999999", "DEMO"), p.deploy.workdir)
                .exitCode,
            0);
  const auto commands = ReadOnlyCommands(p.service + "?user=" + p.login);
  const std::vector<std::string> primary = ReadOnlyOutputs(commands);
  std::string error;
  PGconn* admin = PgScratch_Connect(getenv("QUINDREL_TEST_PG"), &error);
  ASSERT_NE(admin, nullptr) << error;
  const std::string setting =
      "alter database " + p.service.substr(p.service.rfind('/') + 1) + " set default_transaction_read_only = ";
  ASSERT_TRUE(PgScratch_Exec(admin, setting + "on", &error)) << error;
  EXPECT_EQ(ReadOnlyOutputs(commands), primary);
  EXPECT_TRUE(PgScratch_Exec(admin, setting + "off", &error)) << error;
  PQfinish(admin);
}

// An SQLite file: read-only (mode 0444) it serves as well and stays byte for byte, with no file beside
// it; and a batch holding the write lock holds neither command up (the old rolled-back transaction
// waited for that lock, and failed once the wait was over).
TEST(ExplainReadOnlyTest, ASqliteFileIsOnlyReadAndABatchsWriteLockHoldsNothingUp) {
  TestPlant p;
  if (!TestPlant_Demo("sqlite", 16, 12, "20261102", 11, &p)) GTEST_SKIP() << "sqlite is not configured";
  ASSERT_EQ(TestRun_Exec(TestPlant_Args("20261102", "20261113", "00000001", "99999999", "DEMO"), p.deploy.workdir)
                .exitCode,
            0);
  const auto commands = ReadOnlyCommands(p.service);
  const std::vector<std::string> writable = ReadOnlyOutputs(commands);
  const std::string dir = p.service.substr(0, p.service.rfind('/'));
  const std::vector<std::string> files = DirEntries(dir);
  const std::string bytes = FileBytes(p.service);
  ASSERT_EQ(chmod(p.service.c_str(), 0444), 0);
  EXPECT_EQ(ReadOnlyOutputs(commands), writable);
  EXPECT_TRUE(FileBytes(p.service) == bytes) << "the plant's file changed";
  EXPECT_EQ(DirEntries(dir), files);
  ASSERT_EQ(chmod(p.service.c_str(), 0644), 0);

  sqlite3* batch = nullptr;
  ASSERT_EQ(sqlite3_open(p.service.c_str(), &batch), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(batch, "BEGIN IMMEDIATE; delete from Kvs554Err", nullptr, nullptr, nullptr), SQLITE_OK);
  // A short wait, so that a command waiting for the lock fails soon instead of after a minute.
  EXPECT_EQ(ReadOnlyOutputs(commands, {"QUINDREL_SQLITE_BUSY_MS=1000"}), writable);
  sqlite3_exec(batch, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(batch);
}

}  // namespace explain_test

// Failures of the computation, forced in process: shown in words where they occur, and the rest of the
// explanation goes on.
namespace explain_test {

class ExplainFaultTest : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { Db_Close(); }
};

TEST_P(ExplainFaultTest, FailedStatementsAreShownWhereTheyOccur) {
  TESTDB_OPEN_OR_SKIP(GetParam());
  const std::string log = Fx_LogStarten();
  Fx_Nzp(1);
  Fx_Kalender("20040225", "20040310");
  Fx_Regel("R1", "20040101", nullptr, 360, 1320, 420, 960, 480);
  Fx_Person(kPnr, 1);
  Fx_Ztg(kPnr, kDay, "R1");
  Fx_Tag(kPnr, kDay, "20040301070000", "20040301160000");
  Fx_Bup(kPnr, "20040301070000", "20040301160000");
  Fx_Nza(1, "X", "ORDX", "0010", kPnr, "20040301080000", "20040301170000", "PA", "PE", 0);
  struct Case {
    TestFault fault;
    const char* section;  // the heading of the section the failure shows in
    const char* says;
  };
  const std::vector<Case> cases = {
      // The first time-model read is explain's own, the second the day check's.
      {{"Ztg_PnrTag_Open", kDbOther, 1, ""}, "1. Time model", "could not be read (status -20000, the database failed)"},
      {{"Ztg_PnrTag_Open", kDbOther, 2, ""}, "2. Work list", "! PA_TagPruefen: Ztg_PnrTag_Open failed with status -20000"},
      {{"Nza_PKeyUpd", kDbLocked, 0, ""}, "3. Intervals",
       "! Nzm_LstWertePA: Nza_PKeyUpd failed with status -54 (the database stayed locked or busy)"},
      {{"Nza_PKeyIns", kDbOther, 2, ""}, "3. Intervals", "! Nzm_TagWrite: Nza_PKeyIns failed with status -20000"},
  };
  for (const Case& c : cases) {
    TestFault_Install({c.fault});
    ExplainDay x;
    std::string error;
    ASSERT_EQ(Explain_Compute(kPnr, kDay, &x, &error), 0) << error;
    std::string t = Explain_Text(x);
    size_t at = t.find(c.says);
    EXPECT_NE(at, std::string::npos) << c.says << "\n" << t;
    EXPECT_LT(t.rfind(c.section, at), at) << c.says << " is not in " << c.section << "\n" << t;
    EXPECT_NE(t.find("4. Rows written"), std::string::npos);
    EXPECT_TRUE(TestDb_Rows("select 1 from Kvs590Nza where NzaSa in (6, 7)").empty()) << "rolled back";
  }
  EXPECT_TRUE(Fx_Meldungen(log).empty()) << "explain wrote to the message log";
}

// A step without a place follows the moves of the others: interrupted, it counts among the interrupted
// steps; at its end it leaves the open steps.
TEST_P(ExplainFaultTest, AStepWithoutAPlaceIsInterruptedAndEndsLikeTheOthers) {
  TESTDB_OPEN_OR_SKIP(GetParam());
  Fx_Nzp(1);
  Fx_Kalender("20040225", "20040310");
  Fx_Regel("R1", "20040101", nullptr, 360, 1320, 420, 960, 480);
  Fx_Person(kPnr, 1);
  Fx_Ztg(kPnr, kDay, "R1");
  Fx_Tag(kPnr, kDay, "20040301070000", "20040301160000");
  Fx_Bup(kPnr, "20040301070000", "20040301160000");
  for (int i = 0; i < 10; i++)
    Fx_Nza(1, "P" + std::to_string(i), "ORDP", "0010", kPnr, "200403010" + std::to_string(800 + i) + "00",
           "20040301110000", "PA", "PE", 0);
  // The eleventh: 08:30 to 09:45, interrupted 09:00 to 09:30.
  Fx_Nza(1, "Q", "ORDQ", "0010", kPnr, "20040301083000", "20040301094500", "PA", "PE", 0);
  Fx_Nza(2, "Q", "ORDQ", "0010", kPnr, "20040301090000", "20040301093000", "PU", "PW", 0);
  ExplainDay x;
  std::string error;
  ASSERT_EQ(Explain_Compute(kPnr, kDay, &x, &error), 0) << error;
  // How the sharing at each moment counted Q: "running", "interrupted", or "" when it was not open.
  std::map<std::string, std::string> q;
  for (const ExplainShare& s : x.shares) {
    std::string how;
    for (const ExplainPart& p : s.unplaced)
      if (p.apl == "Q") how = p.how + " 1/" + std::to_string(p.among);
    for (const ExplainPart& p : s.parts) EXPECT_NE(p.apl, "Q") << "Q received a share at " << s.at;
    q[s.at.substr(8)] = how;
  }
  EXPECT_EQ(q["090000"], "running 1/11");       // up to the interruption, among the running steps
  EXPECT_EQ(q["093000"], "interrupted 1/1");    // during it, the one interrupted step
  EXPECT_EQ(q["094500"], "running 1/11");       // after it, running again, up to its end
  EXPECT_EQ(q["110000"], "");                   // then no longer open
  EXPECT_TRUE(TestDb_Rows("select 1 from Kvs590Nza where NzaSa in (6, 7)").empty()) << "rolled back";
}

INSTANTIATE_TEST_SUITE_P(Backends, ExplainFaultTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace explain_test
