#include "db/DbMlt.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "db/DbDb.h"
#include "db/DbRow.h"
#include "db/DbTable.h"
#include "db/DbTables.h"

using namespace DbRow;

namespace {

const DbColumn kCols[] = {
    DB_KEY(DB_TEXT(MltRec, MltErf, 8)), DB_KEY(DB_TEXT(MltRec, MltDat, 14)), DB_KEY(DB_INT(MltRec, MltLfn)),
    DB_TEXT(MltRec, MltObj, 3),   DB_TEXT(MltRec, MltPnr, 8),  DB_TEXT(MltRec, MltApl, 10),
    DB_TEXT(MltRec, MltApk, 12),  DB_TEXT(MltRec, MltApp, 5),  DB_TEXT(MltRec, Mlt00E, 1),
    DB_TEXT(MltRec, Mlt00R, 1),   DB_TEXT(MltRec, Mlt00A, 1),  DB_TEXT(MltRec, Mlt00S, 1),
    DB_TEXT(MltRec, Mlt00U, 1),   DB_TEXT(MltRec, MltBkg, 1),  DB_TEXT(MltRec, MltPbe, 1),
    DB_TEXT(MltRec, MltArg, 10),  DB_TEXT(MltRec, MltEmo, 10), DB_TEXT(MltRec, MltTtp, 3),
    DB_INT(MltRec, MltWoc),       DB_INT(MltRec, MltWtg),      DB_INT(MltRec, MltJtg),
    DB_TEXT(MltRec, MltJwo, 4),   DB_DATETIME(MltRec, MltMdt), DB_TEXT(MltRec, MltUbg, 5),
};

// A work-list key is claimed by one pass at a time (see Mlt_KeyClaim): the partial index admits one
// claim row per stamp. The person index dates from the person claims; the person locks keep passes apart
// now (db/DbLock.h), so a database without it is no longer refused.
const DbTableDesc kMlt = DB_TABLE("Kvs561Mlt", MltRec, kCols, "i:MltErf,MltDat,MltLfn",
                                  "!u:MltDat @claim WHERE MltErf = '" MLT_CLAIM_OWNER "'",
                                  "u:MltPnr @person WHERE MltErf = '" MLT_PERSON_OWNER "'");

const DbCols kAll = Db_Cols(kMlt);
const DbCols kKey = Db_KeyCols(kMlt);

const std::string kInsSql = Db_InsertText(kAll);
DbStmt kMltIns = DB_STMT("Mlt_PKeyIns", kInsSql.c_str());

const std::string kDelSql = "delete from Kvs561Mlt where " + Db_KeyWhere(kMlt, 1);
DbStmt kMltDel = DB_STMT("Mlt_PKeyDel", kDelSql.c_str());

DbStmt kMltMax = DB_STMT("Mlt_MaxLfn", "select max(MltLfn) from Kvs561Mlt where MltErf=$1 and MltDat=$2");

const std::string kErfDatSql = "select " + Db_ColumnList(kAll) +
                               " from Kvs561Mlt where MltErf=$1 and MltDat=$2 order by MltErf,MltDat,"
                               "{d:MltMdt} nulls last,MltLfn nulls last";
DbStmt kMltErfDat = DB_STMT("Mlt_ErfDat_Open", kErfDatSql.c_str());

// The break merge deletes one entry; its key does not tell it from another "GH" numbered 999, so the
// entry is named by its code and stamp as well, and of two alike only one goes.
const int kKeyValues = Db_KeyValueCount(kMlt);
const std::string kEntryDelSql = "delete from Kvs561Mlt where {rowid} in (select {rowid} from Kvs561Mlt where " +
                                 Db_KeyWhere(kMlt, 1) + " and MltObj=$" + std::to_string(kKeyValues + 1) +
                                 " and {d:MltMdt}=$" + std::to_string(kKeyValues + 2) + " limit 1)";
DbStmt kMltEntryDel = DB_STMT("Mlt_EntryDel", kEntryDelSql.c_str());

// The whole work list of (owner, stamp) in one statement, for the cleanup of a person-day.
DbStmt kMltErfDatDel = DB_STMT("Mlt_ErfDat_Del", "delete from Kvs561Mlt where MltErf=$1 and MltDat=$2");

// Work-list keys: a claim is a row of owner MLT_CLAIM_OWNER holding the stamp.
DbStmt kMltClaim = DB_STMT(
    "Mlt_KeyClaim", "insert into Kvs561Mlt (MltErf,MltDat,MltLfn) values ('" MLT_CLAIM_OWNER "',$1,0)");
DbStmt kMltFree = DB_STMT("Mlt_KeyFree", "delete from Kvs561Mlt where MltErf='" MLT_CLAIM_OWNER "' and MltDat=$1");

std::unique_ptr<DbRows> g_mlt;  // the list cursor

// An entry's owner, stamp and number, cut to their widths.
struct Key {
  char erf[9], dat[15];
  int32_t lfn;
  Key(const char* owner, const char* stamp, int32_t n) : lfn(n) {
    Db_Copy(erf, owner);
    Db_Copy(dat, stamp);
  }
};

}  // namespace

const DbTableDesc& Db_TableMlt() { return kMlt; }

DbStatus Mlt_PKeyIns(MltRec* rec) {
  MltRec v;
  Db_CopyRow(kAll, &v, rec);
  DbValues vals;
  DbStatus st = Db_BindRow(kAll, &v, &vals);
  if (st) return st;
  return Db_Write(kMltIns, vals.a, vals.n);
}

// The entry's key into key, cut to its widths, and its values into v.
static DbStatus KeyValues(const MltRec* rec, MltRec* key, DbValues* v) {
  Db_CopyRow(kKey, key, rec);
  return Db_BindKey(kMlt, key, v);
}

DbStatus Mlt_PKeyDel(MltRec* rec) {
  MltRec key;
  DbValues vals;
  DbStatus st = KeyValues(rec, &key, &vals);
  if (st) return st;
  return Db_Write(kMltDel, vals.a, vals.n);
}

void Mlt_MaxLfn(const char* stamp, const char* owner, int32_t* counter) {
  Key k(owner, stamp, 0);
  DbArg a[] = {DbArgText(k.erf), DbArgText(k.dat)};
  std::unique_ptr<DbRows> rows;
  if (QueryOne(kMltMax, a, 2, &rows) != kDbOk || rows->IsNull(0)) return;  // empty list: no maximum
  int64_t max = 0;
  if (rows->ToInt(0, &max) == kDbOk && max >= INT32_MIN && max <= INT32_MAX) *counter = (int32_t)max;
}

void Mlt_MaxLfn_Vorlesen(const char* stamp, const char* owner) {
  Key k(owner, stamp, 0);
  DbArg a[] = {DbArgText(k.erf), DbArgText(k.dat)};
  Db_Prefetch(kMltMax, a, 2);
}

DbStatus Mlt_ErfDat_Open(const MltRec* rec, const char* stamp) {
  Key k(rec->MltErf, stamp, 0);
  DbArg a[] = {DbArgText(k.erf), DbArgText(k.dat)};
  return OpenCursor(g_mlt, kMltErfDat, a, 2);
}

DbStatus Mlt_ErfDat_Read(MltRec* rec) {
  DbStatus st = FetchCursor(g_mlt);
  if (st) return st;
  MltRec row;
  st = Db_FetchRow(kAll, g_mlt.get(), &row, "Mlt_ErfDat_Read");
  if (st == kDbOk) *rec = row;
  return st;
}

DbStatus Mlt_ErfDat_Close() { return CloseCursor(g_mlt); }

DbStatus Mlt_EntryDel(MltRec* rec) {
  char obj[4], date[9], time[7], stamp[15], iso[20];
  Db_Copy(obj, rec->MltObj);
  Db_Copy(date, rec->MltMdtDate);
  Db_Copy(time, rec->MltMdtTime);
  snprintf(stamp, sizeof stamp, "%8s%6s", date, time);
  DbArg mdt;
  DbStatus st = StampArg(stamp, iso, &mdt);
  if (st) return st;
  MltRec key;
  DbValues vals;
  st = KeyValues(rec, &key, &vals);
  if (st == kDbOk) st = Db_BindValue(&vals, DbArgText(obj));
  if (st == kDbOk) st = Db_BindValue(&vals, mdt);
  if (st) return st;
  return Db_Write(kMltEntryDel, vals.a, vals.n);
}

DbStatus Mlt_ErfDat_Del(const char* owner, const char* stamp) {
  Key k(owner, stamp, 0);
  DbArg a[] = {DbArgText(k.erf), DbArgText(k.dat)};
  return Db_Write(kMltErfDatDel, a, 2);
}

void Mlt_Tidy() { Db_Tidy("Kvs561Mlt"); }

DbStatus Mlt_KeyClaim(const char* stamp) {
  Key k("", stamp, 0);
  DbArg a[] = {DbArgText(k.dat)};
  return Db_Write(kMltClaim, a, 1);
}

DbStatus Mlt_KeyFree(const char* stamp) {
  Key k("", stamp, 0);
  DbArg a[] = {DbArgText(k.dat)};
  return Db_Write(kMltFree, a, 1);
}

// ---------------------------------------------------------------------------------------------------
// Person claims

static DbStmt kPersonClaim = DB_STMT(
    "Mlt_PersonClaim",
    "insert into Kvs561Mlt (MltErf,MltDat,MltLfn,MltPnr,MltApl,MltArg,MltMdt) values ('" MLT_PERSON_OWNER
    "',$1,0,$2,$3,$4,{sysdate})");
static DbStmt kPersonHolder = DB_STMT(
    "Mlt_PersonHolder", "select MltApl,MltArg,MltMdt from Kvs561Mlt where MltErf='" MLT_PERSON_OWNER "' and MltPnr=$1");
static DbStmt kPersonFree =
    DB_STMT("Mlt_PersonFree", "delete from Kvs561Mlt where MltErf='" MLT_PERSON_OWNER "' and MltPnr=$1");

// A claim's person and holder, cut to their widths.
struct Holder {
  char pnr[9], host[11], pid[11];
  Holder(const char* p, const char* h, const char* i) {
    Db_Copy(pnr, p);
    Db_Copy(host, h);
    Db_Copy(pid, i);
  }
};

DbStatus Mlt_PersonClaim(const char* pnr, const char* stamp, const char* host, const char* pid) {
  Holder k(pnr, host, pid);
  char dat[15];
  Db_Copy(dat, stamp);
  DbArg a[] = {DbArgText(dat), DbArgText(k.pnr), DbArgText(k.host), DbArgText(k.pid)};
  return Db_Write(kPersonClaim, a, 4);
}

DbStatus Mlt_PersonHolder(const char* pnr, MltHolder* holder) {
  char key[9];
  Db_Copy(key, pnr);
  DbArg a[] = {DbArgText(key)};
  std::unique_ptr<DbRows> rows;
  DbStatus st = QueryOne(kPersonHolder, a, 1, &rows);
  if (st) return st;
  Db_Copy(holder->host, rows->Text(0));
  Db_Copy(holder->pid, rows->Text(1));
  Db_IsoToStamp(rows->Text(2), holder->since);
  return kDbOk;
}

DbStatus Mlt_PersonFree(const char* pnr) {
  char key[9];
  Db_Copy(key, pnr);
  DbArg a[] = {DbArgText(key)};
  return Db_Write(kPersonFree, a, 1);
}
