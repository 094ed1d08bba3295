#include "db/DbTable.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/Msg.h"

namespace {

bool Named(const char* list, const char* name) {
  if (!list) return false;
  size_t n = strlen(name);
  for (const char* p = list; *p;) {
    while (*p == ',' || *p == ' ') p++;
    const char* e = p;
    while (*e && *e != ',' && *e != ' ') e++;
    if ((size_t)(e - p) == n && strncmp(p, name, n) == 0) return true;
    p = e;
  }
  return false;
}

template <typename F>
void Each(const DbCols& cols, F f) {
  for (int i = 0; i < cols.t->ncols; i++)
    if (cols.mask >> i & 1) f(cols.t->cols[i]);
}

char* At(void* rec, uint16_t off) { return static_cast<char*>(rec) + off; }
const char* At(const void* rec, uint16_t off) { return static_cast<const char*>(rec) + off; }

}  // namespace

DbCols Db_Cols(const DbTableDesc& t, const char* except) {
  assert(t.ncols <= 64 && "a selection holds at most 64 columns");
  DbCols cols{&t, 0, 0};
  for (int i = 0; i < t.ncols; i++) {
    const DbColumn& c = t.cols[i];
    assert((c.field == kFieldNone || c.off < t.recordSize) && "a field lies inside its record");
    if (c.field == kFieldNone || Named(except, c.name)) continue;
    cols.mask |= uint64_t(1) << i;
    cols.count++;
  }
  return cols;
}

std::string Db_ColumnList(const DbCols& cols) {
  std::string out;
  Each(cols, [&](const DbColumn& c) {
    if (!out.empty()) out += ',';
    out += c.name;
  });
  return out;
}

std::string Db_InsertText(const DbCols& cols) {
  std::string names, values;
  int n = 0;
  for (int i = 0; i < cols.t->ncols; i++) {
    const DbColumn& c = cols.t->cols[i];
    bool bound = cols.mask >> i & 1;
    if (!bound && !c.clock) continue;
    if (!names.empty()) {
      names += ',';
      values += ',';
    }
    names += c.name;
    values += bound ? "$" + std::to_string(++n) : std::string("{sysdate}");
  }
  assert(n == cols.count);
  return std::string("insert into ") + cols.t->name + " (" + names + ") values (" + values + ")";
}

std::string Db_UpdateSetList(const DbCols& cols) {
  std::string out;
  int n = 0;
  for (int i = 0; i < cols.t->ncols; i++) {
    const DbColumn& c = cols.t->cols[i];
    bool bound = cols.mask >> i & 1;
    if (!bound && !c.clock) continue;
    if (!out.empty()) out += ',';
    out += std::string(c.name) + "=" + (bound ? "$" + std::to_string(++n) : std::string("{sysdate}"));
  }
  return out;
}

// The integer column k in lo..hi: 0, or kDbBadNumber (logged once per row) with 0 in *v.
static DbStatus IntIn(DbRows* rows, int k, int64_t lo, int64_t hi, const DbColumn& c, const char* op, DbStatus* st,
                      int64_t* v) {
  if (rows->ToInt(k, v) == kDbOk && *v >= lo && *v <= hi) return kDbOk;
  if (*st == kDbOk) Msg_Fehler(op, c.name, kDbBadNumber);
  *st = kDbBadNumber;
  *v = 0;
  return kDbBadNumber;
}

DbStatus Db_FetchRow(const DbCols& cols, DbRows* rows, void* rec, const char* op, int first) {
  assert(first + cols.count <= rows->Columns() && "the row holds the selection's columns");
  int k = first;
  DbStatus st = kDbOk;
  Each(cols, [&](const DbColumn& c) {
    char* f = At(rec, c.off);
    switch (c.field) {
      case kFieldText: Db_CopyText(f, rows->Text(k), c.width); break;
      case kFieldSmall: {
        int64_t w;
        IntIn(rows, k, INT16_MIN, INT16_MAX, c, op, &st, &w);
        int16_t v = (int16_t)w;
        memcpy(f, &v, sizeof v);
        break;
      }
      case kFieldInt: {
        int64_t w;
        IntIn(rows, k, INT32_MIN, INT32_MAX, c, op, &st, &w);
        int32_t v = (int32_t)w;
        memcpy(f, &v, sizeof v);
        break;
      }
      case kFieldReal: { double v = rows->Dbl(k); memcpy(f, &v, sizeof v); break; }
      case kFieldDate: Db_IsoToDate(rows->Text(k), f); break;
      case kFieldTime: Db_IsoToTime(rows->Text(k), f); break;
      case kFieldStamp: Db_IsoToStamp(rows->Text(k), f); break;
      case kFieldDateTime: {
        const char* iso = rows->Text(k);
        Db_IsoToDate(iso, f);
        Db_IsoToTime(iso, At(rec, c.off2));
        break;
      }
      case kFieldNone: break;
    }
    k++;
  });
  return st;
}

bool Db_RowFits(const DbCols& cols, DbRows* rows, int first) {
  int k = first;
  bool fits = true;
  Each(cols, [&](const DbColumn& c) {
    int64_t v = 0;
    if (c.field == kFieldSmall)
      fits = fits && rows->ToInt(k, &v) == kDbOk && v >= INT16_MIN && v <= INT16_MAX;
    else if (c.field == kFieldInt)
      fits = fits && rows->ToInt(k, &v) == kDbOk && v >= INT32_MIN && v <= INT32_MAX;
    k++;
  });
  return fits;
}

void Db_CopyRow(const DbCols& cols, void* dst, const void* src) {
  Each(cols, [&](const DbColumn& c) {
    switch (c.field) {
      case kFieldText: Db_CopyText(At(dst, c.off), At(src, c.off), c.width); break;
      case kFieldSmall: memcpy(At(dst, c.off), At(src, c.off), sizeof(int16_t)); break;
      case kFieldInt: memcpy(At(dst, c.off), At(src, c.off), sizeof(int32_t)); break;
      case kFieldReal: memcpy(At(dst, c.off), At(src, c.off), sizeof(double)); break;
      case kFieldDate: Db_CopyText(At(dst, c.off), At(src, c.off), kLenDate); break;
      case kFieldTime: Db_CopyText(At(dst, c.off), At(src, c.off), kLenTime); break;
      case kFieldStamp: Db_CopyText(At(dst, c.off), At(src, c.off), kLenStamp); break;
      case kFieldDateTime:
        Db_CopyText(At(dst, c.off), At(src, c.off), kLenDate);
        Db_CopyText(At(dst, c.off2), At(src, c.off2), kLenTime);
        break;
      case kFieldNone: break;
    }
  });
}

void Db_ZeroNumbers(const DbCols& cols, void* rec) {
  Each(cols, [&](const DbColumn& c) {
    switch (c.field) {
      case kFieldSmall: memset(At(rec, c.off), 0, sizeof(int16_t)); break;
      case kFieldInt: memset(At(rec, c.off), 0, sizeof(int32_t)); break;
      case kFieldReal: { double z = 0; memcpy(At(rec, c.off), &z, sizeof z); break; }
      default: break;
    }
  });
}

int Db_ArgIndex(const DbCols& cols, const char* name) {
  int k = 0, found = -1;
  Each(cols, [&](const DbColumn& c) {
    if (strcmp(c.name, name) == 0) found = k;
    k++;
  });
  return found;
}

DbStatus Db_BindRow(const DbCols& cols, const void* rec, DbArg* args, DbIsoBuf* buf, const char* joinPlain) {
  int k = 0;
  DbStatus st = kDbOk;
  Each(cols, [&](const DbColumn& c) {
    if (st) return;
    const char* f = At(rec, c.off);
    DbArg& a = args[k];
    char stamp[kLenStamp + 1];
    const char* moment = nullptr;
    switch (c.field) {
      case kFieldText: a = DbArgText(f); break;
      case kFieldSmall: { int16_t v; memcpy(&v, f, sizeof v); a = DbArgInt(v); break; }
      case kFieldInt: { int32_t v; memcpy(&v, f, sizeof v); a = DbArgInt(v); break; }
      case kFieldReal: { double v; memcpy(&v, f, sizeof v); a = DbArgDbl(v); break; }
      case kFieldDate:
      case kFieldTime:
      case kFieldStamp: moment = f; break;
      case kFieldDateTime:
        if (Named(joinPlain, c.name)) snprintf(stamp, sizeof stamp, "%s%s", f, At(rec, c.off2));
        else snprintf(stamp, sizeof stamp, "%8s%6s", f, At(rec, c.off2));
        moment = stamp;
        break;
      case kFieldNone: break;
    }
    if (moment) {
      DbStatus s = Db_StampToIso(moment, buf->iso[k]);
      if (s == 1) a = DbArgNull();
      else if (s) st = s;
      else a = DbArgText(buf->iso[k]);
    }
    k++;
  });
  return st;
}

std::string Db_SqlType(const DbColumn& c, bool pg) {
  switch (c.type) {
    case kTypeInt: return pg ? "integer" : "INTEGER";
    case kTypeSmall: return pg ? "smallint" : "INTEGER";
    case kTypeReal: return pg ? "double precision" : "REAL";
    case kTypeDate: return pg ? "timestamp(0) without time zone" : "TEXT";
    case kTypeText: break;
  }
  // Text compares byte by byte on both backends, as the program's range selections expect.
  return pg ? "varchar(" + std::to_string(c.width) + ") COLLATE \"C\"" : "TEXT";
}
