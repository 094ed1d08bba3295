// quindrel-admin serve: the tables as files. The report's own CSV and workbook sheets for the period's
// tables; an order's lines in the same forms.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/Xlsx.h"
#include "tools/Explain.h"
#include "tools/ReportFormat.h"
#include "tools/serve/ServeLayout.h"
#include "tools/serve/ServePages.h"
#include "tools/serve/ServeRead.h"

namespace {

// The workbook as bytes: written into a private folder (Xlsx_Write makes files only) and read back.
int Workbook(const std::vector<XlsxSheet>& sheets, std::string* bytes, std::string* error) {
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quindrel-serve-XXXXXX";
  if (!mkdtemp(&dir[0])) {
    *error = "cannot make a folder for the workbook in " + dir;
    return 1;
  }
  const std::string file = dir + "/book.xlsx";
  int rc = Xlsx_Write(file, sheets, error);
  if (rc == 0) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    *bytes = all.str();
    if (!in) rc = 1, *error = "cannot read the workbook back";
  }
  unlink(file.c_str());
  rmdir(dir.c_str());
  return rc;
}

// A CSV field as the report writes its own: UTF-8 whatever the database holds, a formula's first
// character led by a ', quoted where it must be.
std::string Field(const std::string& v) {
  std::string s = Explain_Utf8(v);
  if (!s.empty() && strchr("=+-@\t\r", s[0])) s = "'" + s;
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string OrderCsv(const std::vector<ServeOrderLine>& lines) {
  std::string out = "person,day,weekday,usage_hmm,usage_s,occupation_hmm,occupation_s,interruption_hmm,interruption_s\r\n";
  for (const ServeOrderLine& l : lines) {
    out += Field(l.pnr) + "," + Report_IsoDay(l.day) + "," + Report_Weekday(l.day);
    for (int64_t s : {l.usage, l.occupation, l.interruption}) out += "," + Report_Hmm(s) + "," + std::to_string(s);
    out += "\r\n";
  }
  return out;
}

XlsxSheet OrderSheet(const std::vector<ServeOrderLine>& lines) {
  XlsxSheet s{"Order", {}, {}};
  s.columns = {{"person", kXlsxText},     {"day", kXlsxDate},            {"weekday", kXlsxText},
               {"usage", kXlsxDuration},  {"occupation", kXlsxDuration}, {"interruption", kXlsxDuration}};
  for (const ServeOrderLine& l : lines)
    s.rows.push_back({Xlsx_Text(l.pnr), Xlsx_Date(l.day), Xlsx_Text(Report_Weekday(l.day)), Xlsx_Seconds(l.usage),
                      Xlsx_Seconds(l.occupation), Xlsx_Seconds(l.interruption)});
  return s;
}

// The report's table of that name: its CSV and its sheet.
void ReportTable(const Report& r, const std::string& table, std::string* csv, std::vector<XlsxSheet>* sheets) {
  const std::vector<XlsxSheet> all = Report_Sheets(r);
  if (table == "all") *sheets = all;
  const int n = table == "timesheet" ? 0 : table == "orders" ? 1 : 2;
  if (table != "all") sheets->push_back(all[n]);
  *csv = n == 0 ? Report_CsvTimesheet(r) : n == 1 ? Report_CsvOrders(r) : Report_CsvExceptions(r);
}

}  // namespace

ServeAnswer Serve_Download(const ServeSite& site, const ServeQuery& q) {
  const std::string plant = site.plant.empty() ? site.shown : site.plant;
  std::string why, csv;
  std::vector<XlsxSheet> sheets;
  if (!Serve_Needs(q, "table format from to", &why) || (q.table == "order" && !Serve_Needs(q, "apk", &why)))
    return Serve_ErrorPage(400, plant, why);
  Report r;
  int rc;
  if (q.table == "order") {
    std::vector<ServeOrderLine> lines;
    rc = ServeRead_Order(site, q, &r, &lines, &why);
    csv = OrderCsv(lines);
    sheets.push_back(OrderSheet(lines));
  } else {
    rc = ServeRead_Report(site, q, &r, &why);
    if (rc == 0) ReportTable(r, q.table, &csv, &sheets);
  }
  if (rc) return Serve_ErrorPage(rc == kServeNotFound ? 404 : 500, plant, why);
  ServeAnswer a;
  a.filename = q.table + "-" + q.from + "-" + q.to + "." + q.format;
  if (q.format == "csv") {
    a.type = "text/csv; charset=utf-8";
    a.body = csv;
  } else if (Workbook(sheets, &a.body, &why)) {
    return Serve_ErrorPage(500, plant, why);
  } else {
    a.type = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  }
  return a;
}
