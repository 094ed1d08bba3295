// quindrel-admin serve: every request parameter checked before a page reads anything, so that a wrong one
// is a 400 page with a message and never reaches a query.
#include <cstdlib>
#include <sstream>
#include <string>

#include "runtime/Civil.h"
#include "runtime/Dat.h"
#include "tools/serve/ServeSite.h"

namespace {

const size_t kTextMax = 40;   // an order, operation, workplace or cost centre
const int kPeriodMaxDays = 400;

// A day as yyyymmdd or yyyy-mm-dd (what a date field sends) into *ymd; false when it is no date.
bool Day(const std::string& v, std::string* ymd) {
  std::string d = v;
  if (d.size() == 10 && d[4] == '-' && d[7] == '-') d = d.substr(0, 4) + d.substr(5, 2) + d.substr(8, 2);
  if (d.size() != 8 || d.find_first_not_of("0123456789") != std::string::npos) return false;
  const int y = atoi(d.substr(0, 4).c_str()), m = atoi(d.substr(4, 2).c_str()), dd = atoi(d.substr(6, 2).c_str());
  if (y < 1900 || m < 1 || m > 12 || dd < 1 || dd > Civil_MonthDays(m, y)) return false;
  *ymd = d;
  return true;
}

bool Printable(const std::string& v) {
  for (char c : v)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// One parameter into its field; false with *why.
bool Take(const std::string& name, const std::string& value, ServeQuery* q, std::string* why) {
  struct Field {
    const char* name;
    std::string ServeQuery::*field;
    char kind;  // 'd' day, 'p' person, 't' text, 'k' table, 'f' format
  };
  static const Field kFields[] = {
      {"from", &ServeQuery::from, 'd'},       {"to", &ServeQuery::to, 'd'},         {"day", &ServeQuery::day, 'd'},
      {"first", &ServeQuery::first, 'p'},     {"last", &ServeQuery::last, 'p'},     {"pnr", &ServeQuery::pnr, 'p'},
      {"cc", &ServeQuery::costCentre, 't'},   {"apk", &ServeQuery::apk, 't'},       {"app", &ServeQuery::app, 't'},
      {"apl", &ServeQuery::apl, 't'},         {"table", &ServeQuery::table, 'k'},   {"format", &ServeQuery::format, 'f'}};
  for (const Field& f : kFields) {
    if (name != f.name) continue;
    std::string& out = q->*f.field;
    if (value.empty()) return true;  // an empty form field: not given
    if (f.kind == 'd') {
      if (!Day(value, &out)) *why = name + " is no day (yyyy-mm-dd or yyyymmdd): " + value;
    } else if (f.kind == 'p') {
      if (value.size() > 8 || !Printable(value)) *why = name + ": a person number has up to 8 characters";
      else out = value;
    } else if (f.kind == 't') {
      if (value.size() > kTextMax || !Printable(value)) *why = name + ": at most 40 characters";
      else out = value;
    } else if (f.kind == 'k') {
      if (value != "timesheet" && value != "orders" && value != "exceptions" && value != "all" && value != "order")
        *why = "table is one of timesheet, orders, exceptions, all, order";
      else out = value;
    } else {
      if (value != "csv" && value != "xlsx") *why = "format is csv or xlsx";
      else out = value;
    }
    return why->empty();
  }
  return true;  // a parameter no page reads (token: the access check's) is no error
}

}  // namespace

bool Serve_ReadQuery(const std::multimap<std::string, std::string>& params, ServeQuery* q, std::string* why) {
  why->clear();
  for (auto it = params.begin(); it != params.end(); ++it) {
    if (params.count(it->first) > 1) {
      *why = it->first + " is given more than once";
      return false;
    }
    if (!Take(it->first, it->second, q, why)) return false;
  }
  if (!q->from.empty() && !q->to.empty()) {
    const int64_t days = (Dat_DaySec(q->to.c_str()) - Dat_DaySec(q->from.c_str())) / 86400;
    if (days < 0) *why = "the period ends before it begins";
    else if (days >= kPeriodMaxDays) *why = "a period has at most 400 days";
  }
  if (q->first.empty() != q->last.empty()) *why = "persons take both first and last";
  if (q->table == "all" && q->format == "csv") *why = "all tables at once is a workbook (format xlsx)";
  return why->empty();
}

bool Serve_Needs(const ServeQuery& q, const char* names, std::string* why) {
  std::istringstream words(names);
  std::string name;
  while (words >> name) {
    const std::string* v = name == "from" ? &q.from : name == "to" ? &q.to : name == "pnr" ? &q.pnr
                         : name == "day" ? &q.day : name == "apk" ? &q.apk : name == "table" ? &q.table
                         : name == "format" ? &q.format : nullptr;
    if (v && v->empty()) {
      *why = "the page needs the parameter " + name;
      return false;
    }
  }
  return true;
}
