// quindrel-admin serve: a person-day explained, explain's picture and text with the day's timesheet
// line, links to the neighbouring days, the person, the period and the orders the day worked on.
#include <set>
#include <string>
#include <tuple>

#include "runtime/Dat.h"
#include "tools/Explain.h"
#include "tools/ReportFormat.h"
#include "tools/serve/ServeLayout.h"
#include "tools/serve/ServePages.h"
#include "tools/serve/ServeRead.h"
#include "tools/serve/ServeTables.h"

namespace {

std::string DayAfter(const std::string& day, int n) {
  char out[16];
  Dat_SecToDate(Dat_DaysLater(Dat_DaySec(day.c_str()), n), out);
  return out;
}

// The day's links: the period (the one it came from, else the day alone), the person, the days around.
std::string Trail(const ServeQuery& q, const ServeQuery& period) {
  ServeParams p = Serve_PeriodParams(period);
  ServeParams person = p;
  person.push_back({"pnr", q.pnr});
  auto day = [&](int n, const char* words) {
    ServeParams d = p;
    d.push_back({"pnr", q.pnr});
    d.push_back({"day", DayAfter(q.day, n)});
    return Serve_Link(Serve_Url("/day", d), std::string(words) + " " + Serve_Day(DayAfter(q.day, n)), n < 0 ? "prev" : "next");
  };
  return Serve_Link(Serve_Url("/", p), "the period") + Serve_Link(Serve_Url("/person", person), "person " + q.pnr, "person") +
         day(-1, "\xe2\x86\x90") + day(1, "\xe2\x86\x92");
}

// The orders the day's step rows (written now, or stored) belong to, each linked to its page.
std::string Orders(const ExplainDay& x, const ServeQuery& period) {
  std::set<std::tuple<std::string, std::string, std::string>> keys;
  for (const auto* rows : {&x.steps, &x.storedSteps})
    for (const NzaRec& s : *rows) keys.insert(std::make_tuple(s.NzaApk, s.NzaApp, s.NzaApl));
  std::string out = "<h2>Orders of the day</h2>\n<ul class=\"orders\">";
  for (const auto& k : keys) {
    ServeParams p = Serve_PeriodParams(period);
    p.push_back({"apk", std::get<0>(k)});
    p.push_back({"app", std::get<1>(k)});
    p.push_back({"apl", std::get<2>(k)});
    out += "<li>" + Serve_Link(Serve_Url("/order", p), "order " + std::get<0>(k), "order") + ", operation " +
           Serve_Text(std::get<1>(k)) + ", workplace " + Serve_Text(std::get<2>(k)) + "</li>";
  }
  if (keys.empty()) out += "<li>none: the day has no step rows</li>";
  return out + "</ul>\n";
}

std::string Line(const Report& r) {
  ReportTotals t;
  std::string mark;
  for (const ReportDay& d : r.days) {
    t.Add(d);
    mark = d.absent ? "absent" : d.dayRow ? "" : "no day row";
  }
  return "<table class=\"timesheet\"><thead><tr><th>day</th><th class=\"n\">attendance</th><th class=\"n\">target</th>"
         "<th class=\"n\">difference</th><th class=\"n\">breaks</th><th class=\"n\">usage</th>"
         "<th class=\"n\">occupation</th><th></th></tr></thead><tbody>\n" +
         ServeTables_Figures("as stored", t, "line", r.days.empty() ? "no rows" : mark) + "</tbody></table>\n";
}

}  // namespace

ServeAnswer Serve_DayPage(const ServeSite& site, const ServeQuery& q) {
  const std::string plant = site.plant.empty() ? site.shown : site.plant;
  std::string why;
  if (!Serve_Needs(q, "pnr day", &why)) return Serve_ErrorPage(400, plant, why);
  ServeQuery period = q;
  if (period.from.empty() || period.to.empty()) period.from = period.to = q.day;
  Report r;
  ExplainDay x;
  const int rc = ServeRead_Day(site, q, &r, &x, &why);
  if (rc) return Serve_ErrorPage(rc == kServeNotFound ? 404 : 500, plant, why);
  const std::string words = Report_PersonWords(r, q.pnr);
  std::string svg = Explain_Svg(x);
  svg = svg.substr(svg.find("<svg"));  // no XML declaration inside HTML
  ServeAnswer a;
  a.body = Serve_Head("Person " + q.pnr + (words.empty() ? "" : " " + words) + ", " + Serve_Day(q.day) + ", " + r.plant,
                      Trail(q, period)) +
           Line(r) + Orders(x, period) + "<h2>The day computed again</h2>\n" + svg + "<pre>" + Serve_Text(Explain_Text(x)) +
           "</pre>\n" + Serve_Foot(Report_Source(r));
  return a;
}
