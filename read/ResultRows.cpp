/*
 * Reads result rows of Kvs590Nza as ResultRows. Each row is fetched into an NzaRec, turned by
 * FromRecord into moments, seconds and its person-day, and added to the caller's vector with the
 * record kept beside it. Statements are built once per kind (1, 6, 7) and per bound (period,
 * whole, person) and kept for the process. The person-day readers fetch a window wider than the
 * day and then narrow the day rows, either by the day's moments or by the person-day the calendar
 * assigns.
 */
#include "read/ResultRows.h"

#include <cstring>
#include <memory>

#include "db/DbTables.h"
#include "nzm/DayMoments.h"
#include "read/ReadQuery.h"
#include "runtime/Dat.h"

namespace {

const DbCols kAll = Db_Cols(Db_TableNza());

// A person-day's rows in the order the computation's own cursor gives them, whatever the plan.
const std::string kPersonOrder = " order by NzaApl nulls last, NzaApk nulls last, NzaApp nulls last, {d:NzaDtm} nulls last";

// One statement per kind and bound: NzaSa is compared with a number the text of the statement holds.
struct KindStmts {
  std::string rangeSql, wholeSql, personSql;
  DbStmt range, whole, person;
  // The kind is written into the text while the bounds are placeholders. In the range form, $1 and
  // $2 are the period's start and end; in the person form, $1 is the person and $2, $3 are the
  // bounds.
  explicit KindStmts(int kind)
      : rangeSql(Read_SelectText(kAll, (" where NzaSa=" + std::to_string(kind) +
                                        " and {d:NzaDtm}>=$1 and {d:NzaDtm}<$2").c_str())),
        wholeSql(Read_SelectText(kAll, (" where NzaSa=" + std::to_string(kind)).c_str())),
        personSql(Read_SelectText(kAll, (" where NzaSa=" + std::to_string(kind) +
                                         " and NzaPnr=$1 and {d:NzaDtm}>=$2 and {d:NzaDtm}<$3" +
                                         kPersonOrder).c_str())),
        range(DB_STMT(Name(kind, "Range"), rangeSql.c_str())),
        whole(DB_STMT(Name(kind, "Whole"), wholeSql.c_str())),
        person(DB_STMT(Name(kind, "Person"), personSql.c_str())) {}
  static const char* Name(int kind, const char* bound) {
    static std::set<std::string> names;  // the statements' names live as long as the statements
    // A std::set keeps each inserted text at a fixed place, so the c_str handed to DB_STMT stays
    // valid. Inserting a name that is already there returns the kept one.
    return names.insert(std::string("Read_Nza") + std::to_string(kind) + bound).first->c_str();
  }
};

KindStmts& Stmts(int kind) {
  // The statements are built on first use, one set per kind; any kind other than 1 or 6 gets the
  // day-row statements of kind 7.
  static KindStmts recorded(1), steps(6), days(7);
  return kind == 1 ? recorded : kind == 6 ? steps : days;
}

const DbCols kDayCols = Db_ColsNamed(Db_TableNza(), "NzaSa,NzaPnr,NzaDtm,NzaJtg,NzaJwo,NzaRf1");
// Only these columns are filled in the record that Read_RowPersonDay receives, and distinct drops
// repeated combinations of them; the set in Read_ResultPersonDays removes pairs that still repeat.
const std::string kPersonDaysSql = "select distinct " + Db_ColumnList(kDayCols) + " from Kvs590Nza where NzaSa in (6, 7)";
DbStmt kPersonDays = DB_STMT("Read_ResultPersonDays", kPersonDaysSql.c_str());
// The group's kind and its count, in this order.
DbStmt kCounts = DB_STMT("Read_ResultCounts",
                         "select NzaSa, count(*) from Kvs590Nza where NzaSa in (6, 7) group by NzaSa order by NzaSa");

ResultRow FromRecord(const NzaRec& r, const ReadCalendar& cal) {
  ResultRow row;
  row.kind = r.NzaSa;
  row.pnr = r.NzaPnr;
  row.apl = r.NzaApl;
  row.apk = r.NzaApk;
  row.app = r.NzaApp;
  row.begin = Read_Moment(r.NzaDtmDate, r.NzaDtmTime);
  row.end = Read_Moment(r.NzaEdtDate, r.NzaEdtTime);
  // Recorded steps (kind 1) belong to no person-day and get 0; every other row gets the day the
  // calendar assigns it.
  row.personDay = r.NzaSa == 1 ? 0 : Read_RowPersonDay(cal, r);
  row.clockings = r.NzaTnr;
  ResultSeconds& s = row.sec;
  // Each stored minutes.seconds value becomes whole seconds, so 41.30 gives 41 × 60 + 30 = 2490.
  s.Nzr = Read_Seconds(r.NzaNzr), s.Bzr = Read_Seconds(r.NzaBzr), s.Uzr = Read_Seconds(r.NzaUzr);
  s.Pzr = Read_Seconds(r.NzaPzr), s.Rbz = Read_Seconds(r.NzaRbz), s.Nza = Read_Seconds(r.NzaNza);
  s.BzA = Read_Seconds(r.NzaBzA), s.Uza = Read_Seconds(r.NzaUza), s.Pza = Read_Seconds(r.NzaPza);
  s.Abz = Read_Seconds(r.NzaAbz), s.Nzu = Read_Seconds(r.NzaNzu), s.Bzu = Read_Seconds(r.NzaBzu);
  s.Pzu = Read_Seconds(r.NzaPzu), s.Ubz = Read_Seconds(r.NzaUbz), s.Sol = Read_Seconds(r.NzaSol);
  s.Ist = Read_Seconds(r.NzaIst), s.Pau = Read_Seconds(r.NzaPau);
  row.stored = r;
  return row;
}

int ReadAll(DbBackend* be, DbStmt& stmt, const std::vector<std::string>& values, const ReadCalendar& cal,
            std::vector<ResultRow>* out, std::string* error) {
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, stmt, values, &rows, error)) return 1;
  NzaRec r;
  while (rows->Next()) {
    memset(&r, 0, sizeof r);
    if (Read_Fetch(kAll, rows.get(), &r, stmt, error)) return 1;
    out->push_back(FromRecord(r, cal));
  }
  return 0;
}

}  // namespace

int Read_ResultRows(DbBackend* be, int kind, const ReadPeriod& period, const ReadCalendar& cal,
                    std::vector<ResultRow>* out, std::string* error) {
  KindStmts& s = Stmts(kind);
  if (period.whole) return ReadAll(be, s.whole, {}, cal, out, error);
  return ReadAll(be, s.range, {Read_Iso(period.from), Read_Iso(period.to)}, cal, out, error);
}

int Read_PersonDayRowsNear(DbBackend* be, const std::string& pnr, int32_t day, std::vector<ResultRow>* steps,
                           std::vector<ResultRow>* nearDays, std::string* error) {
  const int64_t start = Read_DayStart(day);
  // A night shift's day row starts at its first arrival, which may lie after midnight.
  ReadCalendar cal;
  // The calendar spans from the day before to two days after, which covers every row read below.
  if (Read_Calendar(be, false, Dat_DaysLater(start, -1), Dat_DaysLater(start, 2), &cal, error)) return 1;
  // Step rows (kind 6) are those beginning on the day itself: from its 00:00 included to the next
  // day's 00:00 excluded.
  if (ReadAll(be, Stmts(6).person, {pnr, Read_Iso(start), Read_Iso(Dat_DaysLater(start, 1))}, cal, steps, error)) return 1;
  // Day rows are read over two days because a night shift's row may begin after midnight; the
  // callers narrow them afterwards.
  return ReadAll(be, Stmts(7).person, {pnr, Read_Iso(start), Read_Iso(Dat_DaysLater(start, 2))}, cal, nearDays, error);
}

std::vector<ResultRow> Read_DayRowsOf(const std::vector<ResultRow>& nearDays, const DayMoments& m) {
  std::vector<ResultRow> out;
  for (const ResultRow& r : nearDays)
    if (Mom_DayRowBelongs(m, r.stored)) out.push_back(r);
  return out;
}

int Read_PersonDayRows(DbBackend* be, const std::string& pnr, int32_t day, const DayMoments* m,
                       std::vector<ResultRow>* steps, std::vector<ResultRow>* days, std::string* error) {
  std::vector<ResultRow> near;
  if (Read_PersonDayRowsNear(be, pnr, day, steps, &near, error)) return 1;
  // With the day's moments, a row is kept when Mom_DayRowBelongs accepts it, and the loop below
  // then keeps all of them. Without moments, only rows whose calendar person-day equals day are
  // kept.
  if (m) near = Read_DayRowsOf(near, *m);
  for (const ResultRow& r : near)
    if (m || r.personDay == day) days->push_back(r);
  return 0;
}

int Read_ResultPersonDays(DbBackend* be, const ReadCalendar& cal, std::set<std::pair<std::string, int32_t>>* out,
                          std::string* error) {
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, kPersonDays, {}, &rows, error)) return 1;
  NzaRec r;
  while (rows->Next()) {
    memset(&r, 0, sizeof r);
    if (Read_Fetch(kDayCols, rows.get(), &r, kPersonDays, error)) return 1;
    const int32_t day = Read_RowPersonDay(cal, r);
    // Rows the calendar gives no person-day (0 or less) are left out, and the set drops duplicate
    // pairs.
    if (day > 0) out->insert({r.NzaPnr, day});
  }
  return 0;
}

int Read_ResultCounts(DbBackend* be, int64_t* steps, int64_t* days, std::string* error) {
  *steps = *days = 0;
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, kCounts, {}, &rows, error)) return 1;
  while (rows->Next()) (rows->Int(0) == 6 ? *steps : *days) = rows->Int(1);
  return 0;
}

bool Read_DayClockings(const ResultRow& row, int64_t* arrived, int64_t* left) {
  const std::string& t = row.clockings;
  // Only a text of exactly 20 digits, two ddmmyyHHMM stamps, is read. Anything else returns false
  // and leaves both outputs untouched.
  if (t.size() != 20 || t.find_first_not_of("0123456789") != std::string::npos) return false;
  // The stamps carry only yy, so the century comes from the person-day's first two digits;
  // 20261001 gives "20".
  const std::string century = std::to_string(row.personDay).substr(0, 2);
  auto at = [&](size_t i) {
    // For example, "0110261430" at i = 0 with person-day 20261001 gives 20261001143000: day, month
    // and year are put in year-first order, then come HHMM and zero seconds.
    const std::string stamp = century + t.substr(i + 4, 2) + t.substr(i + 2, 2) + t.substr(i, 2) + t.substr(i + 6, 4) + "00";
    return Dat_StampSec(stamp.c_str());
  };
  *arrived = at(0);
  *left = at(10);
  return true;
}
