// quindrel-admin explain's page: one self-contained HTML page with the picture and the text, and the
// escaping every page writer uses (the report's too).
#include <string>

#include "tools/Explain.h"

std::string Explain_Utf8(const std::string& s) {
  static const char kReplacement[] = "\xef\xbf\xbd";  // U+FFFD
  std::string out;
  out.reserve(s.size());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += s[i++];
      continue;
    }
    // The bytes that follow the lead, and the range of the first of them: this keeps out overlong
    // forms, the surrogates (ED A0..BF) and code points above U+10FFFF.
    size_t more = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) more = 1;
    else if (b == 0xE0) more = 2, lo = 0xA0;
    else if (b == 0xED) more = 2, hi = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF) more = 2;
    else if (b == 0xF0) more = 3, lo = 0x90;
    else if (b == 0xF4) more = 3, hi = 0x8F;
    else if (b >= 0xF1 && b <= 0xF3) more = 3;
    size_t j = i + 1;
    for (size_t k = 0; more && k < more; k++, j++) {
      const unsigned char c = j < n ? static_cast<unsigned char>(s[j]) : 0;
      if (c < (k == 0 ? lo : 0x80) || c > (k == 0 ? hi : 0xBF)) break;
    }
    const bool whole = more && j == i + 1 + more;
    // U+FFFE and U+FFFF are no characters of a page either.
    const bool nonCharacter = whole && b == 0xEF && s[i + 1] == '\xbf' && (s[i + 2] == '\xbe' || s[i + 2] == '\xbf');
    if (whole && !nonCharacter) out.append(s, i, j - i);
    else out += kReplacement;  // one for the longest start of a sequence that went wrong
    i = j;
  }
  return out;
}

std::string Explain_Xml(const std::string& text) {
  const std::string s = Explain_Utf8(text);
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control bytes are no XML characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') out += ' ';
        else out += c;
    }
  }
  return out;
}

std::string Explain_Html(const ExplainDay& x) {
  std::string svg = Explain_Svg(x);
  svg = svg.substr(svg.find("<svg"));  // no XML declaration inside HTML
  std::string title = "Person " + x.pnr + ", " + x.day.substr(0, 4) + "-" + x.day.substr(4, 2) + "-" + x.day.substr(6, 2);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + Explain_Xml(title) +
         " \xe2\x80\x94 Quindrel explain</title>\n<style>\n"
         "body { font-family: 'DejaVu Sans', Arial, sans-serif; margin: 16px; color: #1a1a1a; background: #ffffff; }\n"
         "h1 { font-size: 20px; margin: 0 0 12px 0; }\n"
         "pre { font-family: 'DejaVu Sans Mono', monospace; font-size: 12px; line-height: 1.35; }\n"
         "svg { max-width: 100%; height: auto; border: 1px solid #d9d9d9; }\n"
         // The text keeps its lines within the page; one that does not still wraps instead of widening it.
         "pre { white-space: pre-wrap; overflow-wrap: anywhere; }\n"
         "</style>\n</head>\n<body>\n<h1>" + Explain_Xml(title) + "</h1>\n" + svg + "<pre>" + Explain_Xml(Explain_Text(x)) +
         "</pre>\n</body>\n</html>\n";
}
