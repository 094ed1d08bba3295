// The scratch session: a person-day's rows copied column by column, as the descriptions name them, from
// the plant's database into an in-memory one of the same schema.
#include "db/DbScratch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/DbCache.h"
#include "db/DbDb.h"
#include "db/DbSchema.h"
#include "db/DbSession.h"
#include "db/DbTables.h"
#include "runtime/Civil.h"
#include "runtime/Dat.h"

namespace {

// A range of moments, both ends included, as ISO texts.
struct Window {
  std::string lo, hi;
};

// One copy: where from, where to, and why it failed.
struct Copy {
  DbBackend* src;
  DbBackend* dst;
  std::string* error;
};

// The statements of the copy, each text prepared once per backend: kept for the process, as DbStmt
// borrows its text.
DbStmt& Statement(const std::string& sql) {
  static std::map<std::string, std::unique_ptr<std::pair<std::string, DbStmt>>> all;
  std::unique_ptr<std::pair<std::string, DbStmt>>& s = all[sql];
  if (!s) {
    s.reset(new std::pair<std::string, DbStmt>(sql, DbStmt()));
    s->second = DB_STMT("Db_ScratchCopy", s->first.c_str());
  }
  return s->second;
}

// Every column of the table, in the description's order: those outside the record and the clock
// columns too, so that a row arrives whole.
std::string AllColumns(const DbTableDesc& t) {
  std::string list;
  for (int i = 0; i < t.ncols; i++) list += std::string(i ? "," : "") + t.cols[i].name;
  return list;
}

std::string InsertText(const DbTableDesc& t) {
  std::string values;
  for (int i = 0; i < t.ncols; i++) values += (i ? ",$" : "$") + std::to_string(i + 1);
  return std::string("insert into ") + t.name + " (" + AllColumns(t) + ") values (" + values + ")";
}

// The current row's value of column i as the scratch table takes it. A number column gets the text the
// source gives (SQLite's column affinity makes it the integer it names, and keeps what is none as it
// is); a real gets its double, which its text would round.
DbArg ValueOf(const DbColumn& c, DbRows* rows, int i) {
  if (rows->IsNull(i)) return DbArgNull();
  if (c.type == kTypeReal) return DbArgDbl(rows->Dbl(i));
  return DbArgText(rows->Text(i));
}

// Copies the rows of table t that where selects, with args bound, from the source into the scratch
// database. Returns 0 or the status of the failed read or insert, with *c.error saying which.
DbStatus CopyRows(const Copy& c, const DbTableDesc& t, const char* where, const std::vector<DbArg>& args) {
  std::unique_ptr<DbRows> rows;
  DbStmt& select = Statement(std::string("select ") + AllColumns(t) + " from " + t.name + " where " + where);
  DbStatus st = c.src->Query(select, args.data(), (int)args.size(), &rows);
  if (st) {
    *c.error = std::string("reading ") + t.name + " failed: " + c.src->LastError();
    return st;
  }
  DbStmt& insert = Statement(InsertText(t));
  std::vector<DbArg> values(t.ncols);
  while (rows->Next()) {
    for (int i = 0; i < t.ncols; i++) values[i] = ValueOf(t.cols[i], rows.get(), i);
    st = c.dst->Run(insert, values.data(), t.ncols);
    if (st) {
      *c.error = std::string("copying a row of ") + t.name + " failed: " + c.dst->LastError();
      return st;
    }
  }
  return kDbOk;
}

// The date part "YYYY-MM-DD" of an ISO text n days on, kept inside the years the calendar writes.
std::string IsoDaysLater(const std::string& iso, int n) {
  int64_t y, m, d;
  Civil_DateFromDays(Civil_DaysFromDate(atoi(iso.substr(0, 4).c_str()), atoi(iso.substr(5, 2).c_str()),
                                        atoi(iso.substr(8, 2).c_str())) + n, &y, &m, &d);
  if (y > 9999) return "9999-12-31";
  if (y < 0) return "0000-01-01";
  char out[16];
  snprintf(out, sizeof out, "%04d-%02d-%02d", (int)y, (int)m, (int)d);
  return out;
}

// The window w widened to hold the days from..to, each n days further out; an empty end leaves its side.
Window Widened(const Window& w, const std::string& from, const std::string& to, int n) {
  Window out = w;
  if (!from.empty()) out.lo = std::min(out.lo, IsoDaysLater(from, -n) + " 00:00:00");
  if (!to.empty()) out.hi = std::max(out.hi, IsoDaysLater(to, n) + " 23:59:59");
  return out;
}

// The ISO day of a yyyymmdd text that is a date of the calendar; "" for any other.
std::string IsoDay(const char* day) {
  if (strlen(day) != 8 || strspn(day, "0123456789") != 8) return "";
  int y = atoi(std::string(day, 4).c_str()), m = atoi(std::string(day + 4, 2).c_str()), d = atoi(day + 6);
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > Dat_MonthDays(m, y)) return "";
  char out[16];
  snprintf(out, sizeof out, "%.4s-%.2s-%.2s", day, day + 4, day + 6);
  return out;
}

// The first row of a query on the scratch database: its columns as texts, "" for NULL.
DbStatus ScratchRow(const Copy& c, const char* sql, std::vector<std::string>* out) {
  std::unique_ptr<DbRows> rows;
  DbStatus st = c.dst->Query(Statement(sql), nullptr, 0, &rows);
  if (st) {
    *c.error = "reading the copied rows failed: " + c.dst->LastError();
    return st;
  }
  out->clear();
  if (rows->Next())
    for (int i = 0; i < rows->Columns(); i++) out->push_back(rows->Text(i));
  return kDbOk;
}

// The tables the computation reads whole or by the person alone, whatever the day.
DbStatus CopyUnwindowed(const Copy& c, const char* pnr) {
  const std::vector<DbArg> person = {DbArgText(pnr)};
  DbStatus st = CopyRows(c, Db_TableNzp(), "1=1", {});
  if (st == kDbOk) st = CopyRows(c, Db_TableAzv(), "1=1", {});
  if (st == kDbOk) st = CopyRows(c, Db_TablePse(), "1=1", {});
  if (st == kDbOk) st = CopyRows(c, Db_TablePrv(), "PrvPnr=$1", person);
  if (st == kDbOk) st = CopyRows(c, Db_TableMrk(), "MrkPnr=$1", person);
  if (st == kDbOk) st = CopyRows(c, Db_TableMap(), "MapPnr=$1", person);
  return st;
}

// The person's recorded steps the day's window can take (begin or end inside it), and the window that
// holds the days around each step's begin and end, whose time models decide which day owns its seconds.
// *open tells whether a step has no end.
DbStatus CopySteps(const Copy& c, const char* pnr, const Window& w, Window* steps, bool* open) {
  const char* inside = "NzaPnr=$1 and (({d:NzaDtm}>=$2 and {d:NzaDtm}<=$3) or ({d:NzaEdt}>=$2 and {d:NzaEdt}<=$3))";
  DbStatus st = CopyRows(c, Db_TableNza(), (std::string("NzaSa=1 and ") + inside).c_str(),
                         {DbArgText(pnr), DbArgText(w.lo.c_str()), DbArgText(w.hi.c_str())});
  std::vector<std::string> span;
  if (st == kDbOk)
    st = ScratchRow(c, "select min(datetime(NzaDtm)), max(datetime(NzaEdt)), count(*) - count(NzaEdt) from "
                       "Kvs590Nza where NzaSa=1", &span);
  if (st) return st;
  *steps = Widened(w, span[0], span[1], 2);
  *open = atoi(span[2].c_str()) > 0;
  return kDbOk;
}

// The person's rows of the tables read by day, over the window w.
DbStatus CopyPersonDays(const Copy& c, const char* pnr, const Window& w) {
  const std::vector<DbArg> a = {DbArgText(pnr), DbArgText(w.lo.c_str()), DbArgText(w.hi.c_str())};
  DbStatus st = CopyRows(c, Db_TableTag(), "TagPnr=$1 and {d:TagTag}>=$2 and {d:TagTag}<=$3", a);
  if (st == kDbOk) st = CopyRows(c, Db_TableZtg(), "ZtgPnr=$1 and {d:ZtgVon}>=$2 and {d:ZtgVon}<=$3", a);
  if (st == kDbOk) st = CopyRows(c, Db_TableGaz(), "GazPnr=$1 and {d:GazDtm}>=$2 and {d:GazDtm}<=$3", a);
  if (st == kDbOk) st = CopyRows(c, Db_TableGps(), "GpsPnr=$1 and {d:GpsDtm}>=$2 and {d:GpsDtm}<=$3", a);
  if (st == kDbOk) st = CopyRows(c, Db_TableErr(), "ErrPnr=$1 and {d:ErrEdt}>=$2 and {d:ErrEdt}<=$3", a);
  if (st == kDbOk)
    st = CopyRows(c, Db_TableNza(),
                  "NzaSa not in (1, 2) and NzaPnr=$1 and (({d:NzaDtm}>=$2 and {d:NzaDtm}<=$3) or "
                  "({d:NzaEdt}>=$2 and {d:NzaEdt}<=$3))", a);
  return st;
}

// The booking pairs the attendance rows can select: a pair is read by its begin from the attendance's
// begin date on and by its end up to the attendance's end, so the window reaches to those of the copied
// attendance rows; a pair without a begin date, or without an end date, may be selected whatever it holds.
DbStatus CopyPairs(const Copy& c, const char* pnr, const Window& w) {
  std::vector<std::string> span;
  DbStatus st = ScratchRow(c, "select min(datetime(TagVon)), max(datetime(TagBis)) from Kvs327Tag", &span);
  if (st) return st;
  const Window b = Widened(w, span[0], span[1], 0);
  return CopyRows(c, Db_TableBup(),
                  "BupPnr=$1 and ({d:BupVon} is null or ({d:BupVon}>=$2 and ({d:BupVon}<=$3 or BupBis is null or "
                  "{d:BupBis}<=$3)))",
                  {DbArgText(pnr), DbArgText(b.lo.c_str()), DbArgText(b.hi.c_str())});
}

// The order headers the copied rows name, a few keys to a statement.
DbStatus CopyOrders(const Copy& c) {
  std::unique_ptr<DbRows> rows;
  DbStatus st = c.dst->Query(Statement("select NzaApk from Kvs590Nza where NzaApk is not null union select MapApk "
                                       "from Kvs565Map where MapApk is not null union select MrkApk from Kvs563Mrk "
                                       "where MrkApk is not null"),
                             nullptr, 0, &rows);
  if (st) {
    *c.error = "reading the copied rows failed: " + c.dst->LastError();
    return st;
  }
  std::vector<std::string> keys;
  while (rows->Next()) keys.push_back(rows->Text(0));
  const size_t kKeys = 16;
  std::string where = "ApkApk in (";
  for (size_t i = 0; i < kKeys; i++) where += (i ? ",$" : "$") + std::to_string(i + 1);
  where += ")";
  for (size_t at = 0; at < keys.size() && st == kDbOk; at += kKeys) {
    std::vector<DbArg> a(kKeys, DbArgNull());
    for (size_t i = 0; i < kKeys && at + i < keys.size(); i++) a[i] = DbArgText(keys[at + i].c_str());
    st = CopyRows(c, Db_TableApk(), where.c_str(), a);
  }
  return st;
}

// Every row the computation of the day reads, into the scratch database.
DbStatus CopyAll(const Copy& c, const char* pnr, const char* day) {
  DbStatus st = CopyUnwindowed(c, pnr);
  const std::string iso = IsoDay(day);
  if (st || iso.empty()) return st;
  const Window w = Widened(Window{iso + " 00:00:00", iso + " 23:59:59"}, iso, iso, kDbScratchDays);
  Window steps;
  bool open = false;
  st = CopySteps(c, pnr, w, &steps, &open);
  // An interruption is read over its step's time; a step without an end, from its begin on.
  const Window breaks = open ? Window{steps.lo, "9999-12-31 23:59:59"} : steps;
  if (st == kDbOk)
    st = CopyRows(c, Db_TableNza(),
                  "NzaSa=2 and NzaPnr=$1 and (({d:NzaDtm}>=$2 and {d:NzaDtm}<=$3) or ({d:NzaEdt}>=$2 and "
                  "{d:NzaEdt}<=$3))",
                  {DbArgText(pnr), DbArgText(breaks.lo.c_str()), DbArgText(breaks.hi.c_str())});
  if (st == kDbOk) st = CopyPersonDays(c, pnr, steps);
  if (st == kDbOk) st = CopyPairs(c, pnr, steps);
  const Window calendar = Widened(steps, steps.lo, steps.hi, kDbScratchDays);
  if (st == kDbOk)
    st = CopyRows(c, Db_TableBak(), "{d:BakDtm}>=$1 and {d:BakDtm}<=$2",
                  {DbArgText(calendar.lo.c_str()), DbArgText(calendar.hi.c_str())});
  if (st == kDbOk) st = CopyOrders(c);
  return st;
}

}  // namespace

DbStatus Db_ScratchOpen(DbBackend* source, const char* pnr, const char* day, std::string* error) {
  if (Db_Session()) {
    *error = "a session is open already";
    return kDbOther;
  }
  DbStatus st = kDbOk;
  std::unique_ptr<DbBackend> scratch = Db_OpenSqlite(":memory:", true, &st, error);
  if (!scratch) return st;
  // The schema and the rows in one transaction: a statement each would end in a commit of its own.
  if ((st = scratch->Exec("BEGIN")) != kDbOk || (st = Db_CreateSchema(scratch.get())) != kDbOk) {
    *error = "the scratch database could not be made: " + scratch->LastError();
    return st;
  }
  // One snapshot of the source, read only, so that the rows copied are of one moment: a write committed
  // meanwhile shows in all of them or in none (PostgreSQL's default gives each statement its own).
  const bool pg = strcmp(source->Kind(), "postgresql") == 0;
  st = source->Exec(pg ? "begin transaction isolation level repeatable read read only" : "BEGIN");
  if (st) {
    *error = "the database refused a read-only transaction: " + source->LastError();
    return st;
  }
  const Copy c{source, scratch.get(), error};
  st = CopyAll(c, pnr, day);
  source->Commit();
  if (st) return st;
  scratch->Commit();
  Db_SessionStart(std::move(scratch));
  Db_CacheForget();
  return kDbOk;
}

void Db_ScratchClose() { Db_Close(); }
