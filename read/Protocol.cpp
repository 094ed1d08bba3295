/*
 * Reads the computation's protocol rows and markers into plain rows for the tools. The row readers
 * fetch each record into its table record, copy its fields out and turn the stored stamp into a
 * moment. The count readers group whole tables by number or by kind. Each returns 1 with the error
 * of the first failing run or fetch.
 */
#include "read/Protocol.h"

#include <cstring>
#include <memory>

#include "db/DbErr.h"
#include "db/DbTables.h"
#include "read/ReadQuery.h"

namespace {

const DbCols kErrCols = Db_ColsNamed(Db_TableErr(), "ErrEdt,ErrPnr,ErrApl,ErrApk,ErrApp,ErrFnr");
// Only the four person-day numbers of area BDE and function NZM are read. The range form adds the
// period on ErrEdt, with its start included and its end excluded.
const char kErrWhere[] = " where ErrFnr in (5005, 7003, 7004, 7005) and ErrBer='BDE' and ErrFun='NZM'";
const std::string kErrRangeSql = Read_SelectText(kErrCols, (std::string(kErrWhere) +
                                                            " and {d:ErrEdt}>=$1 and {d:ErrEdt}<$2").c_str());
const std::string kErrWholeSql = Read_SelectText(kErrCols, kErrWhere);
DbStmt kErrRange = DB_STMT("Read_ProtocolRange", kErrRangeSql.c_str());
DbStmt kErrWhole = DB_STMT("Read_Protocol", kErrWholeSql.c_str());

const DbCols kMrkCols = Db_ColsNamed(Db_TableMrk(), "MrkKng,MrkApl,MrkApk,MrkApp,MrkPnr,MrkMdt");
const std::string kMrkSql = Read_SelectText(kMrkCols, " where MrkKng=$1");
DbStmt kMrk = DB_STMT("Read_Markers", kMrkSql.c_str());

// Each group's value and its count, in this order.
DbStmt kErrCounts = DB_STMT("Read_ProtocolCounts", "select ErrFnr, count(*) from Kvs554Err group by ErrFnr order by ErrFnr");
DbStmt kMrkCounts = DB_STMT("Read_MarkerCounts", "select MrkKng, count(*) from Kvs563Mrk group by MrkKng order by MrkKng");

}  // namespace

int Read_Protocol(DbBackend* be, const ReadPeriod& period, std::vector<ProtocolRow>* out, std::string* error) {
  // A whole period needs no bound values, so it runs the statement without placeholders.
  DbStmt& stmt = period.whole ? kErrWhole : kErrRange;
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, stmt,
               period.whole ? std::vector<std::string>{}
                            : std::vector<std::string>{Read_Iso(period.from), Read_Iso(period.to)},
               &rows, error))
    return 1;
  ErrRec e;
  while (rows->Next()) {
    memset(&e, 0, sizeof e);
    if (Read_Fetch(kErrCols, rows.get(), &e, stmt, error)) return 1;
    ProtocolRow p;
    p.number = e.ErrFnr;
    p.pnr = e.ErrPnr;
    p.apl = e.ErrApl;
    p.apk = e.ErrApk;
    p.app = e.ErrApp;
    // ErrEdt holds the stamp yyyymmddHHMMSS in one field: its first eight characters are the date
    // and the rest the time. An empty field gives -1 without reading past its start.
    p.at = Read_Moment(e.ErrEdt, e.ErrEdt[0] ? e.ErrEdt + 8 : "");
    // The person-day number is the stamp's date part, so 20261001143000 gives 20261001.
    p.day = Read_DayNumber(e.ErrEdt);
    out->push_back(p);
  }
  return 0;
}

int Read_Markers(DbBackend* be, const char* kind, std::vector<MarkerRow>* out, std::string* error) {
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, kMrk, {kind}, &rows, error)) return 1;
  MrkRec m;
  while (rows->Next()) {
    memset(&m, 0, sizeof m);
    if (Read_Fetch(kMrkCols, rows.get(), &m, kMrk, error)) return 1;
    // The moment starts at -1 and is then set from MrkMdt, which holds date and time in one stamp
    // like ErrEdt.
    MarkerRow r{m.MrkKng, m.MrkApl, m.MrkApk, m.MrkApp, m.MrkPnr, -1};
    r.marked = Read_Moment(m.MrkMdt, m.MrkMdt[0] ? m.MrkMdt + 8 : "");
    out->push_back(r);
  }
  return 0;
}

int Read_ProtocolCounts(DbBackend* be, std::map<long, int64_t>* numbers, std::string* error) {
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, kErrCounts, {}, &rows, error)) return 1;
  while (rows->Next()) (*numbers)[(long)rows->Int(0)] = rows->Int(1);
  return 0;
}

int Read_MarkerCounts(DbBackend* be, std::map<std::string, int64_t>* kinds, std::string* error) {
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, kMrkCounts, {}, &rows, error)) return 1;
  while (rows->Next()) (*kinds)[rows->Text(0)] = rows->Int(1);
  return 0;
}
