// quindrel-admin serve: an order, operation and workplace over the period: who worked on it, on which
// days, with the order's totals as the period page shows them.
#include <string>
#include <vector>

#include "tools/ReportFormat.h"
#include "tools/serve/ServeLayout.h"
#include "tools/serve/ServePages.h"
#include "tools/serve/ServeRead.h"

namespace {

// Wraps already-built HTML in a cell without escaping it, so callers must pass text that has been
// through Serve_Text or Serve_Link; the default class "n" marks the numeric columns.
std::string Td(const std::string& html, const char* cls = "n") { return std::string("<td class=\"") + cls + "\">" + html + "</td>"; }

// Builds the three duration cells (seconds shown by Report_Hmm) in the header's order: usage,
// occupation, interruption.
std::string Figures(const ServeOrderLine& l) {
  return Td(Report_Hmm(l.usage)) + Td(Report_Hmm(l.occupation)) + Td(Report_Hmm(l.interruption));
}

// Assumes each person's lines sit next to each other, as they do when ServeRead_Order emits its
// (pnr, day) map in key order. For lines A/d1, A/d2, B/d1 the rows are: heading A, two lines,
// total A, heading B, one line, total B, then all persons.
std::string Table(const Report& r, const ServeQuery& q, const std::vector<ServeOrderLine>& lines) {
  std::string out = "<table class=\"order\"><thead><tr><th>person</th><th>day</th><th class=\"n\">usage</th>"
                    "<th class=\"n\">occupation</th><th class=\"n\">interruption</th></tr></thead><tbody>\n";
  ServeOrderLine person, all;
  for (size_t i = 0; i < lines.size(); i++) {
    const ServeOrderLine& l = lines[i];
    // A new person starts a heading row and resets its running sum; i == 0 is tested first, so
    // lines[i - 1] is never read before the start.
    if (i == 0 || lines[i - 1].pnr != l.pnr) {
      person = ServeOrderLine();
      ServeParams p = Serve_PeriodParams(q);
      p.push_back({"pnr", l.pnr});
      const std::string words = Report_PersonWords(r, l.pnr);
      out += "<tr class=\"person\"><td colspan=\"5\">" + Serve_Link(Serve_Url("/person", p), l.pnr, "person") +
             (words.empty() ? "" : " <span>" + Serve_Text(words) + "</span>") + "</td></tr>\n";
    }
    // Every line adds into both the person's sum and the grand sum, so the all-persons row equals
    // the sum of the person totals.
    for (ServeOrderLine* sum : {&person, &all}) {
      sum->usage += l.usage;
      sum->occupation += l.occupation;
      sum->interruption += l.interruption;
    }
    ServeParams d = Serve_PeriodParams(q);
    d.push_back({"pnr", l.pnr});
    d.push_back({"day", l.day});
    out += "<tr class=\"line\">" + Td("", "t") + Td(Serve_Link(Serve_Url("/day", d), Serve_Day(l.day), "day"), "d") +
           Figures(l) + "</tr>\n";
    // The i + 1 == size test comes first, so the last line closes its person without reading past
    // the end.
    if (i + 1 == lines.size() || lines[i + 1].pnr != l.pnr)
      out += "<tr class=\"total\">" + Td("total " + Serve_Text(l.pnr), "t") + Td("", "d") + Figures(person) + "</tr>\n";
  }
  out += "<tr class=\"all\">" + Td("all persons", "t") + Td("", "d") + Figures(all) + "</tr>\n";
  return out + "</tbody></table>\n";
}

}  // namespace

// Only apk, from and to are required. app and apl may be empty, yet they still filter the rows,
// because the read compares all three fields for equality.
ServeAnswer Serve_OrderPage(const ServeSite& site, const ServeQuery& q) {
  const std::string plant = site.plant.empty() ? site.shown : site.plant;
  std::string why;
  if (!Serve_Needs(q, "apk from to", &why)) return Serve_ErrorPage(400, plant, why);
  Report r;
  std::vector<ServeOrderLine> lines;
  const int rc = ServeRead_Order(site, q, &r, &lines, &why);
  // kServeNotFound means no person matched or the order had no step rows, which gives a 404; any
  // other nonzero code is a database failure and gives a 500.
  if (rc) return Serve_ErrorPage(rc == kServeNotFound ? 404 : 500, plant, why);
  ServeParams mine = Serve_PeriodParams(q);
  // Adds the order's keys to the period parameters so the downloads select the same rows;
  // Serve_Url drops any empty app or apl.
  for (const auto& kv : ServeParams{{"apk", q.apk}, {"app", q.app}, {"apl", q.apl}}) mine.push_back(kv);
  ServeAnswer a;
  a.body = Serve_Head("Order " + q.apk + ", operation " + q.app + ", workplace " + q.apl + ", " + r.plant + ", " +
                          Serve_Day(q.from) + " to " + Serve_Day(q.to),
                      Serve_Link(Serve_Url("/", Serve_PeriodParams(q)), "the period")) +
           Serve_Downloads("order", mine) + Table(r, q, lines) + Serve_Foot(Report_Source(r));
  return a;
}
