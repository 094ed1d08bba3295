// The browser harness (tests/browser/cdp.py through tests/support/TestBrowser): pages served by the web
// server's library are opened, followed by a click, read and photographed in the real headless browser.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestBrowser.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestRun.h"

namespace browser_test {

const char kFirst[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>First</title></head><body>"
    "<h1>First page</h1><p style=\"margin-top:600px\"><a id=\"next\" href=\"/second\">on to the second</a></p>"
    "</body></html>";
const char kSecond[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Second</title></head><body>"
    "<h1>Second page</h1><p class=\"who\">M\xc3\xbcller</p></body></html>";
const char kWide[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Wide</title></head><body>"
    "<table><tr><td style=\"min-width:1500px\">a table wider than the window</td></tr></table></body></html>";

// The pages on 127.0.0.1, at a port the library binds, answered by a thread of the test; each request's
// path and referrer are kept, so that a test can tell a click from a typed address.
class Pages {
 public:
  Pages() {
    for (const auto& page : {std::make_pair("/", kFirst), std::make_pair("/second", kSecond),
                             std::make_pair("/wide", kWide)}) {
      const char* body = page.second;
      server_.Get(page.first, [this, body](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> hold(mutex_);
        requests_.push_back(req.path + " from " + req.get_header_value("Referer"));
        res.set_content(body, "text/html; charset=utf-8");
      });
    }
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
    // An answer shows the server's loop runs (and so that stop() will end it).
    httplib::Client probe("127.0.0.1", port_);
    probe.set_connection_timeout(60);
    probe.set_read_timeout(60);
    ready_ = port_ > 0 && probe.Get("/wide");
  }
  ~Pages() {
    if (!thread_.joinable()) return;
    if (ready_) server_.stop();
    thread_.join();
  }
  bool Ready() const { return ready_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  bool ready_ = false;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

TEST(BrowserTest, FollowsALinkReadsThePagesAndTellsAWidePageFromANarrowOne) {
  if (TestBrowser_Path().empty()) GTEST_SKIP() << "the headless browser is not installed (scripts/setup-deps.sh)";
  Pages pages;
  ASSERT_TRUE(pages.Ready()) << "the test's server did not answer";
  const std::string dir = TestDb_TempDir();
  TestBrowserRun run = TestBrowser_Run({TestBrowser_Open(pages.Url("/")), TestBrowser_Width(),
                                        TestBrowser_Screenshot(dir + "/first.png"), TestBrowser_Click("a#next"),
                                        TestBrowser_Html(), TestBrowser_Html("p.who"),
                                        TestBrowser_Eval("document.title + ' ' + window.innerWidth"),
                                        TestBrowser_Screenshot(dir + "/second.png"), TestBrowser_Open(pages.Url("/wide")),
                                        TestBrowser_Width()},
                                       dir);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.out;
  ASSERT_EQ(run.results.size(), 10u);
  EXPECT_EQ(run.results[0]["url"].text, pages.Url("/"));
  EXPECT_EQ(run.results[3]["url"].text, pages.Url("/second"));
  // The second page was asked for by the click on the first: the browser sent the first as referrer.
  const std::vector<std::string> requests = pages.Requests();
  EXPECT_EQ(requests, (std::vector<std::string>{"/wide from ", "/ from ", "/second from " + pages.Url("/"),
                                                 "/wide from "}));  // the first is the server's probe
  EXPECT_NE(run.results[4]["html"].text.find("<h1>Second page</h1>"), std::string::npos) << run.results[4]["html"].text;
  EXPECT_EQ(run.results[5]["html"].text, "<p class=\"who\">M\xc3\xbcller</p>");
  EXPECT_EQ(run.results[6]["value"].text, "Second 1280");

  // Each screenshot is a PNG of the window, and the two pages' differ.
  std::string shots[2] = {TestRun_ReadFile(dir + "/first.png"), TestRun_ReadFile(dir + "/second.png")};
  for (const std::string& png : shots) {
    int w = 0, h = 0;
    ASSERT_TRUE(TestBrowser_PngSize(png, &w, &h)) << "no PNG";
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 900);
  }
  EXPECT_NE(shots[0], shots[1]);

  // The first page fits the window; the wide one scrolls sideways.
  const TestJson& narrow = run.results[1];
  EXPECT_EQ(narrow["clientWidth"].number, 1280);
  EXPECT_LE(narrow["scrollWidth"].number, 1280);
  EXPECT_FALSE(narrow["scrolls"].boolean);
  const TestJson& wide = run.results[9];
  EXPECT_EQ(wide["clientWidth"].number, 1280);
  EXPECT_GT(wide["scrollWidth"].number, 1500);
  EXPECT_TRUE(wide["scrolls"].boolean);
}

TEST(BrowserTest, AStepThatCannotBeDoneFailsTheRunAndSaysWhy) {
  if (TestBrowser_Path().empty()) GTEST_SKIP() << "the headless browser is not installed (scripts/setup-deps.sh)";
  Pages pages;
  ASSERT_TRUE(pages.Ready()) << "the test's server did not answer";
  TestBrowserRun run = TestBrowser_Run(
      {TestBrowser_Open(pages.Url("/second")), TestBrowser_Click("a#next"), TestBrowser_Width()}, TestDb_TempDir());
  EXPECT_FALSE(run.ok) << run.out;
  EXPECT_NE(run.error.find("step 2 (click): nothing matches a#next"), std::string::npos) << run.out;
  ASSERT_EQ(run.results.size(), 1u) << run.out;
  EXPECT_EQ(run.results[0]["url"].text, pages.Url("/second"));
}

}  // namespace browser_test
