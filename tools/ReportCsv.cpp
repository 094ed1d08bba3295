// quindrel-admin report as CSV: RFC 4180, CRLF, a header row, one unit per column, ISO dates.
#include <cstring>
#include <string>

#include "tools/AdminReport.h"
#include "tools/Explain.h"
#include "tools/ReportFormat.h"


namespace {

// A text from the database as one CSV field: quoted when it holds a separator, a quote or a line
// break; and a text a spreadsheet would take as a formula (=, +, -, @ first) is led by a ' so that
// opening the file never runs what a terminal recorded.
std::string Field(const std::string& v) {
  std::string s = Explain_Utf8(v);  // the files are UTF-8, whatever bytes the database holds
  if (!s.empty() && strchr("=+-@\t\r", s[0])) s = "'" + s;
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string Hours(int64_t s) { return Report_Fmt("%.4f", (double)s / 3600.0); }

// h:mm, decimal hours and seconds of one figure.
std::string Three(int64_t s) { return "," + Report_Hmm(s) + "," + Hours(s) + "," + std::to_string(s); }

std::string Header3(const char* name) {
  return Report_Fmt(",%s_hmm,%s_h,%s_s", name, name, name);
}

}  // namespace

std::string Report_CsvTimesheet(const Report& r) {
  std::string out = "person,name,cost_centre,day,weekday,day_row,absent";
  for (const char* c : {"attendance", "target", "difference", "breaks", "usage", "occupation"}) out += Header3(c);
  out += "\r\n";
  for (const ReportDay& d : r.days) {
    auto p = r.persons.find(d.pnr);
    const PersonRow none;
    const PersonRow& person = p == r.persons.end() ? none : p->second;
    out += Field(d.pnr) + "," + Field(person.name) + "," + Field(person.costCentre) + "," + Report_IsoDay(d.day) + "," +
           Report_Weekday(d.day) + "," + (d.dayRow ? "1" : "0") + "," + (d.absent ? "1" : "0") +
           Three(d.attendance) + Three(d.target) + Three(d.Difference()) + Three(d.breaks) + Three(d.usage) +
           Three(d.occupation) + "\r\n";
  }
  return out;
}

std::string Report_CsvOrders(const Report& r) {
  std::string out = "order,operation,workplace";
  for (const char* c : {"usage", "occupation", "interruption"}) out += Header3(c);
  out += ",persons\r\n";
  for (const ReportOrder& o : r.orders)
    out += Field(o.apk) + "," + Field(o.app) + "," + Field(o.apl) + Three(o.usage) + Three(o.occupation) +
           Three(o.interruption) + "," + Field(Report_Persons(o.persons)) + "\r\n";
  return out;
}

std::string Report_CsvExceptions(const Report& r) {
  std::string out = "person,day,kind,protocol,seconds,what,todo\r\n";
  for (const ReportException& x : r.exceptions)
    out += Field(x.pnr) + "," + Report_IsoDay(x.day) + "," + x.kind + "," + (x.code ? std::to_string(x.code) : "") + "," +
           (x.seconds >= 0 ? std::to_string(x.seconds) : "") + "," + Field(x.what) + "," + Field(x.todo) + "\r\n";
  return out;
}

std::string Report_CsvBeside(const std::string& file, const char* part) {
  const size_t slash = file.rfind('/'), dot = file.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
    return file + "-" + part;
  return file.substr(0, dot) + "-" + part + file.substr(dot);
}
