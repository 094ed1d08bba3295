#include "db/DbTag.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/DbCache.h"
#include "db/DbRow.h"
#include "runtime/Civil.h"
#include "db/DbTable.h"
#include "db/DbTables.h"
#include "runtime/Msg.h"

using namespace DbRow;

namespace {

const DbColumn kTagCols[] = {
    DB_KEY(DB_TEXT(TagRec, TagPnr, 8)), DB_KEY_RANGE(DB_DATE(TagRec, TagTag)),
    DB_DATE(TagRec, TagVon),    DB_TIME(TagRec, TagUhr),    DB_DATE(TagRec, TagBis),    DB_TIME(TagRec, TagEnd),
    DB_TEXT(TagRec, TagTgb, 5), DB_INT(TagRec, TagOne),
};
const DbTableDesc kTag = DB_TABLE("Kvs327Tag", TagRec, kTagCols, "u:TagPnr,@TagTag");

const DbColumn kBupCols[] = {
    DB_TEXT(BupRec, BupPnr, 8), DB_DATE(BupRec, BupVon), DB_TIME(BupRec, BupUhr), DB_INT(BupRec, BupFkt),
    DB_DATE(BupRec, BupBis),    DB_TIME(BupRec, BupEnd), DB_INT(BupRec, BupFfk),  DB_INT(BupRec, BupTvo),
    DB_INT(BupRec, BupTbi),     DB_INT(BupRec, BupAvo),  DB_INT(BupRec, BupAbi),  DB_INT(BupRec, BupWzv),
    DB_INT(BupRec, BupWzb),
};
const DbTableDesc kBup = DB_TABLE("Kvs328Bup", BupRec, kBupCols, "i:BupPnr,@BupVon");

// The assignments and the rules are read only through the time-model join: their values live in its row.
const DbColumn kZtgCols[] = {
    DB_KEY(DB_TEXT(ZtgRec, ZtgPnr, 8)), DB_KEY_RANGE(DB_DATE(ZtgRec, ZtgVon)),
    DB_TEXT(ZtgRec, ZtgAzt, 7), DB_TEXT(ZtgRec, ZtgAgr, 5), DB_TEXT(ZtgRec, ZtgTtp, 3),
};
const DbTableDesc kZtg = DB_TABLE("Kvs329Ztg", ZtgRec, kZtgCols, "u:ZtgPnr,@ZtgVon");

const DbColumn kAzvCols[] = {
    DB_KEY(DB_NONE(AzvNum, kTypeText, 7)), DB_KEY(DB_NONE(AzvGvo, kTypeDate, 0)),
    DB_TEXT(ZtgRec, AzvPsm, 5),    DB_INT(ZtgRec, AzvMav),        DB_INT(ZtgRec, AzvMab),        DB_INT(ZtgRec, AzvNov),
    DB_INT(ZtgRec, AzvNob),        DB_INT(ZtgRec, AzvGlv),        DB_INT(ZtgRec, AzvGlb),
    DB_INT(ZtgRec, AzvKev),        DB_INT(ZtgRec, AzvKeb),        DB_INT(ZtgRec, AzvSol),
};
const DbTableDesc kAzv = DB_TABLE("Kvs140Azv", ZtgRec, kAzvCols, "u:AzvNum,@AzvGvo");

const DbColumn kGazCols[] = {
    DB_KEY(DB_TEXT(GazRec, GazPnr, 8)), DB_KEY_RANGE(DB_DATE(GazRec, GazDtm)),
    DB_INT(GazRec, GazMav),     DB_INT(GazRec, GazMab),  DB_INT(GazRec, GazNov), DB_INT(GazRec, GazNob),
    DB_INT(GazRec, GazKev),     DB_INT(GazRec, GazGlv),  DB_INT(GazRec, GazGlb), DB_INT(GazRec, GazKeb),
    DB_INT(GazRec, GazSol),
};
const DbTableDesc kGaz = DB_TABLE("Kvs322Gaz", GazRec, kGazCols, "u:GazPnr,@GazDtm");

const DbColumn kPseCols[] = {
    DB_KEY(DB_TEXT(PseRec, PseNum, 5)), DB_KEY(DB_INT(PseRec, PseLfd)),
    DB_INT(PseRec, PseVon),     DB_INT(PseRec, PseBis), DB_INT(PseRec, PseMin), DB_INT(PseRec, PseMax),
    DB_INT(PseRec, PseInt),     DB_INT(PseRec, PsePse),
};
const DbTableDesc kPse = DB_TABLE("Kvs143Pse", PseRec, kPseCols, "u:PseNum,PseLfd");

const DbColumn kGpsCols[] = {
    DB_KEY(DB_TEXT(GpsRec, GpsPnr, 8)), DB_KEY_RANGE(DB_DATE(GpsRec, GpsDtm)), DB_KEY(DB_INT(GpsRec, GpsLfd)),
    DB_INT(GpsRec, GpsVon),
    DB_INT(GpsRec, GpsBis),     DB_INT(GpsRec, GpsMin),  DB_INT(GpsRec, GpsMax), DB_INT(GpsRec, GpsInt),
    DB_INT(GpsRec, GpsPse),
};
const DbTableDesc kGps = DB_TABLE("Kvs323Gps", GpsRec, kGpsCols, "u:GpsPnr,@GpsDtm,GpsLfd");

const DbCols kTagRead = Db_Cols(kTag, "TagTag");  // the day is the key, and stays as the caller gave it
const DbCols kBupAll = Db_Cols(kBup);
const DbCols kZtgAll = Db_Cols(kZtg);
const DbCols kAzvAll = Db_Cols(kAzv);
const DbCols kGazAll = Db_Cols(kGaz);
const DbCols kPseAll = Db_Cols(kPse);
const DbCols kGpsAll = Db_Cols(kGps);
const DbCols kTagKey = Db_KeyCols(kTag);
const DbCols kGazKey = Db_KeyCols(kGaz);
const DbCols kGpsKey = Db_KeyCols(kGps);

std::unique_ptr<DbRows> g_bup, g_pse;  // the cursors, each once

// The time-model cursor: the three reads it joins, and its rows as their row numbers.
struct TimeModel {
  bool open = false;
  std::unique_ptr<DbRows> ztg, azv, bak;
  std::vector<std::array<long, 3>> rows;  // assignment, rule version, calendar row
  size_t next = 0;
};
TimeModel g_ztg;

// The person number and a day, cut to their widths.
struct PnrDay {
  char pnr[9], day[9];
  PnrDay(const char* p, const char* d) {
    Db_Copy(pnr, p);
    Db_Copy(day, d);
  }
};

}  // namespace

const DbTableDesc& Db_TableTag() { return kTag; }
const DbTableDesc& Db_TableBup() { return kBup; }
const DbTableDesc& Db_TableZtg() { return kZtg; }
const DbTableDesc& Db_TableAzv() { return kAzv; }
const DbTableDesc& Db_TableGaz() { return kGaz; }
const DbTableDesc& Db_TablePse() { return kPse; }
const DbTableDesc& Db_TableGps() { return kGps; }

// A single-row read into a copy of rec, handed over only when it found exactly one row.
template <typename R>
static DbStatus ReadOne(DbStmt& stmt, const DbArg* a, int n, const DbCols& cols, R* rec) {
  std::unique_ptr<DbRows> rows;
  DbStatus st = QueryOne(stmt, a, n, &rows);
  if (st) return st;
  R row = *rec;
  st = Db_FetchRow(cols, rows.get(), &row, stmt.name);
  if (st == kDbOk) st = TooMany(rows.get());
  if (st == kDbOk) *rec = row;
  return st;
}

// ---------------------------------------------------------------------------------------------------
// Tag and Bup: attendance

static const std::string kTagReadSql =
    "select " + Db_ColumnList(kTagRead) + " from Kvs327Tag where " + Db_KeyWhere(kTag, 1);
static DbStmt kTagPKey = DB_STMT("Tag_PKeyReadk", kTagReadSql.c_str());
extern DbStmt kZtgPnrTag, kZtgAzv, kZtgBak;

// The pair's stamps are the texts of date and time joined, NULL only when both are NULL (a NULL joined
// to a text is the text). The range on the person and BupVon comes first and narrows the rows: a
// joined begin >= $3 needs a begin date whose text is >= the first 8 characters of $3 (or none).
static const std::string kBupAbrTagSql =
    "select " + Db_ColumnList(kBupAll) +
    " from Kvs328Bup where BupPnr=$1 and ({d:BupVon}>=$2 or {d:BupVon} is null) and "
    "nullif(coalesce({ymd:BupVon},'')||coalesce({hms:BupUhr},''),'')>=$3 and "
    "nullif(coalesce({ymd:BupBis},'')||coalesce({hms:BupEnd},''),'')<=$4 "
    "order by BupPnr,{d:BupVon} nulls last,{d:BupUhr} nulls last";
static DbStmt kBupAbrTag = DB_STMT("Bup_AbrTag_Open", kBupAbrTagSql.c_str());

DbStatus Tag_PKeyReadk(TagRec* rec) {
  TagRec key;
  DbValues vals;
  Db_CopyRow(kTagKey, &key, rec);
  DbStatus st = Db_BindKey(kTag, &key, &vals);
  if (st) return st;
  return ReadOne(kTagPKey, vals.a, vals.n, kTagRead, rec);
}

void Tag_Vorlesen(const char* pnr, const char* day) {
  TagRec key;
  Db_Copy(key.TagPnr, pnr);
  Db_Copy(key.TagTag, day);
  DbValues vals;
  if (Db_BindKey(kTag, &key, &vals) != kDbOk) return;
  Db_Prefetch(kTagPKey, vals.a, vals.n);
  // The time model's three reads bind the person and the day's range as the attendance's key does.
  Db_Prefetch(kZtgPnrTag, vals.a, vals.n);
  Db_Prefetch(kZtgAzv, vals.a, vals.n);
  Db_Prefetch(kZtgBak, vals.a + 1, vals.n - 1);
}

DbStatus Bup_AbrTag_Open(const TagRec* tag) {
  char pnr[9], beg[15], end[15], first[9], lo[20];
  Db_Copy(pnr, tag->TagPnr);
  snprintf(beg, sizeof beg, "%s%s", tag->TagVon, tag->TagUhr);
  snprintf(end, sizeof end, "%s%s", tag->TagBis, tag->TagEnd);
  Db_Copy(first, beg);
  DbArg a[] = {DbArgText(pnr), Lo(first, kLenDate, lo),
               // An empty stamp compares with nothing.
               *beg ? DbArgText(beg) : DbArgNull(), *end ? DbArgText(end) : DbArgNull()};
  return OpenCursor(g_bup, kBupAbrTag, a, 4);
}

// A cursor's next row into a copy of rec, handed over when it could be read.
template <typename R>
static DbStatus ReadNext(const std::unique_ptr<DbRows>& cur, const DbCols& cols, const char* op, R* rec) {
  DbStatus st = FetchCursor(cur);
  if (st) return st;
  R row = *rec;
  st = Db_FetchRow(cols, cur.get(), &row, op);
  if (st == kDbOk) *rec = row;
  return st;
}

DbStatus Bup_AbrTag_Read(BupRec* rec) { return ReadNext(g_bup, kBupAll, "Bup_AbrTag_Read", rec); }

DbStatus Bup_AbrTag_Close() { return CloseCursor(g_bup); }

// ---------------------------------------------------------------------------------------------------
// Ztg / Azv / Gaz: daily time model

// The time model is three single-table reads joined here: the person's assignments of the day, the
// versions valid by then of the rules they name, and the calendar rows of the day. A statement over one
// table leaves SQLite's planner no join to plan, and so no place for a Bloom filter whatever the library
// or its settings: with the statistics ANALYZE or PRAGMA optimize write, SQLite 3.40 planned the former
// three-table join with one that dropped the matching row, and the person-day had no time model.
static const std::string kZtgPnrTagSql = "select " + Db_ColumnList(kZtgAll) +
                                         ",ZtgAzt from Kvs329Ztg where ZtgPnr=$1 and {d:ZtgVon}>=$2 and "
                                         "{d:ZtgVon}<=$3 order by {d:ZtgVon}";
DbStmt kZtgPnrTag = DB_STMT("Ztg_PnrTag_Open", kZtgPnrTagSql.c_str());
static const std::string kZtgAzvSql = "select " + Db_ColumnList(kAzvAll) +
                                      ",AzvNum from Kvs140Azv where AzvNum in (select ZtgAzt from Kvs329Ztg where "
                                      "ZtgPnr=$1 and {d:ZtgVon}>=$2 and {d:ZtgVon}<=$3) and {d:AzvGvo}<=$3 "
                                      "order by {d:AzvGvo} desc";
DbStmt kZtgAzv = DB_STMT("Ztg_PnrTag_Azv", kZtgAzvSql.c_str());
DbStmt kZtgBak = DB_STMT("Ztg_PnrTag_Bak",
                         "select BakWch,BakWtg,BakJtg from KvSystem.Kvs133Bak where {d:BakDtm}>=$1 and "
                         "{d:BakDtm}<=$2 order by {d:BakDtm}");

static const std::string kGazReadSql =
    "select " + Db_ColumnList(kGazAll) + " from Kvs322Gaz where " + Db_KeyWhere(kGaz, 1);
static DbStmt kGazRead = DB_STMT("Gaz_PKeyRead", kGazReadSql.c_str());

DbStatus Ztg_PnrTag_Open(const char* pnr, const char* day) {
  PnrDay k(pnr, day);
  char lo[20], hi[20];
  DbArg a[3] = {DbArgText(k.pnr)};
  DayRange(k.day, lo, hi, a + 1);
  g_ztg = TimeModel();  // a failed open leaves it closed
  TimeModel m;
  DbStatus st = Db_Query(kZtgPnrTag, a, 3, &m.ztg);
  if (st == kDbOk) st = Db_Query(kZtgAzv, a, 3, &m.azv);
  if (st == kDbOk) st = Db_Query(kZtgBak, a + 1, 2, &m.bak);
  if (st) return st;
  // The join's rows, newest rule version first: each version with every assignment naming its rule (the
  // names compared as the database compares texts, byte by byte), each with every calendar row.
  const int azt = kZtgAll.count, num = kAzvAll.count;
  for (long v = 0; m.azv->Seek(v); v++) {
    if (m.azv->IsNull(num)) continue;
    const std::string rule = m.azv->Text(num);
    for (long z = 0; m.ztg->Seek(z); z++) {
      if (m.ztg->IsNull(azt) || rule != m.ztg->Text(azt)) continue;
      for (long b = 0; b < m.bak->Count(); b++) m.rows.push_back({z, v, b});
    }
  }
  m.open = true;
  g_ztg = std::move(m);
  return kDbOk;
}

DbStatus Ztg_PnrTag_Read(ZtgRec* rec) {
  if (!g_ztg.open) return kDbOther;
  if (g_ztg.next >= g_ztg.rows.size()) return kDbNoData;
  const std::array<long, 3>& at = g_ztg.rows[g_ztg.next++];
  g_ztg.ztg->Seek(at[0]);
  g_ztg.azv->Seek(at[1]);
  g_ztg.bak->Seek(at[2]);
  ZtgRec row;
  DbStatus st = Db_FetchRow(kZtgAll, g_ztg.ztg.get(), &row, "Ztg_PnrTag_Read");
  if (st == kDbOk) st = Db_FetchRow(kAzvAll, g_ztg.azv.get(), &row, "Ztg_PnrTag_Read");
  // The calendar's three numbers follow the rule's columns.
  int32_t* bak[] = {&row.BakWch, &row.BakWtg, &row.BakJtg};
  const char* names[] = {"BakWch", "BakWtg", "BakJtg"};
  for (int i = 0; i < 3 && st == kDbOk; i++) {
    int64_t v = 0;
    if (g_ztg.bak->ToInt(i, &v) == kDbOk && v >= INT32_MIN && v <= INT32_MAX) {
      *bak[i] = (int32_t)v;
    } else {
      Msg_Fehler("Ztg_PnrTag_Read", names[i], kDbBadNumber);
      st = kDbBadNumber;
    }
  }
  if (st == kDbOk) *rec = row;
  return st;
}

DbStatus Ztg_PnrTag_Close() {
  if (!g_ztg.open) return kDbOther;
  g_ztg = TimeModel();
  return kDbOk;
}

static DbStmt kAzvVersion = DB_STMT("Azv_Version",
                                    "select {ymd:AzvGvo} from Kvs140Azv where AzvNum=$1 and {d:AzvGvo}<=$2 "
                                    "order by {d:AzvGvo} desc");

DbStatus Azv_Version(const char* azt, const char* day, char* gvo) {
  char num[8], date[9], lo[20], hi[20];
  Db_Copy(num, azt);
  Db_Copy(date, day);
  DbArg range[2];
  DayRange(date, lo, hi, range);
  DbArg a[2] = {DbArgText(num), range[1]};
  std::unique_ptr<DbRows> r;
  DbStatus st = QueryOne(kAzvVersion, a, 2, &r);
  if (st == kDbOk) snprintf(gvo, 9, "%s", r->Text(0));
  return st;
}

// Personal frames are read for a person's next kGazWindowDays days at once and kept per day (DbCache.h):
// a pass over a month reads them with one statement per person instead of one per day. Days whose rows
// could not all be read cleanly are read one by one, as before, so that what is reported stays the same.
const int kGazWindowDays = 32;
static const std::string kGazWindowSql = "select " + Db_ColumnList(kGazAll) +
                                         ",{d:GazDtm} from Kvs322Gaz where GazPnr=$1 and {d:GazDtm}>=$2 and "
                                         "{d:GazDtm}<=$3";
static DbStmt kGazWindow = DB_STMT("Gaz_Window_Open", kGazWindowSql.c_str());

namespace {
struct Frame {
  DbStatus st = kDbNoData;  // kDbOk, kDbNoData, kDbTooManyRows; kDbOther: the day is read by itself
  GazRec rec = GazRec();
};
DbCache<Frame> g_gaz;

// ISO "yyyy-mm-dd" of the day `days` after the ISO day iso.
std::string IsoPlus(const std::string& iso, int days) {
  int64_t y, m, d;
  Civil_DateFromDays(Civil_DaysFromDate(atoi(iso.substr(0, 4).c_str()), atoi(iso.substr(5, 2).c_str()),
                                        atoi(iso.substr(8, 2).c_str())) + days, &y, &m, &d);
  char out[16];
  snprintf(out, sizeof out, "%04d-%02d-%02d", (int)y, (int)m, (int)d);
  return out;
}

// Reads the person's frames of the days first .. first + kGazWindowDays - 1 into the cache.
void GazWindow(const char* pnr, const std::string& first) {
  std::string last = IsoPlus(first, kGazWindowDays - 1);
  if (last.size() != 10 || last < first) return;  // the end of the calendar's years
  std::string lo = first + " 00:00:00", hi = last + " 23:59:59";
  DbArg a[] = {DbArgText(pnr), DbArgText(lo.c_str()), DbArgText(hi.c_str())};
  std::unique_ptr<DbRows> rows;
  if (Db_Query(kGazWindow, a, 3, &rows) != kDbOk) return;
  std::map<std::string, Frame> days;
  bool fits = true;
  while (fits && rows->Next()) {
    std::string day = std::string(rows->Text(kGazAll.count)).substr(0, 10);
    fits = Db_RowFits(kGazAll, rows.get());
    Frame& f = days[day];
    if (f.st == kDbOk) {
      f.st = kDbTooManyRows;
    } else if (fits) {
      f.st = kDbOk;
      Db_FetchRow(kGazAll, rows.get(), &f.rec, "Gaz_PKeyRead");
    }
  }
  for (int i = 0; i < kGazWindowDays; i++) {
    std::string day = IsoPlus(first, i);
    auto it = days.find(day);
    Frame f = it != days.end() ? it->second : Frame{kDbNoData, GazRec()};
    if (!fits) f.st = kDbOther;
    g_gaz.Put(std::string(pnr) + "|" + day, f);
  }
}
}  // namespace

DbStatus Gaz_PKeyRead(GazRec* rec) {
  GazRec k;
  DbValues vals;
  Db_CopyRow(kGazKey, &k, rec);
  DbStatus st = Db_BindKey(kGaz, &k, &vals);
  if (st) return st;
  const DbArg* a = vals.a;
  // Only a day that is a date of the calendar's years names the rows of its ISO day.
  std::string day = a[1].s ? std::string(a[1].s).substr(0, 10) : "";
  if (Db_CacheSeconds() > 0 && day.size() == 10 && day.compare(0, 4, "0000") != 0 && std::string(a[1].s) == day + " 00:00:00" &&
      a[2].s && std::string(a[2].s) == day + " 23:59:59") {
    std::string key = std::string(k.GazPnr) + "|" + day;
    const Frame* f = g_gaz.Get(key);
    if (!f) {
      GazWindow(k.GazPnr, day);
      f = g_gaz.Get(key);
    }
    if (f && f->st != kDbOther) {
      if (f->st == kDbOk) *rec = f->rec;
      return f->st;
    }
  }
  return ReadOne(kGazRead, vals.a, vals.n, kGazAll, rec);
}

// ---------------------------------------------------------------------------------------------------
// Pse / Gps: breaks

static const std::string kPseKeySql = "select " + Db_ColumnList(kPseAll) +
                                      " from Kvs143Pse where PseNum=$1 order by PseNum,PseLfd nulls last";
static DbStmt kPseKey = DB_STMT("Pse_PKey_Open", kPseKeySql.c_str());

static const std::string kGpsReadSql =
    "select " + Db_ColumnList(kGpsAll) + " from Kvs323Gps where " + Db_KeyWhere(kGps, 1);
static DbStmt kGpsRead = DB_STMT("Gps_PKeyRead", kGpsReadSql.c_str());

// Break models are read once per model (DbCache.h). A cursor read from the database collects its rows,
// and they are kept once it has delivered the last of them without a failure.
namespace {
DbCache<std::vector<PseRec>> g_models;
bool g_model = false;  // the cursor runs from the cache, over these rows
std::vector<PseRec> g_modelCopy;
size_t g_modelNext = 0;
std::string g_modelKey;
std::vector<PseRec> g_modelRows;
bool g_modelCollect = false;
}  // namespace

DbStatus Pse_PKey_Open(const char* num) {
  char key[6];
  Db_Copy(key, num);
  g_modelCollect = g_model = false;
  if (const std::vector<PseRec>* c = g_models.Get(key)) {
    g_model = true;
    g_modelCopy = *c;
    g_pse.reset();
    g_modelNext = 0;
    return kDbOk;
  }
  DbArg a[] = {DbArgText(key)};
  DbStatus st = OpenCursor(g_pse, kPseKey, a, 1);
  if (st == kDbOk) {
    g_modelCollect = true;
    g_modelKey = key;
    g_modelRows.clear();
  }
  return st;
}

DbStatus Pse_PKey_Read(PseRec* rec) {
  if (g_model) {
    if (g_modelNext >= g_modelCopy.size()) return kDbNoData;
    *rec = g_modelCopy[g_modelNext++];
    return kDbOk;
  }
  DbStatus st = ReadNext(g_pse, kPseAll, "Pse_PKey_Read", rec);
  if (st == kDbOk && g_modelCollect) {
    g_modelRows.push_back(*rec);
  } else if (st == kDbNoData && g_modelCollect) {
    g_models.Put(g_modelKey, std::move(g_modelRows));
    g_modelCollect = false;
  } else {
    g_modelCollect = false;
  }
  return st;
}

DbStatus Pse_PKey_Close() {
  g_modelCollect = false;
  if (g_model) {
    g_model = false;
    return kDbOk;
  }
  return CloseCursor(g_pse);
}

DbStatus Gps_PKeyRead(GpsRec* rec) {
  GpsRec key;
  DbValues vals;
  Db_CopyRow(kGpsKey, &key, rec);
  DbStatus st = Db_BindKey(kGps, &key, &vals);
  if (st) return st;
  return ReadOne(kGpsRead, vals.a, vals.n, kGpsAll, rec);
}
