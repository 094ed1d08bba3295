// quindrel-admin report as HTML: one self-contained page, for the screen and for A4.
#include <string>

#include "tools/AdminReport.h"
#include "tools/Explain.h"
#include "tools/ReportFormat.h"


namespace {

// Wraps one value, escaped by Explain_Xml, in a cell. The default class "n" right-aligns it with
// tabular digits (td.n in kCss). "d" keeps a day on one line, "t" is plain text, and "persons"
// greys the list.
std::string Td(const std::string& v, const char* cls = "n") { return std::string("<td class=\"") + cls + "\">" + Explain_Xml(v) + "</td>"; }

// Builds one timesheet row from a set of totals, used for a single day, a person's total and the
// grand total alike. The class picks the CSS look: "", "total" or "all". A negative difference
// adds "neg" to its cell so it shows red. The mark fills the eighth, unheaded column.
std::string HtmlDay(const std::string& day, const ReportTotals& t, const char* cls, const std::string& mark) {
  return std::string("<tr class=\"") + cls + "\">" + Td(day, "d") + Td(Report_Hmm(t.attendance)) +
         Td(Report_Hmm(t.target)) + Td(Report_Hmm(t.difference), t.difference < 0 ? "n neg" : "n") +
         Td(Report_Hmm(t.breaks)) + Td(Report_Hmm(t.usage)) + Td(Report_Hmm(t.occupation)) + Td(mark, "t") + "</tr>\n";
}

// Header rows repeat on every printed page because of table-header-group. No row is split across
// pages because of break-inside: avoid.
const char kCss[] =
    "@page { size: A4 portrait; margin: 14mm 12mm; }\n"
    "body { font: 9.5pt/1.35 'DejaVu Sans', Arial, sans-serif; color: #111; margin: 1.5em; }\n"
    "@media print { body { margin: 0; } }\n"
    "h1 { font-size: 14pt; margin: 0 0 .3em; } h2 { font-size: 11.5pt; margin: 1.4em 0 .4em; }\n"
    "p.note { color: #444; font-size: 8.5pt; max-width: 180mm; }\n"
    "table { border-collapse: collapse; width: 100%; max-width: 186mm; }\n"
    "thead { display: table-header-group; } tr { break-inside: avoid; }\n"
    "th { text-align: left; border-bottom: 1.5px solid #333; padding: 2px 6px; font-weight: 600; }\n"
    "td { padding: 1.5px 6px; border-bottom: 1px solid #ddd; vertical-align: top; }\n"
    "td.d { white-space: nowrap; }\n"
    "tr.person td { padding-top: 8px; border-bottom: 1px solid #999; } tr.person span { color: #444; }\n"
    "p.source { color: #666; font-size: 8pt; margin: 0; }\n"
    "td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }\n"
    "td.neg { color: #a00; }\n"
    "tr.total td { font-weight: 600; border-bottom: 1.5px solid #333; background: #f2f2f2; }\n"
    "tr.all td { font-weight: 700; border-top: 2px solid #111; }\n"
    "tr.first td { border-top: 1px solid #999; }\n"
    "td.persons { color: #333; }\n"
    "div.x { break-inside: avoid; padding: 4px 0; border-bottom: 1px solid #ddd; }\n"
    "div.x b { display: inline-block; min-width: 17em; } span.k { color: #555; }\n"
    "div.x div.todo { margin-left: 17em; color: #333; } div.x div.todo:before { content: 'What to do: '; "
    "font-weight: 600; }\n";

}  // namespace

// Expects r.days to hold each person's days next to one another: totals and person headers are
// driven by a change of pnr between neighbouring rows. If one pnr appears in two separate runs, it
// gets two headers and two totals. Every text from the database passes Explain_Xml.
std::string Report_Html(const Report& r) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + Explain_Xml(Report_Title(r)) +
                    "</title>\n<style>\n" + kCss + "</style></head><body>\n";
  out += "<h1>" + Explain_Xml(Report_Title(r)) + "</h1>\n<p class=\"source\">" + Explain_Xml(Report_Source(r)) +
         "</p>\n<p class=\"note\">" + Explain_Xml(kReportNotes) + "</p>\n";

  out += "<h2>Timesheet</h2>\n<table class=\"timesheet\"><thead><tr><th>day</th>"
         "<th class=\"n\">attendance</th><th class=\"n\">target</th><th class=\"n\">difference</th>"
         "<th class=\"n\">breaks</th><th class=\"n\">usage</th><th class=\"n\">occupation</th><th></th></tr></thead>"
         "<tbody>\n";
  // `person` restarts at each person's first row; `all` runs over the whole table.
  ReportTotals all, person;
  for (size_t i = 0; i < r.days.size(); i++) {
    const ReportDay& d = r.days[i];
    const bool firstOfPerson = i == 0 || r.days[i - 1].pnr != d.pnr;
    if (firstOfPerson) person = ReportTotals();
    ReportTotals one;
    one.Add(d);
    person.Add(d);
    all.Add(d);
    // The header cell spans all eight columns. With no personnel row, words is empty and only the
    // pnr is shown.
    if (firstOfPerson) {
      const std::string words = Report_PersonWords(r, d.pnr);
      out += "<tr class=\"person\"><td colspan=\"8\"><b>" + Explain_Xml(d.pnr) + "</b>" +
             (words.empty() ? "" : " <span>" + Explain_Xml(words) + "</span>") + "</td></tr>\n";
    }
    // "absent" takes precedence over "no day row" when both hold.
    out += HtmlDay(Report_DayShown(d.day), one, "", d.absent ? "absent" : d.dayRow ? "" : "no day row");
    // Closes the person with a total row when the next row is someone else's or there is no next
    // row.
    if (i + 1 == r.days.size() || r.days[i + 1].pnr != d.pnr) out += HtmlDay("total " + d.pnr, person, "total", "");
  }
  // Printed even when r.days is empty, then as all "0:00".
  out += HtmlDay("all persons", all, "all", "");
  out += "</tbody></table>\n";

  out += "<h2>Orders</h2>\n<table class=\"orders\"><thead><tr><th>order</th><th>operation</th><th>workplace</th>"
         "<th class=\"n\">usage</th><th class=\"n\">occupation</th><th class=\"n\">interruption</th><th>persons</th>"
         "</tr></thead><tbody>\n";
  for (const ReportOrder& o : r.orders)
    out += "<tr>" + Td(o.apk, "t") + Td(o.app, "t") + Td(o.apl, "t") + Td(Report_Hmm(o.usage)) +
           Td(Report_Hmm(o.occupation)) + Td(Report_Hmm(o.interruption)) + Td(Report_Persons(o.persons), "persons") +
           "</tr>\n";
  out += "</tbody></table>\n";

  out += Report_Fmt("<h2>Exceptions (%zu)</h2>\n", r.exceptions.size());
  for (const ReportException& x : r.exceptions)
    out += "<div class=\"x\"><b>" + Explain_Xml(x.pnr) + " &middot; " + Report_DayShown(x.day) + " &middot; <span class=\"k\">" +
           Explain_Xml(x.kind) + (x.code ? " " + std::to_string(x.code) : "") + "</span></b> " + Explain_Xml(x.what) +
           ".<div class=\"todo\">" + Explain_Xml(x.todo) + ".</div></div>\n";
  // Keeps the section from being empty when there are no exceptions.
  if (r.exceptions.empty()) out += "<p>None.</p>\n";
  out += "<p class=\"note\">" + Explain_Xml(kReportExceptionNotes) + "</p>\n</body></html>\n";
  return out;
}
