// quindrel-admin serve: the pages' reads, each in one read transaction on a backend opened read-only.
#include "tools/serve/ServeRead.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "read/ResultRows.h"
#include "read/RowDay.h"
#include "runtime/Dat.h"

namespace {

// A backend opened for reading only, in one read transaction from Begin to its end.
class Snapshot {
 public:
  int Open(const ServeSite& site, std::string* error) {
    DbStatus st = 0;
    be_ = Db_OpenServiceReadOnly(site.service.c_str(), &st, error);
    if (!be_) return kServeFailed;
    // SQLite: a deferred transaction of a read-only connection takes the snapshot at its first read and
    // never the write lock; PostgreSQL: one snapshot for every statement of the page.
    const bool pg = std::string(be_->Kind()) == "postgresql";
    if (be_->Exec(pg ? "begin transaction isolation level repeatable read, read only" : "begin") != 0) {
      *error = "cannot begin a read transaction: " + be_->LastError();
      return kServeFailed;
    }
    return 0;
  }
  // Ends the read transaction; the backend stays for the computations after it.
  void End() { be_->Commit(); }
  DbBackend* Be() { return be_.get(); }

 private:
  std::unique_ptr<DbBackend> be_;
};

ReportOptions Options(const ServeSite& site, const ServeQuery& q) {
  ReportOptions o;
  o.from = q.from;
  o.to = q.to;
  o.pnrFirst = q.pnr.empty() ? q.first : q.pnr;
  o.pnrLast = q.pnr.empty() ? q.last : q.pnr;
  o.costCentre = q.costCentre;
  o.plant = site.plant;
  return o;
}

int ReadReport(Snapshot* s, const ServeSite& site, const ServeQuery& q, Report* r, std::string* error) {
  r->opt = Options(site, q);
  r->database = site.shown;
  if (Report_Read(s->Be(), r, error)) return kServeFailed;
  if (r->persons.empty() && (!r->opt.pnrFirst.empty() || !r->opt.costCentre.empty())) {
    *error = "the persons or the cost centre select no person of the personnel table (person numbers are compared "
             "as text, with their leading zeros: 00000001, not 1)";
    return kServeNotFound;
  }
  return 0;
}

std::string Ymd(int32_t day) {
  char b[16];
  snprintf(b, sizeof b, "%08d", (int)day);
  return b;
}

// The step rows of the order over the period, as the report reads them for its orders.
int ReadOrderLines(DbBackend* be, const ServeQuery& q, const Report& r, std::vector<ServeOrderLine>* lines,
                   std::string* error) {
  const int64_t first = Dat_DaySec(q.from.c_str()), last = Dat_DaySec(q.to.c_str());
  ReadCalendar cal;
  std::vector<ResultRow> rows;
  if (Read_Calendar(be, false, first - 86400, last + 2 * 86400, &cal, error) ||
      Read_ResultRows(be, 6, ReadPeriod{false, first, last + 86400}, cal, &rows, error))
    return kServeFailed;
  std::map<std::pair<std::string, std::string>, ServeOrderLine> byDay;
  for (const ResultRow& row : rows) {
    if (row.apk != q.apk || row.app != q.app || row.apl != q.apl) continue;
    if (!r.opt.costCentre.empty() ? r.persons.count(row.pnr) == 0 : !Report_InRange(r.opt, row.pnr)) continue;
    const std::string day = row.personDay > 0 ? Ymd(row.personDay) : "";
    ServeOrderLine& l = byDay[{row.pnr, day}];
    l.pnr = row.pnr;
    l.day = day;
    l.usage += row.Usage();
    l.occupation += row.Occupation();
    l.interruption += row.Interruption();
  }
  for (auto& l : byDay) lines->push_back(l.second);
  return 0;
}

}  // namespace

int ServeRead_Report(const ServeSite& site, const ServeQuery& q, Report* r, std::string* error) {
  Snapshot s;
  int rc = s.Open(site, error);
  if (rc == 0) rc = ReadReport(&s, site, q, r, error);
  if (rc) return rc;
  s.End();
  return Report_LostShares(s.Be(), r, error) ? kServeFailed : 0;
}

int ServeRead_Order(const ServeSite& site, const ServeQuery& q, Report* r, std::vector<ServeOrderLine>* lines,
                    std::string* error) {
  Snapshot s;
  int rc = s.Open(site, error);
  if (rc == 0) rc = ReadReport(&s, site, q, r, error);
  if (rc == 0) rc = ReadOrderLines(s.Be(), q, *r, lines, error);
  if (rc) return rc;
  s.End();
  if (lines->empty()) {
    *error = "no step rows of order " + q.apk + ", operation " + q.app + ", workplace " + q.apl + " in the period";
    return kServeNotFound;
  }
  return 0;
}

int ServeRead_Day(const ServeSite& site, const ServeQuery& q, Report* r, ExplainDay* x, std::string* error) {
  ServeQuery one = q;
  one.from = one.to = q.day;
  one.first = one.last = one.costCentre = "";
  Snapshot s;
  int rc = s.Open(site, error);
  if (rc == 0) rc = ReadReport(&s, site, one, r, error);
  if (rc) return rc;
  s.End();
  // The computation reads its rows itself: apart from the plant database, from a copy of its own.
  return Explain_ComputeApart(s.Be(), q.pnr.c_str(), q.day.c_str(), x, error) ? kServeNotFound : 0;
}
