/*
 * Declares the column layout of three tables (personnel, run control and order headers) and builds
 * each statement's SQL text once, at static initialisation, from those layouts. Select lists, key
 * conditions, binding and row reading all come from the same column sets. Personnel rows are read
 * through one cursor held in this file, which Open starts, Read advances and Close ends.
 * Run-control rows are read and updated by key. Order headers are read by key and remembered per
 * key, including a key that has no row.
 */
#include "db/Dbstd.h"

#include <cstring>
#include <memory>
#include <string>

#include "db/DbCache.h"
#include "db/DbRow.h"
#include "db/DbTable.h"
#include "db/DbTables.h"

using namespace DbRow;

namespace {

// Each text length is its record field's size minus the terminator: PrvPnr is char[9], so 8.
// kPrvAll is derived from this table and both lists the selected columns and reads them back, so a
// column added here reaches both.
const DbColumn kPrvCols[] = {
    DB_KEY(DB_TEXT(PrvRec, PrvPnr, 8)),
    DB_DATE(PrvRec, PrvGvo),     DB_DATE(PrvRec, PrvGbi),     DB_INT(PrvRec, PrvBer),
    DB_TEXT(PrvRec, PrvKst, 10), DB_TEXT(PrvRec, PrvFbe, 10), DB_INT(PrvRec, PrvMmb),      DB_TEXT(PrvRec, PrvZf1, 30),
    DB_TEXT(PrvRec, PrvZf2, 30), DB_TEXT(PrvRec, PrvZf3, 30), DB_TEXT(PrvRec, PrvDna, 3),  DB_TEXT(PrvRec, PrvDwn, 8),
    DB_INT(PrvRec, PrvAwa),      DB_TEXT(PrvRec, PrvAwn, 8),  DB_INT(PrvRec, PrvAnw),      DB_STAMP(PrvRec, PrvAvn),
    DB_STAMP(PrvRec, PrvAbi),    DB_INT(PrvRec, PrvApl),      DB_INT(PrvRec, PrvApp),      DB_INT(PrvRec, PrvPzm),
    DB_SMALL(PrvRec, PrvSta),    DB_TEXT(PrvRec, PrvErf, 8),  DB_TEXT(PrvRec, PrvNam, 50), DB_TEXT(PrvRec, PrvStr, 50),
    DB_TEXT(PrvRec, PrvOrt, 50),
};
const DbTableDesc kPrv = DB_TABLE("Kvs510Prv", PrvRec, kPrvCols, "u:PrvPnr");

const DbColumn kNzpCols[] = {
    DB_KEY(DB_INT(NzpRec, NzpAkz)),  // the action code and its validity, each date to its midnight
    DB_KEY(DB_DATE(NzpRec, NzpGvn)),
    DB_KEY(DB_DATE(NzpRec, NzpGbi)),
    DB_INT(NzpRec, NzpAak),
    DB_INT(NzpRec, NzpAwt), DB_INT(NzpRec, NzpKjh),  DB_INT(NzpRec, NzpKmn),     DB_INT(NzpRec, NzpKwo),
    DB_INT(NzpRec, NzpKtg), DB_INT(NzpRec, NzpAan),  DB_INT(NzpRec, NzpVfh),     DB_INT(NzpRec, NzpNfh),
    DB_TEXT(NzpRec, NzpAus, 8), DB_INT(NzpRec, NzpMrk), DB_CLOCK(NzpAdt),
};
const DbTableDesc kNzp = DB_TABLE("Kvs591Nzp", NzpRec, kNzpCols, "u:NzpAkz,@NzpGvn,@NzpGbi");

const DbColumn kApkCols[] = {
    DB_KEY(DB_TEXT(ApkRec, ApkApk, 12)), DB_TEXT(ApkRec, ApkBz1, 30), DB_TEXT(ApkRec, ApkBz2, 30),
    DB_TEXT(ApkRec, ApkTxt, 10), DB_SMALL(ApkRec, ApkSts),    DB_SMALL(ApkRec, ApkSis),
    DB_TEXT(ApkRec, ApkKun, 7),  DB_TEXT(ApkRec, ApkKb1, 30), DB_TEXT(ApkRec, ApkKb2, 30),
    DB_DATE(ApkRec, ApkBgs),     DB_DATE(ApkRec, ApkEns),     DB_SMALL(ApkRec, ApkAfo),
    DB_SMALL(ApkRec, ApkEaf),    DB_TEXT(ApkRec, ApkTnr, 20), DB_TEXT(ApkRec, ApkTb1, 30),
    DB_TEXT(ApkRec, ApkTb2, 30), DB_REAL(ApkRec, ApkSme),     DB_REAL(ApkRec, ApkIme),
    DB_TEXT(ApkRec, ApkMee, 3),  DB_DATETIME(ApkRec, ApkBdi), DB_DATETIME(ApkRec, ApkEdi),
    DB_TEXT(ApkRec, ApkFbe, 10), DB_TEXT(ApkRec, ApkKst, 10), DB_TEXT(ApkRec, ApkZf1, 30),
    DB_TEXT(ApkRec, ApkZf2, 30), DB_TEXT(ApkRec, ApkZf3, 30), DB_TEXT(ApkRec, ApkKnz, 1),
    DB_SMALL(ApkRec, ApkSsn),    DB_TEXT(ApkRec, ApkDna, 3),  DB_TEXT(ApkRec, ApkDwn, 8),
    DB_SMALL(ApkRec, ApkSta),    DB_TEXT(ApkRec, ApkErf, 8),  DB_INT(ApkRec, ApkAba),
};
const DbTableDesc kApk = DB_TABLE("Kvs501Apk", ApkRec, kApkCols, "u:ApkApk");

const DbCols kPrvAll = Db_Cols(kPrv);
const DbCols kNzpAll = Db_Cols(kNzp);
const DbCols kApkAll = Db_Cols(kApk);

// Open, Read, Count and Close all work on this one pointer, so only one personnel cursor exists at
// a time; when it is null, Count gives 0.
std::unique_ptr<DbRows> g_prv;  // the personnel cursor

}  // namespace

const DbTableDesc& Db_TablePrv() { return kPrv; }
const DbTableDesc& Db_TableNzp() { return kNzp; }
const DbTableDesc& Db_TableApk() { return kApk; }

// ---------------------------------------------------------------------------------------------------
// Prv: personnel

static const std::string kPrvPnrSql =
    "select " + Db_ColumnList(kPrvAll) +
    " from Kvs510Prv where PrvPnr>=$1 and PrvPnr<=$2 and ({d:PrvGvo}<={today} or PrvGvo is null) order by PrvPnr";
static DbStmt kPrvPnr = DB_STMT("Prv_Pnr_Open", kPrvPnrSql.c_str());

DbStatus Prv_Pnr_Open(const char* first, const char* last) {
  // Sized like PrvPnr, 8 characters plus the terminator.
  char lo[9], hi[9];
  Db_Copy(lo, first);
  Db_Copy(hi, last);
  DbArg a[] = {DbArgText(lo), DbArgText(hi)};
  return OpenCursor(g_prv, kPrvPnr, a, 2);
}

DbStatus Prv_Pnr_Read(PrvRec* rec) {
  // A non-zero status returns here, before rec is touched.
  DbStatus st = FetchCursor(g_prv);
  if (st) return st;
  // The row is read into a local so that rec changes only on kDbOk.
  PrvRec row;
  st = Db_FetchRow(kPrvAll, g_prv.get(), &row, "Prv_Pnr_Read");
  if (st == kDbOk) *rec = row;
  return st;
}

int32_t Prv_Pnr_Count() { return g_prv ? (int32_t)g_prv->Count() : 0; }

DbStatus Prv_Pnr_Close() { return CloseCursor(g_prv); }

// ---------------------------------------------------------------------------------------------------
// Nzp: run control

// Both validity comparisons are strict: a row that begins or ends today is not valid today.
static const std::string kNzpReadSql = "select " + Db_ColumnList(kNzpAll) +
                                       " from Kvs591Nzp where NzpAkz=$1 and {d:NzpGvn}<{today} and {d:NzpGbi}>{today}";
static DbStmt kNzpRead = DB_STMT("Nzp_PKeyReadk", kNzpReadSql.c_str());

// The four columns a run writes back, then the key.
static const std::string kNzpUpdSql =
    "update KVS591Nzp set NzpAdt={sysdate},NzpAan=$1,NzpVfh=$2,NzpNfh=$3,NzpAus=$4 where " + Db_KeyWhere(kNzp, 5);
static DbStmt kNzpUpd = DB_STMT("Nzp_PKeyUpd", kNzpUpdSql.c_str());

DbStatus Nzp_PKeyReadk(NzpRec* rec) {
  // Only the action code is bound; the query's comparisons with today choose which validity row is
  // read.
  DbArg a[] = {DbArgInt(rec->NzpAkz)};
  std::unique_ptr<DbRows> rows;
  DbStatus st = QueryOne(kNzpRead, a, 1, &rows);
  if (st) return st;
  NzpRec row;
  st = Db_FetchRow(kNzpAll, rows.get(), &row, "Nzp_PKeyReadk");
  if (st == kDbOk) st = TooMany(rows.get());  // two rows valid today: none is taken
  if (st == kDbOk) *rec = row;
  return st;
}

// NzpAus holds 8 characters: a 9-character recorder text was cut when it was put into the record.
DbStatus Nzp_PKeyUpd(NzpRec* rec) {
  NzpRec v;
  Db_CopyRow(kNzpAll, &v, rec);
  DbValues vals;
  // These are bound in the order $1 to $4 of kNzpUpdSql. Db_BindKey then appends the key columns,
  // which is why the key condition is built from $5.
  DbArg set[] = {DbArgInt(v.NzpAan), DbArgInt(v.NzpVfh), DbArgInt(v.NzpNfh), DbArgText(v.NzpAus)};
  for (const DbArg& a : set) Db_BindValue(&vals, a);
  // An empty validity date is NULL and matches no row.
  DbStatus st = Db_BindKey(kNzp, &v, &vals);
  if (st) return st;
  return Db_Write(kNzpUpd, vals.a, vals.n);
}

// ---------------------------------------------------------------------------------------------------
// Apk: order headers

static const std::string kApkReadSql =
    "select " + Db_ColumnList(kApkAll) + " from Kvs501Apk where " + Db_KeyWhere(kApk, 1);
static DbStmt kApkRead = DB_STMT("Apk_PKeyReadk", kApkReadSql.c_str());

// Order headers are read once per order (DbCache.h): the row, or kDbNoData.
struct ApkRead {
  DbStatus st;
  ApkRec rec;
};
// Holds one result per order key for as long as the process runs, with no expiry in this file.
static DbCache<ApkRead> g_apk;

DbStatus Apk_PKeyReadk(ApkRec* rec) {
  ApkRec row;
  // Only the key is taken from the caller, so every other field starts cleared, whatever rec held.
  memset(&row, 0, sizeof row);
  Db_Copy(row.ApkApk, rec->ApkApk);
  // A cache hit returns the stored status and row without a query. A key cached as kDbNoData
  // returns that status again, together with its cleared row.
  if (const ApkRead* c = g_apk.Get(row.ApkApk)) {
    *rec = c->rec;
    return c->st;
  }
  DbValues vals;
  std::unique_ptr<DbRows> rows;
  DbStatus st = Db_BindKey(kApk, &row, &vals);
  if (st == kDbOk) st = QueryOne(kApkRead, vals.a, vals.n, &rows);
  if (st == kDbOk) {
    // Db_FetchRow overwrites row, so the key is saved first. It has 13 bytes, like ApkApk: 12
    // characters plus the terminator.
    char key[13];
    memcpy(key, row.ApkApk, sizeof key);
    st = Db_FetchRow(kApkAll, rows.get(), &row, "Apk_PKeyReadk");
    if (st == kDbOk) st = TooMany(rows.get());
    // A failed read keeps the caller's key and clears everything else.
    if (st) {
      memset(&row, 0, sizeof row);
      memcpy(row.ApkApk, key, sizeof key);
    }
  }
  // Only a found row or a confirmed missing row is cached. Any other status, such as two matching
  // rows, is not cached, so the next call for that key queries the database again.
  if (st == kDbOk || st == kDbNoData) g_apk.Put(row.ApkApk, ApkRead{st, row});
  *rec = row;
  return st;
}
