// quindrel-admin serve: the period page (the report on screen, each line linked) and a person's page.
#include <string>

#include "tools/ReportFormat.h"
#include "tools/serve/ServeLayout.h"
#include "tools/serve/ServePages.h"
#include "tools/serve/ServeRead.h"
#include "tools/serve/ServeTables.h"

namespace {

// Uses the plant name when one was given, otherwise the database's shown name.
std::string PlantOf(const ServeSite& site) { return site.plant.empty() ? site.shown : site.plant; }

// Maps a read outcome to a status: kServeNotFound gives 404, kServeFailed gives 500.
ServeAnswer ReadFailed(const ServeSite& site, int rc, const std::string& error) {
  return Serve_ErrorPage(rc == kServeNotFound ? 404 : 500, PlantOf(site), error);
}

// The form alone: no period asked for yet.
ServeAnswer FormOnly(const ServeSite& site, const ServeQuery& q) {
  ServeAnswer a;
  a.body = Serve_Head("Results of " + PlantOf(site), "") + Serve_PeriodForm(q) +
           "<p>Choose a period (at most 400 days) and, if you like, the persons (first and last number, compared as "
           "text) or a cost centre.</p>\n" + Serve_Foot("Read from " + site.shown);
  return a;
}

}  // namespace

ServeAnswer Serve_PeriodPage(const ServeSite& site, const ServeQuery& q) {
  // A form opened with no dates shows only the form. If just one of from and to is set,
  // Serve_Needs reports the missing one as a 400.
  if (q.from.empty() && q.to.empty()) return FormOnly(site, q);
  std::string why;
  if (!Serve_Needs(q, "from to", &why)) return Serve_ErrorPage(400, PlantOf(site), why);
  Report r;
  const int rc = ServeRead_Report(site, q, &r, &why);
  if (rc) return ReadFailed(site, rc, why);
  // Every download on this page carries the same period parameters, so each file holds exactly the
  // rows of the table above it.
  const ServeParams period = Serve_PeriodParams(q);
  ServeAnswer a;
  a.body = Serve_Head(Report_Title(r), "") + Serve_PeriodForm(q) + "<p class=\"note\">" + Serve_Text(kReportNotes) +
           "</p>\n<h2>Timesheet</h2>\n" + Serve_Downloads("timesheet", period) + ServeTables_Timesheet(r, q) +
           "<h2>Orders</h2>\n" + Serve_Downloads("orders", period) + ServeTables_Orders(r, q) +
           "<h2>Exceptions (" + std::to_string(r.exceptions.size()) + ")</h2>\n" + Serve_Downloads("exceptions", period) +
           ServeTables_Exceptions(r, q) + "<p class=\"note\">" + Serve_Text(kReportExceptionNotes) + "</p>\n" +
           Serve_Downloads("all", period) + Serve_Foot(Report_Source(r));
  return a;
}

ServeAnswer Serve_PersonPage(const ServeSite& site, const ServeQuery& q) {
  std::string why;
  if (!Serve_Needs(q, "pnr from to", &why)) return Serve_ErrorPage(400, PlantOf(site), why);
  Report r;
  const int rc = ServeRead_Report(site, q, &r, &why);
  if (rc) return ReadFailed(site, rc, why);
  // Returns 404 only when the person has neither a personnel row nor any day in the period; if
  // either exists, the page is still shown.
  if (r.days.empty() && r.persons.empty())
    return Serve_ErrorPage(404, r.plant, "person " + q.pnr + " has no personnel row and no rows in the period");
  const std::string words = Report_PersonWords(r, q.pnr);
  const std::string title = "Person " + q.pnr + (words.empty() ? "" : " " + words) + ", " + r.plant + ", " +
                            Serve_Day(q.from) + " to " + Serve_Day(q.to);
  // The downloads take only from, to and pnr, dropping first, last and cc, so they cover this one
  // person. The link back keeps the full period parameters.
  ServeParams mine = {{"from", q.from}, {"to", q.to}, {"pnr", q.pnr}};
  ServeAnswer a;
  a.body = Serve_Head(title, Serve_Link(Serve_Url("/", Serve_PeriodParams(q)), "the period")) +
           "<h2>Days</h2>\n" + Serve_Downloads("timesheet", mine) + ServeTables_Timesheet(r, q) + "<h2>Orders</h2>\n" +
           Serve_Downloads("orders", mine) + ServeTables_Orders(r, q) + "<h2>Exceptions (" +
           std::to_string(r.exceptions.size()) + ")</h2>\n" + Serve_Downloads("exceptions", mine) +
           ServeTables_Exceptions(r, q) + Serve_Foot(Report_Source(r));
  return a;
}
