// quindrel-admin explain's page: one self-contained HTML page with the picture and the text, and the
// escaping every page writer uses (the report's too).
#include <string>

#include "runtime/Utf8.h"
#include "tools/Explain.h"

std::string Explain_Utf8(const std::string& s) { return Utf8_Clean(s); }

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
