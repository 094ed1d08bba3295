// quindrel-admin serve: the timesheet, orders and exceptions of a report as linked HTML tables, the same
// figures as the report's other forms (Report_Hmm of the same seconds).
#include "tools/serve/ServeTables.h"

#include <string>

#include "tools/ReportFormat.h"
#include "tools/serve/ServeLayout.h"

namespace {

// Wraps HTML that is already escaped in a cell; class "n" is used for figures, "t" for text and
// "d" for the label cell.
std::string Td(const std::string& html, const char* cls = "n") { return std::string("<td class=\"") + cls + "\">" + html + "</td>"; }
std::string Hmm(int64_t s) { return Report_Hmm(s); }

// Link parameters: the line's own come first, then the period of q from Serve_PeriodParams, so
// each linked page keeps the period being shown.
ServeParams With(const ServeQuery& q, const ServeParams& more) {
  ServeParams p = more;
  for (const auto& kv : Serve_PeriodParams(q)) p.push_back(kv);
  return p;
}

}  // namespace

// Seven cells follow the label: each total of t through Report_Hmm, so the figures match the
// report's other forms; a negative difference gets class "n neg", and mark is escaped into the
// last cell.
std::string ServeTables_Figures(const std::string& labelHtml, const ReportTotals& t, const char* cls,
                                const std::string& mark) {
  return std::string("<tr class=\"") + cls + "\">" + Td(labelHtml, "d") + Td(Hmm(t.attendance)) + Td(Hmm(t.target)) +
         Td(Hmm(t.difference), t.difference < 0 ? "n neg" : "n") + Td(Hmm(t.breaks)) + Td(Hmm(t.usage)) +
         Td(Hmm(t.occupation)) + Td(Serve_Text(mark), "t") + "</tr>\n";
}

std::string ServeTables_Timesheet(const Report& r, const ServeQuery& q) {
  std::string out = "<table class=\"timesheet\"><thead><tr><th>day</th><th class=\"n\">attendance</th>"
                    "<th class=\"n\">target</th><th class=\"n\">difference</th><th class=\"n\">breaks</th>"
                    "<th class=\"n\">usage</th><th class=\"n\">occupation</th><th></th></tr></thead><tbody>\n";
  ReportTotals all, person;
  std::string persons;
  for (size_t i = 0; i < r.days.size(); i++) {
    const ReportDay& d = r.days[i];
    // Relies on r.days keeping a person's days together: a heading and a fresh person total start
    // wherever pnr changes, so scattered days would give one person several headings and totals.
    const bool first = i == 0 || r.days[i - 1].pnr != d.pnr;
    if (first) {
      person = ReportTotals();
      const std::string words = Report_PersonWords(r, d.pnr);
      out += "<tr class=\"person\"><td colspan=\"8\">" +
             Serve_Link(Serve_Url("/person", With(q, {{"pnr", d.pnr}})), d.pnr, "person") +
             (words.empty() ? "" : " <span>" + Serve_Text(words) + "</span>") + "</td></tr>\n";
      persons += d.pnr;
    }
    // one holds this day alone, for its own row; the same day also goes into the person's total
    // and the overall total.
    ReportTotals one;
    one.Add(d);
    person.Add(d);
    all.Add(d);
    const std::string day = Serve_Link(Serve_Url("/day", With(q, {{"pnr", d.pnr}, {"day", d.day}})), Serve_Day(d.day), "day");
    // The mark is "absent" for an absent day, nothing when a day row exists, and otherwise "no day
    // row".
    out += ServeTables_Figures(day, one, "line", d.absent ? "absent" : d.dayRow ? "" : "no day row");
    // The person's total follows their last day, which is found by the next day's pnr differing or
    // by the list ending.
    if (i + 1 == r.days.size() || r.days[i + 1].pnr != d.pnr)
      out += ServeTables_Figures("total " + Serve_Text(d.pnr), person, "total", "");
  }
  // The all-persons line is written whenever any day exists, even when there is only one person.
  if (r.days.empty()) out += "<tr><td colspan=\"8\">No person-day in the period.</td></tr>\n";
  else out += ServeTables_Figures("all persons", all, "all", "");
  return out + "</tbody></table>\n";
}

std::string ServeTables_Orders(const Report& r, const ServeQuery& q) {
  std::string out = "<table class=\"orders\"><thead><tr><th>order</th><th>operation</th><th>workplace</th>"
                    "<th class=\"n\">usage</th><th class=\"n\">occupation</th><th class=\"n\">interruption</th>"
                    "<th>persons</th></tr></thead><tbody>\n";
  for (const ReportOrder& o : r.orders) {
    const std::string url = Serve_Url("/order", With(q, {{"apk", o.apk}, {"app", o.app}, {"apl", o.apl}}));
    // An order with an empty apk is shown as "(none)" but is still linked, with its empty
    // parameters.
    out += "<tr class=\"order\">" + Td(Serve_Link(url, o.apk.empty() ? "(none)" : o.apk, "order"), "t") +
           Td(Serve_Text(o.app), "t") + Td(Serve_Text(o.apl), "t") + Td(Hmm(o.usage)) + Td(Hmm(o.occupation)) +
           Td(Hmm(o.interruption)) + Td(Serve_Text(Report_Persons(o.persons)), "t") + "</tr>\n";
  }
  if (r.orders.empty()) out += "<tr><td colspan=\"7\">No step rows in the period.</td></tr>\n";
  return out + "</tbody></table>\n";
}

std::string ServeTables_Exceptions(const Report& r, const ServeQuery& q) {
  std::string out;
  for (const ReportException& x : r.exceptions) {
    const std::string day = Serve_Url("/day", With(q, {{"pnr", x.pnr}, {"day", x.day}}));
    // The code follows kind only when it is non-zero.
    out += "<div class=\"x\">" + Serve_Link(day, x.pnr + " \xc2\xb7 " + Serve_Day(x.day)) + " <span class=\"k\">" +
           Serve_Text(x.kind) + (x.code ? " " + std::to_string(x.code) : "") + "</span> " + Serve_Text(x.what) +
           ".<div class=\"todo\">What to do: " + Serve_Text(x.todo) + ".</div></div>\n";
  }
  if (r.exceptions.empty()) out += "<p>None.</p>\n";
  return out;
}
