#include "db/DbBak.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/DbCache.h"
#include "db/DbRow.h"
#include "db/DbTable.h"
#include "db/DbTables.h"
#include "runtime/Civil.h"

using namespace DbRow;

namespace {

const DbColumn kCols[] = {
    DB_KEY(DB_DATE(BakRec, BakDtm)), DB_INT(BakRec, BakJhr), DB_INT(BakRec, BakMon), DB_INT(BakRec, BakTag),
    DB_INT(BakRec, BakWch),  DB_INT(BakRec, BakWtg), DB_INT(BakRec, BakJtg),
};
const DbTableDesc kBak = DB_TABLE("KvSystem.Kvs133Bak", BakRec, kCols, "u:@BakDtm");
const DbCols kAll = Db_Cols(kBak);

const std::string kRangeSql = "select " + Db_ColumnList(kAll) +
                              " from KvSystem.Kvs133Bak where {d:BakDtm}>=$1 and {d:BakDtm}<=$2 order by {d:BakDtm}";
DbStmt kBakRange = DB_STMT("Bak_Range_Open", kRangeSql.c_str());

const std::string kOffsetSql =
    "select " + Db_ColumnList(kAll) + " from KvSystem.Kvs133Bak where " + Db_KeyWhere(kBak, 1);
DbStmt kBakOffset = DB_STMT("Bak_Offset_Read", kOffsetSql.c_str());

std::unique_ptr<DbRows> g_bak;  // the range cursor

// The calendar is read once per key (DbCache.h): the days of a range, and the day of an offset read
// (Found false: the calendar lacks it).
struct Day {
  bool found;
  BakRec rec;
};
DbCache<std::vector<BakRec>> g_ranges;
DbCache<Day> g_days;

// The range cursor, when it runs from the cache: its rows and the next one; or the key under which the
// rows read from the database are collected, to be kept once the cursor has delivered all of them.
bool g_fromCache = false;
std::vector<BakRec> g_cached;
size_t g_next = 0;
std::string g_collectKey;
std::vector<BakRec> g_collected;
bool g_collecting = false;

// The number written by n digits.
int Num(const char* s, int n) {
  int v = 0;
  for (int i = 0; i < n; i++) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

const DbTableDesc& Db_TableBak() { return kBak; }

DbStatus Bak_Range_Open(const char* from, const char* to) {
  char first[9], last[9], lo[20], hi[20];
  Db_Copy(first, from);
  Db_Copy(last, to);
  DbArg a[] = {Lo(first, kLenDate, lo), Hi(last, kLenDate, hi)};
  g_fromCache = g_collecting = false;
  std::string key = std::string(a[0].s ? a[0].s : "") + "|" + (a[1].s ? a[1].s : "");
  if (const std::vector<BakRec>* c = g_ranges.Get(key)) {
    g_cached = *c;
    g_bak.reset();
    g_fromCache = true;
    g_next = 0;
    return kDbOk;
  }
  DbStatus st = OpenCursor(g_bak, kBakRange, a, 2);
  if (st == kDbOk) {
    g_collecting = true;
    g_collectKey = key;
    g_collected.clear();
  }
  return st;
}

DbStatus Bak_Range_Read(BakRec* rec) {
  if (g_fromCache) {
    if (g_next >= g_cached.size()) return kDbNoData;
    *rec = g_cached[g_next++];
    return kDbOk;
  }
  DbStatus st = FetchCursor(g_bak);
  if (st == kDbNoData && g_collecting) {
    g_ranges.Put(g_collectKey, std::move(g_collected));
    g_collecting = false;
  }
  if (st) return st;
  BakRec row;
  st = Db_FetchRow(kAll, g_bak.get(), &row, "Bak_Range_Read");
  if (st == kDbOk) *rec = row;
  if (st == kDbOk && g_collecting) g_collected.push_back(row);
  else g_collecting = false;  // a day that had to be reported is read again next time
  return st;
}

long Bak_Range_Count() {
  if (g_fromCache) return (long)g_cached.size();
  return g_bak ? g_bak->Count() : 0;
}

DbStatus Bak_Range_Close() {
  g_collecting = false;
  if (g_fromCache) {
    g_fromCache = false;
    return kDbOk;
  }
  return CloseCursor(g_bak);
}

DbStatus Bak_Offset_Read(const char* date, int32_t n, BakRec* rec) {
  char day[9], iso[20];
  Db_Copy(day, date);
  BakRec k;
  k.BakDtm[0] = '\0';  // an empty date is NULL: no day
  if (*day) {
    if (strlen(day) != kLenDate) return kDbBadStamp;
    DbStatus st = Db_StampToIso(day, iso);
    if (st) return st;
    // The day n days on, in whole days of the proleptic Gregorian calendar.
    int64_t y, m, d;
    Civil_DateFromDays(Civil_DaysFromDate(Num(iso, 4), Num(iso + 5, 2), Num(iso + 8, 2)) + n, &y, &m, &d);
    if (y < 1 || y > 9999) return kDbBadStamp;
    snprintf(k.BakDtm, sizeof k.BakDtm, "%04d%02d%02d", (int)y, (int)m, (int)d);
  }
  DbValues vals;
  DbStatus bound = Db_BindKey(kBak, &k, &vals);
  if (bound) return bound;
  const DbArg* a = vals.a;
  std::string key = a[0].s ? a[0].s : "";
  if (const Day* c = g_days.Get(key)) {
    if (!c->found) return kDbNoData;
    *rec = c->rec;
    return kDbOk;
  }
  std::unique_ptr<DbRows> rows;
  DbStatus st = QueryOne(kBakOffset, vals.a, vals.n, &rows);
  if (st == kDbNoData) g_days.Put(key, Day{false, BakRec()});
  if (st) return st;
  BakRec row;
  st = Db_FetchRow(kAll, rows.get(), &row, "Bak_Offset_Read");
  if (st == kDbOk) st = TooMany(rows.get());
  if (st == kDbOk) {
    *rec = row;
    g_days.Put(key, Day{true, row});
  }
  return st;
}

DbStatus Dat_DayOffset(const char* date, int32_t n, char* out) {
  BakRec rec;
  memset(&rec, 0, sizeof rec);
  DbStatus status = Bak_Offset_Read(date, n, &rec);
  const char* result = status == 0 ? rec.BakDtm : date;
  char day[9];
  snprintf(day, sizeof day, "%s", result);  // through a copy: out may be date
  memcpy(out, day, sizeof day);
  return status;
}
