/*
 * Lets tests drive a headless browser. The step helpers build JSON objects with values quoted by
 * TestJson_Quote. TestBrowser_Run writes a list of steps to a numbered file in dir, runs the
 * python3 driver on it, and reads the last line of its output into a TestBrowserRun with the small
 * JSON reader. TestBrowser_PngSize reads the size of a saved screenshot.
 */
#include "tests/support/TestBrowser.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TestRun.h"

namespace {

const char kBrowser[] = "/usr/bin/chromium-headless-shell";

// A recursive-descent JSON reader over s, starting at index at. Each parsing method advances at
// past what it consumed and returns false on malformed text, leaving at wherever it stopped. It
// holds s by reference, so the text must outlive it.
struct Reader {
  const std::string& s;
  size_t at = 0;

  void Space() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) at++;
  }
  bool Take(char c) {
    Space();
    if (at < s.size() && s[at] == c) return ++at, true;
    return false;
  }
  bool Word(const char* w, TestJson* out, TestJson::Kind kind, bool value) {
    const std::string word(w);
    if (s.compare(at, word.size(), word) != 0) return false;
    at += word.size();
    out->kind = kind;
    out->boolean = value;
    return true;
  }
  // Encodes a code point as UTF-8 by its range; for example U+00FC gives 0xC0|(0xFC>>6) = 0xC3,
  // then 0x80|(0xFC&0x3F) = 0xBC.
  static void Utf8(unsigned cp, std::string* out) {
    if (cp < 0x80) *out += (char)cp;
    else if (cp < 0x800) *out += (char)(0xC0 | cp >> 6), *out += (char)(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
      *out += (char)(0xE0 | cp >> 12), *out += (char)(0x80 | (cp >> 6 & 0x3F)), *out += (char)(0x80 | (cp & 0x3F));
    else
      *out += (char)(0xF0 | cp >> 18), *out += (char)(0x80 | (cp >> 12 & 0x3F)),
          *out += (char)(0x80 | (cp >> 6 & 0x3F)), *out += (char)(0x80 | (cp & 0x3F));
  }
  bool Hex4(unsigned* cp) {
    if (at + 4 > s.size()) return false;
    const std::string h = s.substr(at, 4);
    char* end = nullptr;
    *cp = (unsigned)strtoul(h.c_str(), &end, 16);
    at += 4;
    return end == h.c_str() + 4;
  }
  bool String(std::string* out) {
    if (!Take('"')) return false;
    while (at < s.size() && s[at] != '"') {
      if (s[at] != '\\') {
        *out += s[at++];
        continue;
      }
      if (++at >= s.size()) return false;
      const char e = s[at++];
      unsigned cp = 0, low = 0;
      switch (e) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'u':
          if (!Hex4(&cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && s.compare(at, 2, "\\u") == 0 && (at += 2, Hex4(&low)))
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          Utf8(cp, out);
          break;
        default: *out += e;  // " \ /
      }
    }
    return Take('"');
  }
  bool Value(TestJson* out) {
    Space();
    if (at >= s.size()) return false;
    const char c = s[at];
    if (c == '"') return out->kind = TestJson::kString, String(&out->text);
    if (c == 't') return Word("true", out, TestJson::kBool, true);
    if (c == 'f') return Word("false", out, TestJson::kBool, false);
    if (c == 'n') return Word("null", out, TestJson::kNull, false);
    if (Take('[')) {
      out->kind = TestJson::kArray;
      if (Take(']')) return true;
      do out->items.emplace_back();
      while (Value(&out->items.back()) && Take(','));
      return Take(']');
    }
    if (Take('{')) {
      out->kind = TestJson::kObject;
      if (Take('}')) return true;
      std::string name;
      do name.clear();
      while (String(&name) && Take(':') && Value(&out->fields[name]) && Take(','));
      return Take('}');
    }
    char* end = nullptr;
    out->kind = TestJson::kNumber;
    // Anything else is read as a number by strtod; false when it consumed nothing.
    out->number = strtod(s.c_str() + at, &end);
    if (end == s.c_str() + at) return false;
    at = (size_t)(end - s.c_str());
    return true;
  }
};

// One step object: Step("open", "url", "x") gives {"do": "open", "url": "x"}; without a name it
// holds only the "do" key.
std::string Step(const std::string& what, const std::string& name = "", const std::string& value = "") {
  std::string out = "{\"do\": " + TestJson_Quote(what);
  if (!name.empty()) out += ", " + TestJson_Quote(name) + ": " + TestJson_Quote(value);
  return out + "}";
}

}  // namespace

// A missing field gives a shared null value, as does any lookup on a non-object, since its map is
// empty. So chains such as answer["a"]["b"] need no checks.
const TestJson& TestJson::operator[](const std::string& name) const {
  static const TestJson kNone;
  auto it = fields.find(name);
  return it == fields.end() ? kNone : it->second;
}

bool TestJson_Parse(const std::string& text, TestJson* out) {
  Reader r{text};
  if (!r.Value(out)) return false;
  r.Space();
  return r.at == text.size();
}

std::string TestJson_Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += c;
    else if ((unsigned char)c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", (unsigned)c);
      out += buf;
    } else out += c;
  }
  return out + "\"";
}

std::string TestBrowser_Path() { return access(kBrowser, X_OK) == 0 ? kBrowser : ""; }

std::string TestBrowser_Open(const std::string& url) { return Step("open", "url", url); }
std::string TestBrowser_Click(const std::string& selector) { return Step("click", "selector", selector); }
std::string TestBrowser_Html(const std::string& selector) {
  return selector.empty() ? Step("html") : Step("html", "selector", selector);
}
std::string TestBrowser_Eval(const std::string& expression) { return Step("eval", "expression", expression); }
std::string TestBrowser_Screenshot(const std::string& pngFile) { return Step("screenshot", "file", pngFile); }
std::string TestBrowser_Width() { return Step("width"); }

TestBrowserRun TestBrowser_Run(const std::vector<std::string>& steps, const std::string& dir) {
  static int runs = 0;
  // The counter gives each run in the process its own steps file, so runs sharing dir do not
  // overwrite each other.
  const std::string file = dir + "/steps-" + std::to_string(++runs) + ".json";
  std::string list = "[";
  for (size_t i = 0; i < steps.size(); i++) list += (i ? ",\n " : "") + steps[i];
  std::ofstream(file) << list << "]\n";
  TestResult r = TestRun_Exec({"/usr/bin/python3", QUINDREL_SOURCE_DIR "/tests/browser/cdp.py", "--browser", kBrowser,
                               "--width", "1280", "--height", "900", file},
                              dir);
  TestBrowserRun run;
  run.out = r.out;
  // The answer is the last line; a traceback before it is part of the message.
  const size_t start = r.out.rfind('\n', r.out.size() >= 2 ? r.out.size() - 2 : 0);
  TestJson answer;
  if (!TestJson_Parse(r.out.substr(start == std::string::npos ? 0 : start + 1), &answer) ||
      answer.kind != TestJson::kObject) {
    run.error = "the driver's answer is unreadable (exit code " + std::to_string(r.exitCode) + ")";
    return run;
  }
  // A missing "ok" is a null whose boolean is false. A nonzero exit fails the run even when the
  // driver said ok.
  run.ok = answer["ok"].boolean && r.exitCode == 0;
  run.error = answer["error"].text;
  run.results = answer["results"].items;
  return run;
}

bool TestBrowser_PngSize(const std::string& png, int* width, int* height) {
  // A PNG starts with an 8-byte signature and then its first chunk, whose type at offset 12 must
  // be IHDR. Width and height follow as big-endian 32-bit integers at offsets 16 and 20.
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return false;
  auto be = [&](size_t at) {
    return (int)((unsigned char)png[at] << 24 | (unsigned char)png[at + 1] << 16 | (unsigned char)png[at + 2] << 8 |
                 (unsigned char)png[at + 3]);
  };
  *width = be(16);
  *height = be(20);
  return true;
}
