// quindrel-admin report as a workbook: the three tables of the CSV files, one sheet each, every cell of
// the kind a spreadsheet should take it as.
#include <string>
#include <vector>

#include "report/Xlsx.h"
#include "tools/AdminReport.h"
#include "tools/ReportFormat.h"

namespace {

// Builds one row per entry of r.days, in their order; a person number missing from r.persons still
// gets a row, with blank name and cost-centre cells. Each row's cells follow the twelve columns
// one for one, so a new column needs its cell at the same position.
XlsxSheet Timesheet(const Report& r) {
  XlsxSheet s{"Timesheet", {}, {}};
  s.columns = {{"person", kXlsxText},        {"name", kXlsxText},        {"cost centre", kXlsxText},
               {"day", kXlsxDate},           {"weekday", kXlsxText},     {"attendance", kXlsxDuration},
               {"target", kXlsxDuration},    {"difference (hours)", kXlsxHours}, {"breaks", kXlsxDuration},
               {"usage", kXlsxDuration},     {"occupation", kXlsxDuration},      {"note", kXlsxText}};
  for (const ReportDay& d : r.days) {
    auto p = r.persons.find(d.pnr);
    const bool known = p != r.persons.end();
    // In the note cell, absence wins over a missing day row: absent with no day row gives
    // "absent", present with no day row gives "no day row", and present with a day row stays
    // blank.
    s.rows.push_back({Xlsx_Text(d.pnr), known ? Xlsx_Text(p->second.name) : Xlsx_Blank(),
                      known ? Xlsx_Text(p->second.costCentre) : Xlsx_Blank(), Xlsx_Date(d.day),
                      Xlsx_Text(Report_Weekday(d.day)), Xlsx_Seconds(d.attendance), Xlsx_Seconds(d.target),
                      Xlsx_Hours(d.Difference()), Xlsx_Seconds(d.breaks), Xlsx_Seconds(d.usage),
                      Xlsx_Seconds(d.occupation),
                      d.absent ? Xlsx_Text("absent") : d.dayRow ? Xlsx_Blank() : Xlsx_Text("no day row")});
  }
  return s;
}

XlsxSheet Orders(const Report& r) {
  XlsxSheet s{"Orders", {}, {}};
  s.columns = {{"order", kXlsxText},         {"operation", kXlsxText},     {"workplace", kXlsxText},
               {"usage", kXlsxDuration},     {"occupation", kXlsxDuration}, {"interruption", kXlsxDuration},
               {"persons", kXlsxText}};
  // Each order's persons become one text cell through Report_Persons.
  for (const ReportOrder& o : r.orders)
    s.rows.push_back({Xlsx_Text(o.apk), Xlsx_Text(o.app), Xlsx_Text(o.apl), Xlsx_Seconds(o.usage),
                      Xlsx_Seconds(o.occupation), Xlsx_Seconds(o.interruption), Xlsx_Text(Report_Persons(o.persons))});
  return s;
}

XlsxSheet Exceptions(const Report& r) {
  XlsxSheet s{"Exceptions", {}, {}};
  s.columns = {{"person", kXlsxText},   {"day", kXlsxDate},  {"kind", kXlsxText}, {"protocol", kXlsxNumber},
               {"time", kXlsxDuration}, {"what", kXlsxText}, {"what to do", kXlsxText}};
  // A code of 0 leaves the protocol cell blank, and a negative seconds value leaves the time cell
  // blank, while 0 seconds still shows as a zero duration.
  for (const ReportException& x : r.exceptions)
    s.rows.push_back({Xlsx_Text(x.pnr), Xlsx_Date(x.day), Xlsx_Text(x.kind), x.code ? Xlsx_Number(x.code) : Xlsx_Blank(),
                      x.seconds >= 0 ? Xlsx_Seconds(x.seconds) : Xlsx_Blank(), Xlsx_Text(x.what), Xlsx_Text(x.todo)});
  return s;
}

}  // namespace

// The sheets come in a fixed order: Timesheet, Orders, Exceptions.
std::vector<XlsxSheet> Report_Sheets(const Report& r) { return {Timesheet(r), Orders(r), Exceptions(r)}; }
