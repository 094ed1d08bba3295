#include "db/DbMel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "db/DbRow.h"
#include "db/DbTable.h"
#include "db/DbTables.h"
#include "runtime/Dat.h"

using namespace DbRow;

namespace {

// ---------------------------------------------------------------------------------------------------
// Column descriptions

const DbColumn kMapCols[] = {
    DB_INT(MapRec, MapBnr),      DB_TEXT(MapRec, MapObj, 3),  DB_TEXT(MapRec, MapPnr, 8),
    DB_TEXT(MapRec, MapApl, 10), DB_TEXT(MapRec, MapApk, 12), DB_TEXT(MapRec, MapApp, 5),
    DB_TEXT(MapRec, Map00E, 1),  DB_TEXT(MapRec, Map00R, 1),  DB_TEXT(MapRec, Map00A, 1),
    DB_TEXT(MapRec, Map00U, 1),  DB_TEXT(MapRec, Map00S, 1),  DB_TEXT(MapRec, Map006, 1),
    DB_TEXT(MapRec, Map007, 1),  DB_TEXT(MapRec, Map008, 1),  DB_TEXT(MapRec, Map009, 1),
    DB_TEXT(MapRec, Map010, 1),  DB_TEXT(MapRec, Map011, 1),  DB_TEXT(MapRec, Map012, 1),
    DB_TEXT(MapRec, Map013, 1),  DB_TEXT(MapRec, Map014, 1),  DB_TEXT(MapRec, Map015, 1),
    DB_TEXT(MapRec, Map016, 1),  DB_DATE(MapRec, MapMdt),     DB_TIME(MapRec, MapMzt),
    DB_TEXT(MapRec, MapErf, 8),  DB_TEXT(MapRec, MapSts, 1),  DB_TEXT(MapRec, MapUbg, 5),
    DB_TEXT(MapRec, MapTnr, 20),
};
const DbTableDesc kMap = DB_TABLE("Kvs565Map", MapRec, kMapCols, "i:MapObj,MapPnr");

const DbColumn kNzaCols[] = {
    DB_KEY(DB_SMALL(NzaRec, NzaSa)),
    DB_KEY(DB_TEXT(NzaRec, NzaApl, 10)),
    DB_KEY(DB_TEXT(NzaRec, NzaApk, 12)),
    DB_KEY(DB_TEXT(NzaRec, NzaApp, 5)),
    DB_KEY(DB_TEXT(NzaRec, NzaPnr, 10)),
    DB_KEY_RANGE(DB_DATETIME(NzaRec, NzaDtm)),  // the start to the second, as its two parts' texts
    DB_INT(NzaRec, NzaBeg),      DB_INT(NzaRec, NzaBbn),      DB_INT(NzaRec, NzaBln),
    DB_TEXT(NzaRec, NzaBmk, 3),  DB_DATETIME(NzaRec, NzaEdt), DB_INT(NzaRec, NzaEnd),
    DB_INT(NzaRec, NzaEbn),      DB_INT(NzaRec, NzaEln),      DB_TEXT(NzaRec, NzaEmk, 3),
    DB_TEXT(NzaRec, NzaUbg, 5),  DB_INT(NzaRec, NzaRau),      DB_INT(NzaRec, NzaVar),
    DB_INT(NzaRec, Nza00A),      DB_INT(NzaRec, Nza00U),      DB_INT(NzaRec, Nza00S),
    DB_TEXT(NzaRec, NzaEmo, 10), DB_INT(NzaRec, NzaWtg),      DB_INT(NzaRec, NzaJtg),
    DB_TEXT(NzaRec, NzaTtp, 3),  DB_TEXT(NzaRec, NzaJwo, 4),  DB_INT(NzaRec, NzaWoc),
    DB_INT(NzaRec, NzaPzm),      DB_INT(NzaRec, NzaMaz),
    // The durations, in minutes.seconds.
    DB_MINSEC(DB_REAL(NzaRec, NzaNzr)), DB_MINSEC(DB_REAL(NzaRec, NzaBzr)), DB_MINSEC(DB_REAL(NzaRec, NzaUzr)),
    DB_MINSEC(DB_REAL(NzaRec, NzaPzr)), DB_MINSEC(DB_REAL(NzaRec, NzaRbz)), DB_MINSEC(DB_REAL(NzaRec, NzaNza)),
    DB_MINSEC(DB_REAL(NzaRec, NzaBzA)), DB_MINSEC(DB_REAL(NzaRec, NzaUza)), DB_MINSEC(DB_REAL(NzaRec, NzaPza)),
    DB_MINSEC(DB_REAL(NzaRec, NzaAbz)), DB_MINSEC(DB_REAL(NzaRec, NzaNzu)), DB_MINSEC(DB_REAL(NzaRec, NzaBzu)),
    DB_MINSEC(DB_REAL(NzaRec, NzaPzu)), DB_MINSEC(DB_REAL(NzaRec, NzaUbz)), DB_MINSEC(DB_REAL(NzaRec, NzaSol)),
    DB_MINSEC(DB_REAL(NzaRec, NzaIst)), DB_MINSEC(DB_REAL(NzaRec, NzaPau)),
    DB_REAL(NzaRec, NzaRf1),     DB_REAL(NzaRec, NzaRf2),     DB_REAL(NzaRec, NzaRf3),
    DB_INT(NzaRec, NzaFnr),      DB_CLOCK(NzaDat),
    DB_TEXT(NzaRec, NzaErf, 8),  DB_REAL(NzaRec, NzaGum),     DB_REAL(NzaRec, NzaAum),
    DB_TEXT(NzaRec, NzaTnr, 20),
};
const DbTableDesc kNza = DB_TABLE("Kvs590Nza", NzaRec, kNzaCols, "!u:NzaSa,NzaApl,NzaApk,NzaApp,NzaPnr,@NzaDtm",
                                  "i:NzaSa,NzaPnr,@NzaDtm", "i:NzaSa,NzaPnr,@NzaEdt",
                                  "i:NzaSa,NzaApl,NzaApk,NzaApp,NzaPnr,@NzaEdt");

const DbColumn kMrkCols[] = {
    DB_KEY(DB_TEXT(MrkRec, MrkKng, 3)), DB_KEY(DB_TEXT(MrkRec, MrkApl, 10)), DB_KEY(DB_TEXT(MrkRec, MrkApk, 12)),
    DB_KEY(DB_TEXT(MrkRec, MrkApp, 5)), DB_KEY(DB_TEXT(MrkRec, MrkPnr, 8)),  DB_STAMP(MrkRec, MrkMdt),
    DB_CLOCK(MrkDat),                   DB_TEXT(MrkRec, MrkObj, 3),          DB_KEY(DB_INT(MrkRec, MrkBnr)),
    DB_TEXT(MrkRec, MrkEsb, 8),
};
const DbTableDesc kMrk = DB_TABLE("Kvs563Mrk", MrkRec, kMrkCols, "u:MrkKng,MrkApl,MrkApk,MrkApp,MrkPnr,MrkBnr,@MrkMdt",
                                  "i:MrkKng,MrkApl,MrkApk,MrkApp,@MrkMdt");

const DbCols kMapAll = Db_Cols(kMap);
const DbCols kNzaAll = Db_Cols(kNza);
const DbCols kNzaKey = Db_KeyCols(kNza);
const DbCols kMrkAll = Db_Cols(kMrk);
const DbCols kMrkStored = Db_Cols(kMrk, "MrkEsb");  // the program never writes MrkEsb
const DbCols kMrkKey = Db_KeyCols(kMrk);

// ---------------------------------------------------------------------------------------------------
// Host values kept between calls, for what the operations' contracts make them leave:
// - the workplace, order and operation, one value each for Map, Nza and Mrk: whichever of the three last
//   bound or fetched them;
// - Map's number, object and person: a failed Map read hands them (and the three above) to its record;
// - Nza's key: a failed Nza read hands it to its record.
struct Host {
  char Apl[11];
  char Apk[13];
  char App[6];
  int32_t MapBnr;
  char MapObj[4];
  char MapPnr[9];
  int16_t NzaSa;
  char NzaPnr[11];
  char NzaDtmDate[9];
  char NzaDtmTime[7];
};
Host h;

void Share(const char* apl, const char* apk, const char* app) {
  Db_Copy(h.Apl, apl);
  Db_Copy(h.Apk, apk);
  Db_Copy(h.App, app);
}

// The cursors, each once.
std::unique_ptr<DbRows> g_map, g_nzaTag, g_nzaSa1, g_nzaSa2, g_mrk;

}  // namespace

const DbTableDesc& Db_TableMap() { return kMap; }
const DbTableDesc& Db_TableNza() { return kNza; }
const DbTableDesc& Db_TableMrk() { return kMrk; }

// ---------------------------------------------------------------------------------------------------
// Map: message state

static const std::string kMapObjPnrSql =
    "select " + Db_ColumnList(kMapAll) + " from Kvs565Map where MapObj=$1 and MapPnr=$2 "
    // Date and time come from two columns and sort as their texts.
    "order by MapObj,MapPnr,{ymd:MapMdt} nulls last,{hms:MapMzt} nulls last";
static DbStmt kMapObjPnr = DB_STMT("Map_ObjPnr_Open", kMapObjPnrSql.c_str());

DbStatus Map_ObjPnr_Open(const char* pnr) {
  Db_Copy(h.MapObj, "MPA");
  Db_Copy(h.MapPnr, pnr);
  DbArg a[] = {DbArgText(h.MapObj), DbArgText(h.MapPnr)};
  return OpenCursor(g_map, kMapObjPnr, a, 2);
}

void Map_ObjPnr_Vorlesen(const char* pnr) {
  char obj[4] = "MPA", key[9];
  Db_Copy(key, pnr);
  DbArg a[] = {DbArgText(obj), DbArgText(key)};
  Db_Prefetch(kMapObjPnr, a, 2);
}

DbStatus Map_ObjPnr_Read(MapRec* rec) {
  DbStatus st = FetchCursor(g_map);
  MapRec row;
  if (st == kDbOk) st = Db_FetchRow(kMapAll, g_map.get(), &row, "Map_ObjPnr_Read");
  if (st == kDbOk) {
    *rec = row;
    h.MapBnr = rec->MapBnr;
    Db_Copy(h.MapObj, rec->MapObj);
    Db_Copy(h.MapPnr, rec->MapPnr);
    Share(rec->MapApl, rec->MapApk, rec->MapApp);
    return kDbOk;
  }
  rec->MapBnr = h.MapBnr;
  Db_Copy(rec->MapObj, h.MapObj);
  Db_Copy(rec->MapPnr, h.MapPnr);
  Db_Copy(rec->MapApl, h.Apl);
  Db_Copy(rec->MapApk, h.Apk);
  Db_Copy(rec->MapApp, h.App);
  return st;
}

DbStatus Map_ObjPnr_Close() { return CloseCursor(g_map); }

// ---------------------------------------------------------------------------------------------------
// Nza: usage-time results

static const std::string kNzaList = Db_ColumnList(kNzaAll);
static const std::string kNzaInsSql = Db_InsertText(kNzaAll);
// The update sets the columns outside the key, which match the row as stored: SQLite rewrites the
// entries of every index over a column that is set, even to the value it has, and with years of history
// those are cold pages of deep trees.
static const DbCols kNzaNonKey = Db_NonKeyCols(kNza);
static const std::string kNzaUpdSql = "update Kvs590Nza set " + Db_UpdateSetList(kNzaNonKey) + " where " +
                                      Db_KeyWhere(kNza, kNzaNonKey.count + 1);
static const std::string kNzaReadSql = "select " + kNzaList + " from Kvs590Nza where " + Db_KeyWhere(kNza, 1);
static const std::string kNzaDelSql = "delete from Kvs590Nza where " + Db_KeyWhere(kNza, 1);
static const std::string kNzaPnrTagSql = "select " + kNzaList +
                                         " from Kvs590Nza where NzaSa=$1 and NzaPnr=$2 and {d:NzaDtm}>=$3 and "
                                         "{d:NzaDtm}<=$4 order by NzaSa,NzaPnr,NzaApl nulls last,NzaApk nulls "
                                         "last,NzaApp nulls last,{d:NzaDtm} nulls last";
// Start or end inside the window, both ends included; a row spanning the window is not selected.
static const std::string kNzaSa1Sql = "select " + kNzaList +
                                      " from Kvs590Nza where NzaSa=1 and NzaPnr=$1 and (({d:NzaDtm}>=$2 and "
                                      "{d:NzaDtm}<=$3) or ({d:NzaEdt}>=$2 and {d:NzaEdt}<=$3)) order by "
                                      "{d:NzaDtm} nulls last";
static const std::string kNzaSa2Sql = "select " + kNzaList +
                                      " from Kvs590Nza where NzaSa=2 and NzaApl=$1 and NzaApk=$2 and NzaApp=$3 "
                                      "and NzaPnr=$4 and (({d:NzaDtm}>=$5 and {d:NzaDtm}<=$6) or ({d:NzaEdt}>=$5 "
                                      "and {d:NzaEdt}<=$6)) order by {d:NzaDtm} nulls last";

static DbStmt kNzaIns = DB_STMT("Nza_PKeyIns", kNzaInsSql.c_str());
static DbStmt kNzaUpd = DB_STMT("Nza_PKeyUpd", kNzaUpdSql.c_str());
static DbStmt kNzaRead = DB_STMT("Nza_PKeyReadk", kNzaReadSql.c_str());
static DbStmt kNzaDel = DB_STMT("Nza_PKeyDel", kNzaDelSql.c_str());
static DbStmt kNzaPnrTag = DB_STMT("Nza_PnrTag_Open", kNzaPnrTagSql.c_str());
static DbStmt kNzaSa1 = DB_STMT("Nza_SA1_Pnr_Open", kNzaSa1Sql.c_str());
static DbStmt kNzaSa2 = DB_STMT("Nza_SA2_Key_Open", kNzaSa2Sql.c_str());

// Copies the seven key fields of rec into the host values.
static void NzaKeyIn(const NzaRec* rec) {
  h.NzaSa = rec->NzaSa;
  Share(rec->NzaApl, rec->NzaApk, rec->NzaApp);
  Db_Copy(h.NzaPnr, rec->NzaPnr);
  Db_Copy(h.NzaDtmDate, rec->NzaDtmDate);
  Db_Copy(h.NzaDtmTime, rec->NzaDtmTime);
}

// The key of rec into key, cut to its widths as the host values hold it, and its values into v: date part
// and time part of the start equal exactly when both have their full width and the stored stamp equals
// their concatenation.
static DbStatus NzaKeyValues(const NzaRec* rec, NzaRec* key, DbValues* v) {
  Db_CopyRow(kNzaKey, key, rec);
  return Db_BindKey(kNza, key, v);
}

// The Nza row copy, after a fetch into row (on 0): on 0 the whole row; otherwise the key from the host
// values, every number 0, the other texts as they were.
static DbStatus NzaCopy(DbStatus st, const NzaRec& row, NzaRec* rec) {
  if (st == kDbOk) {
    h.NzaSa = row.NzaSa;
    Share(row.NzaApl, row.NzaApk, row.NzaApp);
    Db_Copy(h.NzaPnr, row.NzaPnr);
    Db_Copy(h.NzaDtmDate, row.NzaDtmDate);
    Db_Copy(h.NzaDtmTime, row.NzaDtmTime);
    *rec = row;
    return kDbOk;
  }
  Db_ZeroNumbers(kNzaAll, rec);
  rec->NzaSa = h.NzaSa;
  Db_Copy(rec->NzaApl, h.Apl);
  Db_Copy(rec->NzaApk, h.Apk);
  Db_Copy(rec->NzaApp, h.App);
  Db_Copy(rec->NzaPnr, h.NzaPnr);
  Db_Copy(rec->NzaDtmDate, h.NzaDtmDate);
  Db_Copy(rec->NzaDtmTime, h.NzaDtmTime);
  return st;
}

DbStatus Nza_PKeyIns(NzaRec* rec) {
  NzaKeyIn(rec);
  NzaRec v;
  Db_CopyRow(kNzaAll, &v, rec);
  // The start stamp pads its parts with blanks; the end stamp is the plain concatenation.
  DbValues vals;
  DbStatus st = Db_BindRow(kNzaAll, &v, &vals, "NzaEdt");
  if (st) return st;
  return Db_Write(kNzaIns, vals.a, vals.n);
}

DbStatus Nza_PKeyReadk(NzaRec* rec) {
  NzaKeyIn(rec);
  NzaRec key, row;
  DbValues vals;
  std::unique_ptr<DbRows> rows;
  DbStatus st = NzaKeyValues(rec, &key, &vals);
  if (st == kDbOk) st = QueryOne(kNzaRead, vals.a, vals.n, &rows);
  if (st == kDbOk) st = Db_FetchRow(kNzaAll, rows.get(), &row, "Nza_PKeyReadk");
  if (st == kDbOk) st = TooMany(rows.get());
  return NzaCopy(st, row, rec);
}

DbStatus Nza_PKeyUpd(NzaRec* rec) {
  NzaKeyIn(rec);
  NzaRec v;
  Db_CopyRow(kNzaAll, &v, rec);
  DbValues vals;
  DbStatus st = Db_BindRow(kNzaNonKey, &v, &vals);
  if (st == kDbOk) st = Db_BindKey(kNza, &v, &vals);  // a start that is no moment matches no row (kDbNoData)
  if (st) return st;
  return Db_Write(kNzaUpd, vals.a, vals.n);
}

DbStatus Nza_PKeyDel(NzaRec* rec) {
  NzaKeyIn(rec);
  NzaRec key;
  DbValues vals;
  DbStatus st = NzaKeyValues(rec, &key, &vals);
  if (st) return st;
  return Db_Write(kNzaDel, vals.a, vals.n);
}

// A date and time pair as stored from its parts and read back; false when a part lacks its full width,
// where the stamp the write binds depends on how the parts are joined.
static bool StoredMoment(char* date, char* time) {
  char stamp[15], iso[20];
  if (strlen(date) != kLenDate || strlen(time) != kLenTime) return false;
  snprintf(stamp, sizeof stamp, "%s%s", date, time);
  if (Db_StampToIso(stamp, iso) != kDbOk) return false;
  Db_IsoToDate(iso, date);
  Db_IsoToTime(iso, time);
  return true;
}

// The insert joins the end's parts plainly and the update pads them: alike once both have their width.
bool Nza_Stored(const NzaRec* rec, NzaRec* out) {
  NzaRec v;
  memset(&v, 0, sizeof v);
  Db_CopyRow(kNzaAll, &v, rec);
  if (!StoredMoment(v.NzaDtmDate, v.NzaDtmTime) || !StoredMoment(v.NzaEdtDate, v.NzaEdtTime)) return false;
  // SQLite keeps a NaN as NULL and may keep -0 as 0: such a value is read back as it is stored.
  const double* d[] = {&v.NzaNzr, &v.NzaBzr, &v.NzaUzr, &v.NzaPzr, &v.NzaRbz, &v.NzaNza, &v.NzaBzA,
                       &v.NzaUza, &v.NzaPza, &v.NzaAbz, &v.NzaNzu, &v.NzaBzu, &v.NzaPzu, &v.NzaUbz,
                       &v.NzaSol, &v.NzaIst, &v.NzaPau, &v.NzaRf1, &v.NzaRf2, &v.NzaRf3, &v.NzaGum,
                       &v.NzaAum};
  for (const double* x : d)
    if (!std::isfinite(*x) || (*x == 0 && std::signbit(*x))) return false;
  *out = v;
  return true;
}

void Nza_Kept(const NzaRec& row, NzaRec* rec) {
  NzaKeyIn(rec);
  NzaCopy(kDbOk, row, rec);
}

DbStatus Nza_PnrTag_Open(const NzaRec* rec) {
  h.NzaSa = rec->NzaSa;
  Db_Copy(h.NzaPnr, rec->NzaPnr);
  Db_Copy(h.NzaDtmDate, rec->NzaDtmDate);
  char lo[20], hi[20];
  DbArg a[4] = {DbArgInt(h.NzaSa), DbArgText(h.NzaPnr)};
  DayRange(h.NzaDtmDate, lo, hi, a + 2);
  return OpenCursor(g_nzaTag, kNzaPnrTag, a, 4);
}

void Nza_PnrTag_Vorlesen(int16_t sa, const char* pnr, const char* day) {
  char person[11], date[9], lo[20], hi[20];
  Db_Copy(person, pnr);
  Db_Copy(date, day);
  DbArg a[4] = {DbArgInt(sa), DbArgText(person)};
  DayRange(date, lo, hi, a + 2);
  Db_Prefetch(kNzaPnrTag, a, 4);
}

// A cursor read of a result row: the fetch, then the row copy.
static DbStatus NzaCursorRead(const std::unique_ptr<DbRows>& cur, NzaRec* rec, const char* op) {
  NzaRec row;
  DbStatus st = FetchCursor(cur);
  if (st == kDbOk) st = Db_FetchRow(kNzaAll, cur.get(), &row, op);
  return NzaCopy(st, row, rec);
}

DbStatus Nza_PnrTag_Read(NzaRec* rec) { return NzaCursorRead(g_nzaTag, rec, "Nza_PnrTag_Read"); }

DbStatus Nza_PnrTag_Close() { return CloseCursor(g_nzaTag); }

// The window "%8s%6s" of each date and time as a range of stored moments, both ends included.
static void NzaWindow(const char* fromDate, const char* fromTime, const char* toDate, const char* toTime,
                      char* lo, char* hi, DbArg* args) {
  char from[15], to[15];
  snprintf(from, sizeof from, "%8s%6s", fromDate, fromTime);
  snprintf(to, sizeof to, "%8s%6s", toDate, toTime);
  args[0] = Lo(from, kLenStamp, lo);
  args[1] = Hi(to, kLenStamp, hi);
}

DbStatus Nza_SA1_Pnr_Open(const char* pnr, const char* fromDate, const char* fromTime, const char* toDate,
                          const char* toTime) {
  Db_Copy(h.NzaPnr, pnr);
  char lo[20], hi[20];
  DbArg a[3] = {DbArgText(h.NzaPnr)};
  NzaWindow(fromDate, fromTime, toDate, toTime, lo, hi, a + 1);
  return OpenCursor(g_nzaSa1, kNzaSa1, a, 3);
}

DbStatus Nza_SA1_Pnr_Read(NzaRec* rec) { return NzaCursorRead(g_nzaSa1, rec, "Nza_SA1_Pnr_Read"); }

DbStatus Nza_SA1_Pnr_Close() { return CloseCursor(g_nzaSa1); }

DbStatus Nza_SA2_Key_Open(const NzaRec* rec) {
  Share(rec->NzaApl, rec->NzaApk, rec->NzaApp);
  Db_Copy(h.NzaPnr, rec->NzaPnr);
  char lo[20], hi[20];
  DbArg a[6] = {DbArgText(h.Apl), DbArgText(h.Apk), DbArgText(h.App), DbArgText(h.NzaPnr)};
  NzaWindow(rec->NzaDtmDate, rec->NzaDtmTime, rec->NzaEdtDate, rec->NzaEdtTime, lo, hi, a + 4);
  return OpenCursor(g_nzaSa2, kNzaSa2, a, 6);
}

DbStatus Nza_SA2_Key_Read(NzaRec* rec) { return NzaCursorRead(g_nzaSa2, rec, "Nza_SA2_Key_Read"); }

DbStatus Nza_SA2_Key_Close() { return CloseCursor(g_nzaSa2); }

// ---------------------------------------------------------------------------------------------------
// Mrk: markers

static const std::string kMrkReadSql =
    "select " + Db_ColumnList(kMrkStored) + " from Kvs563Mrk where " + Db_KeyWhere(kMrk, 1);
static const std::string kMrkDelSql = "delete from Kvs563Mrk where " + Db_KeyWhere(kMrk, 1);
static const std::string kMrkKngSql = "select " + Db_ColumnList(kMrkAll) +
                                      " from Kvs563Mrk where MrkKng=$1 order by MrkApl nulls last,MrkApk "
                                      "nulls last,MrkApp nulls last,{d:MrkMdt} nulls last";
static const std::string kMrkInsSql = Db_InsertText(kMrkStored);
static DbStmt kMrkRead = DB_STMT("Mrk_PKeyRead", kMrkReadSql.c_str());
static DbStmt kMrkKng = DB_STMT("Mrk_Kng_Open", kMrkKngSql.c_str());
static DbStmt kMrkIns = DB_STMT("Mrk_PKeyIns", kMrkInsSql.c_str());
static DbStmt kMrkDel = DB_STMT("Mrk_PKeyDel", kMrkDelSql.c_str());

// The marker's key into key, cut to its widths (the workplace, order and operation also into the shared
// host values), and its values into v.
static DbStatus MrkKeyIn(const MrkRec* rec, MrkRec* key, DbValues* v) {
  Share(rec->MrkApl, rec->MrkApk, rec->MrkApp);
  Db_CopyRow(kMrkKey, key, rec);
  return Db_BindKey(kMrk, key, v);
}

DbStatus Mrk_PKeyRead(MrkRec* rec) {
  MrkRec key;
  DbValues vals;
  std::unique_ptr<DbRows> rows;
  DbStatus st = MrkKeyIn(rec, &key, &vals);
  if (st == kDbOk) st = QueryOne(kMrkRead, vals.a, vals.n, &rows);
  if (st) return st;
  MrkRec row = *rec;
  st = Db_FetchRow(kMrkStored, rows.get(), &row, "Mrk_PKeyRead");
  if (st) return st;
  Share(row.MrkApl, row.MrkApk, row.MrkApp);
  st = TooMany(rows.get());
  if (st) return st;
  *rec = row;
  return kDbOk;
}

DbStatus Mrk_Kng_Open(const char* kng) {
  char key[4];
  Db_Copy(key, kng);
  DbArg a[] = {DbArgText(key)};
  return OpenCursor(g_mrk, kMrkKng, a, 1);
}

DbStatus Mrk_Kng_Read(MrkRec* rec) {
  DbStatus st = FetchCursor(g_mrk);
  if (st) return st;
  MrkRec row;
  st = Db_FetchRow(kMrkAll, g_mrk.get(), &row, "Mrk_Kng_Read");
  if (st) return st;
  *rec = row;
  Share(rec->MrkApl, rec->MrkApk, rec->MrkApp);
  return kDbOk;
}

DbStatus Mrk_Kng_Close() { return CloseCursor(g_mrk); }

int32_t Mrk_Kng_Count() { return g_mrk ? (int32_t)g_mrk->Count() : 0; }

DbStatus Mrk_PKeyIns(MrkRec* rec) {
  Share(rec->MrkApl, rec->MrkApk, rec->MrkApp);
  MrkRec v;
  Db_CopyRow(kMrkStored, &v, rec);
  DbValues vals;
  DbStatus st = Db_BindRow(kMrkStored, &v, &vals);
  if (st) return st;
  return Db_Write(kMrkIns, vals.a, vals.n);
}

DbStatus Mrk_PKeyDel(MrkRec* rec) {
  MrkRec key;
  DbValues vals;
  DbStatus st = MrkKeyIn(rec, &key, &vals);
  if (st) return st;
  return Db_Write(kMrkDel, vals.a, vals.n);
}
