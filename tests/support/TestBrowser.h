// Test support for pages seen in a real browser: Debian's headless Chromium driven over the DevTools
// protocol by tests/browser/cdp.py, one browser per list of steps, and its answers read back.
#ifndef QUINDREL_TESTS_SUPPORT_TESTBROWSER_H
#define QUINDREL_TESTS_SUPPORT_TESTBROWSER_H

#include <map>
#include <string>
#include <vector>

// A JSON value as the driver prints it.
struct TestJson {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<TestJson> items;
  std::map<std::string, TestJson> fields;
  // A field of an object; a null value when there is none.
  const TestJson& operator[](const std::string& name) const;
};

// Reads text as one JSON value; false when it is none (then *out is unspecified).
bool TestJson_Parse(const std::string& text, TestJson* out);

// s as a JSON string, quotes included.
std::string TestJson_Quote(const std::string& s);

// The browser, or "" when it is not installed (scripts/setup-deps.sh installs it): tests skip then.
std::string TestBrowser_Path();

// The steps the driver takes, each a JSON object (see tests/browser/cdp.py).
std::string TestBrowser_Open(const std::string& url);       // and wait for its load
std::string TestBrowser_Click(const std::string& selector);  // and wait for the page it leads to
std::string TestBrowser_Html(const std::string& selector = "");  // the document's outerHTML, or an element's
std::string TestBrowser_Eval(const std::string& expression);
std::string TestBrowser_Screenshot(const std::string& pngFile);
std::string TestBrowser_Width();  // scrollWidth, clientWidth, scrolls: whether the page scrolls sideways

struct TestBrowserRun {
  bool ok = false;
  std::string error;             // the driver's, when a step failed or its answer was unreadable
  std::vector<TestJson> results;  // one per step done, each with the page's "url" after it
  std::string out;               // what the driver printed, for a failure's message
};

// Takes the steps in a new browser whose window is 1,280 by 900 pixels, in dir (which receives the steps'
// file). Every wait is on an event, bounded by the driver's timeout.
TestBrowserRun TestBrowser_Run(const std::vector<std::string>& steps, const std::string& dir);

// The width and height of a PNG, from its header; false when png is no PNG.
bool TestBrowser_PngSize(const std::string& png, int* width, int* height);

#endif  // QUINDREL_TESTS_SUPPORT_TESTBROWSER_H
