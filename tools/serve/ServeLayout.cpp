// quindrel-admin serve: the pages' frame and style. Plain HTML and CSS: no script, nothing wider than a
// window of 1,280 pixels, and A4 when printed.
#include "tools/serve/ServeLayout.h"

#include <string>

#include "tools/Explain.h"
#include "tools/ReportFormat.h"

namespace {

// Serve_Head puts this into every page's head. When printed, the period form, the download links
// and the navigation are hidden and links lose their colour; thead as table-header-group repeats a
// table's heading on each printed page, and break-inside avoid keeps a row or an explained block
// on one page.
const char kCss[] =
    "@page { size: A4 portrait; margin: 14mm 12mm; }\n"
    "body { font: 10pt/1.4 'DejaVu Sans', Arial, sans-serif; color: #111; margin: 1.2em auto; max-width: 1180px;"
    " padding: 0 1em; }\n"
    "@media print { body { margin: 0; padding: 0; max-width: none; } form.period, p.downloads, nav { display: none; }"
    " a { color: inherit; text-decoration: none; } }\n"
    "h1 { font-size: 15pt; margin: 0 0 .3em; } h2 { font-size: 12pt; margin: 1.4em 0 .4em; }\n"
    "nav { font-size: 9pt; margin: 0 0 .6em; color: #444; } nav a { margin-right: .8em; }\n"
    "a { color: #0645ad; }\n"
    "p.note, p.source { color: #444; font-size: 8.5pt; max-width: 180mm; }\n"
    "table { border-collapse: collapse; width: 100%; table-layout: auto; }\n"
    "thead { display: table-header-group; } tr { break-inside: avoid; }\n"
    "th { text-align: left; border-bottom: 1.5px solid #333; padding: 2px 6px; font-weight: 600; }\n"
    "td { padding: 1.5px 6px; border-bottom: 1px solid #ddd; vertical-align: top; overflow-wrap: anywhere; }\n"
    "td.d { white-space: nowrap; }\n"
    "td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }\n"
    "td.neg { color: #a00; }\n"
    "tr.person td { padding-top: 8px; border-bottom: 1px solid #999; } tr.person span { color: #444; }\n"
    "tr.total td { font-weight: 600; border-bottom: 1.5px solid #333; background: #f2f2f2; }\n"
    "tr.all td { font-weight: 700; border-top: 2px solid #111; }\n"
    "div.x { break-inside: avoid; padding: 4px 0; border-bottom: 1px solid #ddd; }\n"
    "div.x span.k { color: #555; font-weight: 600; } div.x div.todo { margin-left: 2em; color: #333; }\n"
    "form.period { background: #f4f4f4; padding: .5em .8em; margin: .5em 0 1em; }\n"
    "form.period label { margin-right: 1em; white-space: nowrap; } form.period input { width: 9em; }\n"
    "p.downloads { font-size: 9pt; margin: .2em 0; } p.downloads a { margin-left: .6em; }\n"
    "svg { max-width: 100%; height: auto; border: 1px solid #d9d9d9; }\n"
    "pre { font: 8.5pt/1.35 'DejaVu Sans Mono', monospace; white-space: pre-wrap; overflow-wrap: anywhere; }\n"
    "p.error { font-size: 11pt; padding: .6em; border: 1px solid #a00; background: #fff4f4; }\n";

// Percent-encoding that keeps only letters, digits and "-_.~"; every other byte becomes "%" and
// two uppercase hexadecimal digits, so "a b/c" becomes "a%20b%2Fc" and each byte of a multi-byte
// UTF-8 character is encoded on its own.
std::string Encode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else out += std::string("%") + kHex[c >> 4] + kHex[c & 15];
  }
  return out;
}

// The value is escaped for the attribute; label, name and type are taken as they are.
std::string Input(const char* label, const char* name, const std::string& value, const char* type) {
  return std::string("<label>") + label + " <input type=\"" + type + "\" name=\"" + name + "\" value=\"" +
         Serve_Text(value) + "\"></label>";
}

}  // namespace

std::string Serve_Text(const std::string& s) { return Explain_Xml(s); }

// Parameters with an empty value are skipped, so an unset bound leaves no "from=" behind: "/day"
// with pnr "12" and an empty day gives "/day?pnr=12". The first parameter kept is led by '?', each
// later one by '&'.
std::string Serve_Url(const std::string& path, const ServeParams& params) {
  std::string url = path;
  char sep = '?';
  for (const auto& p : params) {
    if (p.second.empty()) continue;
    url += sep + Encode(p.first) + "=" + Encode(p.second);
    sep = '&';
  }
  return url;
}

std::string Serve_Link(const std::string& url, const std::string& text, const char* cls) {
  // The URL is escaped once more for the attribute, its '&' becoming "&amp;"; an empty cls adds no
  // class attribute, and cls is dereferenced, so it must not be null.
  return "<a href=\"" + Serve_Text(url) + "\"" + (*cls ? std::string(" class=\"") + cls + "\"" : "") + ">" +
         Serve_Text(text) + "</a>";
}

ServeParams Serve_PeriodParams(const ServeQuery& q) {
  // Unset bounds come out as empty values, which Serve_Url then leaves out of the link.
  return {{"from", q.from}, {"to", q.to}, {"first", q.first}, {"last", q.last}, {"cc", q.costCentre}};
}

std::string Serve_Head(const std::string& title, const std::string& trail) {
  // The title is escaped for both the title element and the heading; trail goes in unescaped, so
  // callers pass markup already built with Serve_Link.
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
         Serve_Text(title) + "</title>\n<style>\n" + kCss + "</style></head><body>\n<nav>" + trail + "</nav>\n<h1>" +
         Serve_Text(title) + "</h1>\n";
}

std::string Serve_Foot(const std::string& source) {
  return "<p class=\"source\">" + Serve_Text(source) + "</p>\n</body></html>\n";
}

std::string Serve_PeriodForm(const ServeQuery& q) {
  // Stored days are turned into ISO form so that the date inputs show them; an empty day stays
  // empty. The form is sent by GET to "/", so the chosen period arrives as the query.
  auto iso = [](const std::string& d) { return d.empty() ? d : Report_IsoDay(d); };
  return "<form class=\"period\" method=\"get\" action=\"/\">" + Input("from", "from", iso(q.from), "date") +
         Input("to", "to", iso(q.to), "date") + Input("persons", "first", q.first, "text") +
         Input("to", "last", q.last, "text") + Input("cost centre", "cc", q.costCentre, "text") +
         "<button type=\"submit\">Show</button></form>\n";
}

std::string Serve_Downloads(const std::string& table, const ServeParams& params) {
  // Both links carry the same parameters plus table and format, the four that Serve_Download
  // requires together with from and to.
  ServeParams csv = params, xlsx = params;
  csv.push_back({"table", table});
  csv.push_back({"format", "csv"});
  xlsx.push_back({"table", table});
  xlsx.push_back({"format", "xlsx"});
  return "<p class=\"downloads\">Download" + Serve_Link(Serve_Url("/download", csv), "CSV", "csv") +
         Serve_Link(Serve_Url("/download", xlsx), "workbook (XLSX)", "xlsx") + "</p>\n";
}

ServeAnswer Serve_ErrorPage(int status, const std::string& plant, const std::string& message) {
  ServeAnswer a;
  a.status = status;
  // 400 and 404 have their own heading; every other status is reported as the database not being
  // readable.
  const char* what = status == 400 ? "Wrong request" : status == 404 ? "Not found" : "The database could not be read";
  a.body = Serve_Head(std::string(what) + " \xe2\x80\x94 " + plant, Serve_Link("/", "period")) +
           "<p class=\"error\">" + Serve_Text(message) + "</p>\n" + Serve_Foot("");
  return a;
}

// Days are shown as the report shows them, so that pages and report agree.
std::string Serve_Day(const std::string& ymd) { return Report_DayShown(ymd); }
