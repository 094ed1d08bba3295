// quindrel-admin serve over a computed demo plant, on both backends: its pages followed by clicks in a real
// browser (period, person, person-day, order), every figure against the report's CSV and against sums
// worked out here from the stored rows, a hostile name shown escaped, pages whole while a batch computes
// the same plant, the access token refused and accepted, and wrong requests answered with a 400.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "tests/support/TestBrowser.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestPlant.h"
#include "tests/support/TestRun.h"
#include "tools/AdminReport.h"

namespace serve_test {

const char kFrom[] = "20261102";
const char kTo[] = "20261106";
const char kHostile[] = "00000002";  // their name: markup, quotes and (on SQLite) a byte that is no UTF-8

std::vector<std::string> Split(const std::string& row, char sep) {
  std::vector<std::string> out;
  std::stringstream s(row);
  std::string part;
  while (std::getline(s, part, sep)) out.push_back(part);
  return out;
}

// minutes.seconds to seconds, worked out here rather than with the program's conversion.
int64_t Sec(const std::string& v) {
  const double d = atof(v.c_str());
  const double whole = std::trunc(d);
  return (int64_t)whole * 60 + (int64_t)std::llround(100 * (d - whole));
}

// serve started in the background with its standard output in a file, stopped by SIGTERM.
class Server {
 public:
  Server(const std::vector<std::string>& args, const std::string& dir) {
    static int started = 0;  // each its own file: a stale one would name a server gone
    out_ = dir + "/serve" + std::to_string(++started) + ".out";
    pid_ = fork();
    if (pid_ == 0) {
      if (!freopen(out_.c_str(), "w", stdout) || !freopen((out_ + ".err").c_str(), "w", stderr)) _exit(127);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Its first line names the port; a busy machine may take its time to get there.
    for (int i = 0; i < 1200 && port_ <= 0 && Alive(); i++) {
      const std::string text = TestRun_ReadFile(out_);
      size_t at = text.find("listening on http://127.0.0.1:");
      if (at != std::string::npos && text.find('\n', at) != std::string::npos) port_ = atoi(text.c_str() + at + 30);
      else if ((at = text.find("listening on http://0.0.0.0:")) != std::string::npos && text.find('\n', at) != std::string::npos)
        port_ = atoi(text.c_str() + at + 28);
      else usleep(50000);
    }
  }
  ~Server() { Stop(); }
  bool Alive() { return pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == 0; }
  int Port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string Out() const { return TestRun_ReadFile(out_) + TestRun_ReadFile(out_ + ".err"); }
  // SIGTERM; the exit code, -1 when it did not end by itself.
  int Stop() {
    if (pid_ <= 0) return code_;
    kill(pid_, SIGTERM);
    waitpid(pid_, &status_, 0);
    code_ = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    pid_ = -1;
    return code_;
  }

 private:
  std::string out_;
  pid_t pid_ = -1;
  int port_ = -1, status_ = 0, code_ = -1;
};

httplib::Result Get(int port, const std::string& path, const httplib::Headers& headers = {}) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(120);
  return c.Get(path, headers);
}

class ServeTest : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { Db_Close(); }

  bool Plant(TestPlant* p) {
    if (!TestPlant_Demo(GetParam(), 6, 6, kFrom, 3, p)) return false;
    TestPlant_Open(*p);
    const std::string bad = p->kind == "sqlite" ? " || CAST(x'ff' AS TEXT)" : "";
    TestDb_Exec(std::string("update Kvs510Prv set PrvNam = '<script>\"q''&'") + bad + " where PrvPnr = '" + kHostile + "'");
    Db_Close();
    TestResult r = TestRun_Exec(TestPlant_Args(kFrom, kTo, "00000001", "99999999", "SRV"), p->deploy.workdir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return true;
  }
  std::string Db(const TestPlant& p) { return p.kind == "sqlite" ? p.service : p.service + "?user=" + p.login; }
};

// The figure columns of the report's timesheet CSV (h:mm of attendance to occupation) by person|iso day.
std::map<std::string, std::string> CsvLines(const std::string& csv) {
  std::map<std::string, std::string> out;
  for (const std::string& line : Split(csv, '\n')) {
    std::vector<std::string> f = Split(line.substr(0, line.size() - 1), ',');
    if (f.size() < 25 || f[0] == "person") continue;
    out[f[0] + "|" + f[3] + " " + f[4]] = f[7] + "|" + f[10] + "|" + f[13] + "|" + f[16] + "|" + f[19] + "|" + f[22];
  }
  return out;
}

// The page's lines (a.day's text and the six figures) by person|day, read from the DOM in the browser.
const char kLines[] =
    "[...document.querySelectorAll('table.timesheet tr, table.order tr')].map(tr => tr.className + '|' + "
    "[...tr.cells].map(c => c.textContent).join('|')).join('\\n')";

std::map<std::string, std::string> PageLines(const std::string& dump, std::string* all) {
  std::map<std::string, std::string> out;
  std::string person;
  for (const std::string& row : Split(dump, '\n')) {
    std::vector<std::string> f = Split(row, '|');
    if (f[0] == "person" && f.size() > 1) person = f[1].substr(0, 8);
    if (f.size() < 8) continue;
    const std::string figures = f[2] + "|" + f[3] + "|" + f[4] + "|" + f[5] + "|" + f[6] + "|" + f[7];
    if (f[0] == "line") out[person + "|" + f[1]] = figures;
    if (f[0] == "all") *all = figures;
  }
  for (const std::string& row : Split(dump, '\n')) {  // an order's total: usage, occupation, interruption
    std::vector<std::string> f = Split(row, '|');
    if (f[0] == "all" && f.size() == 6) *all = f[3] + "|" + f[4] + "|" + f[5];
  }
  return out;
}

TEST_P(ServeTest, ClicksFromThePeriodToAPersonADayAndAnOrderAndEveryFigureHolds) {
  if (TestBrowser_Path().empty()) GTEST_SKIP() << "the headless browser is not installed (scripts/setup-deps.sh)";
  TestPlant p;
  if (!Plant(&p)) GTEST_SKIP() << GetParam() << " is not configured";
  const std::string dir = TestDb_TempDir();
  TestResult rep = TestRun_Exec({QUINDREL_ADMIN, "report", Db(p), "--from", kFrom, "--to", kTo, "--csv", dir + "/r.csv"}, "/");
  ASSERT_EQ(rep.exitCode, 0) << rep.out;
  Server serve({QUINDREL_ADMIN, "serve", Db(p), "--listen", "127.0.0.1:0", "--plant", "Werk <Nord>"}, dir);
  ASSERT_GT(serve.Port(), 0) << serve.Out();

  std::vector<std::string> steps = {TestBrowser_Open(serve.Url(std::string("/?from=") + kFrom + "&to=" + kTo))};
  const char* const kClicks[] = {"", "a.person[href*='pnr=00000002']", "a.day", "a.order"};
  const char* const kNames[] = {"period", "person", "day", "order"};
  for (int i = 0; i < 4; i++) {
    if (i > 0) steps.push_back(TestBrowser_Click(kClicks[i]));
    for (const std::string& s : {TestBrowser_Html(), TestBrowser_Width(), TestBrowser_Eval(kLines),
                                 TestBrowser_Eval("document.querySelectorAll('script').length + '|' + "
                                                  "document.querySelector('h1').textContent"),
                                 TestBrowser_Screenshot(dir + "/" + kNames[i] + ".png")})
      steps.push_back(s);
  }
  TestBrowserRun run = TestBrowser_Run(steps, dir);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.out;
  ASSERT_EQ(run.results.size(), 24u);
  const std::map<std::string, std::string> csv = CsvLines(TestRun_ReadFile(dir + "/r.csv"));
  ASSERT_FALSE(csv.empty());
  const char* const kPaths[] = {"/?", "/person?", "/day?", "/order?"};
  std::map<std::string, std::string> pages[4];
  std::string all[4];
  for (int i = 0; i < 4; i++) {
    const int at = 6 * i;
    SCOPED_TRACE(kNames[i]);
    EXPECT_NE(run.results[at]["url"].text.find(serve.Url(kPaths[i])), std::string::npos) << run.results[at]["url"].text;
    const std::string dom = run.results[at + 1]["html"].text;
    std::ofstream(dir + "/" + kNames[i] + ".html") << dom;
    // Whole: the page reached its last line, the source it was read from.
    EXPECT_NE(dom.find("<p class=\"source\">Read from"), std::string::npos);
    EXPECT_NE(dom.find("Werk &lt;Nord&gt;"), std::string::npos) << "the plant's name in the title";
    const TestJson& width = run.results[at + 2];
    EXPECT_FALSE(width["scrolls"].boolean) << width["scrollWidth"].number;
    const std::vector<std::string> head = Split(run.results[at + 4]["value"].text, '|');
    EXPECT_EQ(head[0], "0") << "no script element on any page";
    pages[i] = PageLines(run.results[at + 3]["value"].text, &all[i]);
    int w = 0, h = 0;
    ASSERT_TRUE(TestBrowser_PngSize(TestRun_ReadFile(dir + "/" + kNames[i] + ".png"), &w, &h));
    EXPECT_EQ(w, 1280);
  }
  // The period's and the person's lines are the report's, figure for figure.
  EXPECT_EQ(pages[0], csv);
  for (const auto& line : pages[1]) EXPECT_EQ(line.second, csv.at(line.first)) << line.first;
  EXPECT_EQ(pages[1].size(), (size_t)std::count_if(csv.begin(), csv.end(), [](const std::pair<const std::string, std::string>& l) {
              return l.first.compare(0, 8, kHostile) == 0;
            }));
  // The hostile name: shown as text, the invalid byte as U+FFFD.
  const std::string h1 = run.results[6 + 4]["value"].text;
  EXPECT_NE(h1.find(std::string("<script>\"q'&") + (GetParam() == "sqlite" ? "\xef\xbf\xbd" : "")), std::string::npos) << h1;

  // The period's usage and occupation over all persons, added up here from the stored step rows.
  TestPlant_Open(p);
  int64_t usage = 0, occupation = 0;
  for (const std::string& row : TestDb_Rows(std::string("select NzaNzr, NzaNza, NzaBzr, NzaBzA from Kvs590Nza where NzaSa=6 "
                                                        "and {ymd:NzaDtm} >= '20261102' and {ymd:NzaDtm} <= '20261106'"))) {
    std::vector<std::string> f = Split(row, '|');
    usage += Sec(f[0]) + Sec(f[1]);
    occupation += Sec(f[2]) + Sec(f[3]);
  }
  Db_Close();
  std::vector<std::string> totals = Split(all[0], '|');
  ASSERT_EQ(totals.size(), 6u) << all;
  EXPECT_EQ(totals[4], Report_Hmm(usage));
  EXPECT_EQ(totals[5], Report_Hmm(occupation));
  // The order's total over its persons and days: its line of the report's orders CSV, and its step rows.
  const std::string url = run.results[18]["url"].text;
  std::map<std::string, std::string> key;
  for (const std::string& kv : Split(url.substr(url.find('?') + 1), '&')) key[kv.substr(0, 3)] = kv.substr(kv.find('=') + 1);
  std::string orderCsv;
  for (const std::string& line : Split(TestRun_ReadFile(dir + "/r-orders.csv"), '\n')) {
    std::vector<std::string> f = Split(line.substr(0, line.size() - 1), ',');
    if (f.size() > 12 && f[0] == key["apk"] && f[1] == key["app"] && f[2] == key["apl"])
      orderCsv = f[3] + "|" + f[6] + "|" + f[9];
  }
  EXPECT_EQ(all[3], orderCsv) << url;
  TestPlant_Open(p);
  int64_t sums[3] = {0, 0, 0};
  for (const std::string& row : TestDb_Rows("select NzaNzr, NzaNza, NzaBzr, NzaBzA, NzaUzr, NzaUza from Kvs590Nza where NzaSa=6 "
                                            "and {ymd:NzaDtm} >= '20261102' and {ymd:NzaDtm} <= '20261106' and NzaApk='" +
                                            key["apk"] + "' and NzaApp='" + key["app"] + "' and NzaApl='" + key["apl"] + "'")) {
    std::vector<std::string> f = Split(row, '|');
    for (int k = 0; k < 3; k++) sums[k] += Sec(f[2 * k]) + Sec(f[2 * k + 1]);
  }
  Db_Close();
  EXPECT_EQ(all[3], Report_Hmm(sums[0]) + "|" + Report_Hmm(sums[1]) + "|" + Report_Hmm(sums[2]));
  // The person-day's page shows its line as stored, the picture and the text.
  const std::string day = TestRun_ReadFile(dir + "/day.html");
  EXPECT_NE(day.find("<svg"), std::string::npos);
  EXPECT_NE(day.find("<pre>"), std::string::npos);
  EXPECT_EQ(serve.Stop(), 0) << serve.Out();
}

TEST_P(ServeTest, PagesStayWholeWhileABatchComputesAndWrongRequestsAreRefused) {
  TestPlant p;
  if (!Plant(&p)) GTEST_SKIP() << GetParam() << " is not configured";
  const std::string dir = TestDb_TempDir();
  Server serve({QUINDREL_ADMIN, "serve", Db(p), "--listen", "127.0.0.1:0"}, dir);
  ASSERT_GT(serve.Port(), 0) << serve.Out();
  const std::string period = std::string("/?from=") + kFrom + "&to=" + kTo;
  // The same plant computed again while the period page is read over and over: every page whole, the
  // batch ends 0 (serve reads in read-only transactions and never holds a lock the batch waits for).
  const int batch = TestRun_Start(TestPlant_Args(kFrom, kTo, "00000001", "99999999", "AGAIN"), p.deploy.workdir);
  int pages = 0;
  while (waitpid(batch, nullptr, WNOHANG) == 0 || pages < 3) {
    httplib::Result r = Get(serve.Port(), period);
    ASSERT_TRUE(r) << serve.Out();
    ASSERT_EQ(r->status, 200) << r->body;
    ASSERT_NE(r->body.find("all persons"), std::string::npos);
    ASSERT_EQ(r->body.substr(r->body.size() - 15), "</body></html>\n");
    pages++;
    if (pages > 3) break;
  }
  EXPECT_EQ(TestRun_Wait(batch), 0);
  // Wrong requests: a 400 or 404 page with its message, and the server answers on.
  const struct {
    const char* path;
    int status;
    const char* says;
  } kCases[] = {
      {"/?from=2026x&to=20261106", 400, "from is no day"},
      {"/?from=20240101&to=20261106", 400, "at most 400 days"},
      {"/?from=20261106&to=20261102", 400, "ends before it begins"},
      {"/day?pnr=123456789&day=20261103", 400, "up to 8 characters"},
      {"/day?pnr=00000001&day=20261331", 400, "day is no day"},
      {"/?from=20261102&from=20261103&to=20261106", 400, "more than once"},
      {"/person?pnr=00000001", 400, "needs the parameter from"},
      {"/download?table=secrets&format=csv&from=20261102&to=20261106", 400, "table is one of"},
      {"/?from=20261102&to=20261106&first=1&last=9", 404, "select no person"},
      {"/../../etc/passwd", 404, "no such page"},
      {"/docs/report.png", 404, "no such page"},
  };
  for (const auto& c : kCases) {
    httplib::Result r = Get(serve.Port(), c.path);
    ASSERT_TRUE(r) << c.path << "\n" << serve.Out();
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_NE(r->body.find(c.says), std::string::npos) << c.path << "\n" << r->body;
  }
  httplib::Result csv = Get(serve.Port(), std::string("/download?table=orders&format=csv&from=") + kFrom + "&to=" + kTo);
  ASSERT_TRUE(csv);
  EXPECT_EQ(csv->status, 200);
  EXPECT_EQ(csv->body.compare(0, 24, "order,operation,workplac"), 0);
  httplib::Result xlsx = Get(serve.Port(), std::string("/download?table=all&format=xlsx&from=") + kFrom + "&to=" + kTo);
  ASSERT_TRUE(xlsx);
  EXPECT_EQ(xlsx->body.compare(0, 2, "PK"), 0) << "a workbook is a zip file";
  EXPECT_EQ(serve.Stop(), 0) << serve.Out();
}

// The token: refused without it or with a wrong one, taken as a bearer header or as the cookie a first
// visit with ?token= sets; on loopback without a token file none is needed, on another address one is
// made and printed.
TEST(ServeAccessTest, TheTokenIsRefusedAndAccepted) {
  TestPlant p;
  if (!TestPlant_Demo("sqlite", 2, 1, kFrom, 1, &p)) GTEST_SKIP() << "sqlite is not configured";
  const std::string dir = TestDb_TempDir(), token = "0123456789abcdef0123";
  std::ofstream(dir + "/token") << token << "\nsecond line\n";
  {
    Server open({QUINDREL_ADMIN, "serve", p.service, "--listen", "127.0.0.1:0"}, dir);
    ASSERT_GT(open.Port(), 0) << open.Out();
    EXPECT_EQ(Get(open.Port(), "/")->status, 200);
    // A second serve on the taken port is refused, rather than sharing its requests (one that started
    // would serve until the bound ends it, with timeout's 124).
    TestResult second = TestRun_Exec({"/usr/bin/timeout", "60", QUINDREL_ADMIN, "serve", p.service, "--listen",
                                      "127.0.0.1:" + std::to_string(open.Port())},
                                     dir);
    EXPECT_EQ(second.exitCode, 1) << second.out;
    EXPECT_NE(second.err.find("cannot listen on"), std::string::npos) << second.out;
  }
  Server serve({QUINDREL_ADMIN, "serve", p.service, "--listen", "127.0.0.1:0", "--token-file", dir + "/token"}, dir);
  ASSERT_GT(serve.Port(), 0) << serve.Out();
  const struct {
    const char* path;
    httplib::Headers headers;
    int status;
  } kCases[] = {
      {"/", {}, 403},
      {"/day?pnr=00000001&day=20261102", {}, 403},
      {"/", {{"Authorization", "Bearer 0123456789abcdef0124"}}, 403},
      {"/", {{"Authorization", "Bearer 0123456789abcdef012"}}, 403},
      {"/", {{"Cookie", "quindrel_token=wrong"}}, 403},
      {"/", {{"Authorization", "Bearer 0123456789abcdef0123"}}, 200},
      {"/", {{"Cookie", "other=1; quindrel_token=0123456789abcdef0123"}}, 200},
      {"/?token=0123456789abcdef0124", {}, 403},
  };
  for (const auto& c : kCases) {
    httplib::Result r = Get(serve.Port(), c.path, c.headers);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path << " " << (c.headers.empty() ? "" : c.headers.begin()->second);
  }
  httplib::Result first = Get(serve.Port(), "/?token=" + token + "&from=20261102&to=20261102");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), "/?from=20261102&to=20261102") << "the token leaves the address";
  EXPECT_EQ(first->get_header_value("Set-Cookie").compare(0, 36, "quindrel_token=0123456789abcdef0123;"), 0);
  EXPECT_EQ(serve.Stop(), 0);

  Server wide({QUINDREL_ADMIN, "serve", p.service, "--listen", "0.0.0.0:0"}, dir);
  ASSERT_GT(wide.Port(), 0) << wide.Out();
  const std::string out = wide.Out();
  const size_t at = out.find("access token: ");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string made = out.substr(at + 14, 32);
  EXPECT_EQ(Get(wide.Port(), "/")->status, 403);
  EXPECT_EQ(Get(wide.Port(), "/", {{"Authorization", "Bearer " + made}})->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServeTest, ::testing::ValuesIn(TestDb_Backends()));

}  // namespace serve_test
