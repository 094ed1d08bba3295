/*
 * Describes the error-protocol table Kvs554Err once and builds its insert, delete and select texts
 * from that description when the program starts. Err_PKeyIns binds a copy of the caller's record
 * and writes it as one row. Err_NZMRows and Err_NZMDel both build an NzmKey, which fixes area
 * "BDE", function "NZM" and the person, and turns the day into a range of ErrEdt. Both statements
 * use the same five placeholders in the same order, so one argument array serves both.
 */
#include "db/DbErr.h"

#include <cstring>
#include <string>

#include "db/DbRow.h"
#include "db/DbTable.h"
#include "db/DbTables.h"

using namespace DbRow;

namespace {

// Each text width is one less than its ErrRec field, which keeps the terminator, e.g. ErrErf 8 in
// char[9].
const DbColumn kCols[] = {
    DB_TEXT(ErrRec, ErrErf, 8),  DB_STAMP(ErrRec, ErrEdt),    DB_TEXT(ErrRec, ErrBer, 3),
    DB_TEXT(ErrRec, ErrPnr, 8),  DB_TEXT(ErrRec, ErrApl, 10), DB_TEXT(ErrRec, ErrApk, 12),
    DB_TEXT(ErrRec, ErrApp, 5),  DB_INT(ErrRec, ErrFnr),      DB_INT(ErrRec, ErrBnr),
    DB_TEXT(ErrRec, ErrPgm, 10), DB_TEXT(ErrRec, ErrFun, 3),  DB_CLOCK(ErrDat),
    DB_TEXT(ErrRec, ErrObj, 3),
};
const DbTableDesc kErr = DB_TABLE("Kvs554Err", ErrRec, kCols, "i:ErrPnr,ErrBer,ErrFun,@ErrEdt");
const DbCols kAll = Db_Cols(kErr);

// kAll is defined above in the same unit, so it is built before this text, and this text before
// kErrIns takes its c_str().
const std::string kInsSql = Db_InsertText(kAll);
DbStmt kErrIns = DB_STMT("Err_PKeyIns", kInsSql.c_str());
DbStmt kErrNzmDel = DB_STMT(
    "Err_NZMDel",
    "delete from Kvs554Err where ErrBer=$1 and {d:ErrEdt}>=$2 and {d:ErrEdt}<=$3 and ErrFun=$4 and "
    "ErrPnr=$5");

const std::string kNzmRowsSql = "select " + Db_ColumnList(kAll) +
                                " from Kvs554Err where ErrBer=$1 and {d:ErrEdt}>=$2 and {d:ErrEdt}<=$3 and "
                                "ErrFun=$4 and ErrPnr=$5 order by {d:ErrEdt}, ErrFnr, ErrApl, ErrApk, ErrApp";
DbStmt kErrNzmRows = DB_STMT("Err_NZMRows", kNzmRowsSql.c_str());

}  // namespace

const DbTableDesc& Db_TableErr() { return kErr; }

DbStatus Err_PKeyIns(ErrRec* rec) {
  ErrRec v;
  Db_CopyRow(kAll, &v, rec);
  DbValues vals;
  DbStatus st = Db_BindRow(kAll, &v, &vals);
  if (st) return st;
  return Db_Write(kErrIns, vals.a, vals.n);
}

// The computation's protocol rows of one person and day: the key values of the two statements below.
namespace {
struct NzmKey {
  // DayRange fills lo and hi and writes a[1] and a[2], the bounds of the day, both ends included.
  char person[9], date[9], lo[20], hi[20];
  DbArg a[5];
  NzmKey(const char* pnr, const char* day) {
    Db_Copy(person, pnr);
    Db_Copy(date, day);
    a[0] = DbArgText("BDE");
    DayRange(date, lo, hi, a + 1);
    a[3] = DbArgText("NZM");
    a[4] = DbArgText(person);
  }
  NzmKey(const NzmKey&) = delete;  // the arguments point into the key's own buffers
};
}  // namespace

DbStatus Err_NZMRows(const char* pnr, const char* day, std::vector<ErrRec>* rows) {
  rows->clear();
  NzmKey k(pnr, day);
  std::unique_ptr<DbRows> r;
  DbStatus st = Db_Query(kErrNzmRows, k.a, 5, &r);
  // Stops at the first failed fetch; the rows already pushed stay in *rows.
  while (st == kDbOk && r->Next()) {
    ErrRec rec;
    memset(&rec, 0, sizeof rec);
    st = Db_FetchRow(kAll, r.get(), &rec, "Err_NZMRows");
    if (st == kDbOk) rows->push_back(rec);
  }
  return st;
}

DbStatus Err_NZMDel(const char* pnr, const char* day) {
  NzmKey k(pnr, day);
  return Db_Write(kErrNzmDel, k.a, 5);
}
