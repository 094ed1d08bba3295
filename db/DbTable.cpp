/*
 * Builds SQL text from a table description and moves values between result rows, raw records and
 * bind lists. A DbCols selection is a 64-bit mask over the description's columns, and each walker
 * visits its set bits in ascending index order. Because of that shared order, the placeholders
 * Db_InsertText and Db_UpdateSetList number match the values Db_BindRow appends, and Db_FetchRow
 * reads result columns in that same order. Db_KeyWhere, Db_KeyValueCount and Db_BindKey must be
 * given the same set so their placeholder numbering agrees. DbValues is the shared state: each
 * bind appends at n, and a moment's ISO text goes into iso slot n so it lives as long as the
 * DbValues.
 */
#include "db/DbTable.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "db/DbRow.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"

namespace {

// Matches name as a whole token of a list split on commas and spaces, so "Ab" does not match "A";
// a null list matches nothing.
bool Named(const char* list, const char* name) {
  if (!list) return false;
  size_t n = strlen(name);
  // Runs of separators are skipped before each token, so "A, ,B" still yields just A and B.
  for (const char* p = list; *p;) {
    while (*p == ',' || *p == ' ') p++;
    const char* e = p;
    while (*e && *e != ',' && *e != ' ') e++;
    if ((size_t)(e - p) == n && strncmp(p, name, n) == 0) return true;
    p = e;
  }
  return false;
}

// Visits the selected columns from the lowest bit up, in description order; every placeholder
// count and row index in this file relies on that order.
template <typename F>
void Each(const DbCols& cols, F f) {
  for (int i = 0; i < cols.t->ncols; i++)
    if (cols.mask >> i & 1) f(cols.t->cols[i]);
}

// Fields are reached by byte offset and read or written with memcpy, so the record's C++ type
// never appears here.
char* At(void* rec, uint16_t off) { return static_cast<char*>(rec) + off; }
const char* At(const void* rec, uint16_t off) { return static_cast<const char*>(rec) + off; }

}  // namespace

// Columns outside the record (kFieldNone, such as clock columns) are never selected, so count
// equals the number of values a record can supply or receive.
DbCols Db_Cols(const DbTableDesc& t, const char* except) {
  // A wider table would need shifts past bit 63 in the mask.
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

DbCols Db_ColsNamed(const DbTableDesc& t, const char* names) {
  DbCols cols{&t, 0, 0};
  for (int i = 0; i < t.ncols; i++) {
    if (t.cols[i].field == kFieldNone || !Named(names, t.cols[i].name)) continue;
    cols.mask |= uint64_t(1) << i;
    cols.count++;
  }
  // Counts the list's entries by commas: "A,B,C" gives 3, so an unknown name or a column outside
  // the record leaves count below listed and fails the assert.
  int listed = 1;
  for (const char* c = names; *c; c++) listed += *c == ',';
  assert(cols.count == listed && "every named column is in the record");
  (void)listed;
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

// Walks every column rather than the mask so that clock columns, which are never selected, still
// get a value. Example: Id and Name selected, Changed a clock column: "insert into T
// (Id,Name,Changed) values ($1,$2,{sysdate})".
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
    // n grows only for selected columns, so placeholders stay consecutive whatever clock columns
    // sit between them.
    values += bound ? "$" + std::to_string(++n) : std::string("{sysdate}");
  }
  assert(n == cols.count);
  return std::string("insert into ") + cols.t->name + " (" + names + ") values (" + values + ")";
}

// Placeholders start at $1, which is what SetPlace and Db_KeyWhere's set argument assume for an
// update.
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
  // st is shared by all columns of the row, so only the first bad column is logged; the field
  // still gets 0.
  if (rows->ToInt(k, v) == kDbOk && *v >= lo && *v <= hi) return kDbOk;
  if (*st == kDbOk) Msg_Fehler(op, c.name, kDbBadNumber);
  *st = kDbBadNumber;
  *v = 0;
  return kDbBadNumber;
}

DbStatus Db_FetchRow(const DbCols& cols, DbRows* rows, void* rec, const char* op, int first) {
  // first lets the selection start after other result columns, for example the columns of a join's
  // other table.
  assert(first + cols.count <= rows->Columns() && "the row holds the selection's columns");
  int k = first;
  DbStatus st = kDbOk;
  Each(cols, [&](const DbColumn& c) {
    char* f = At(rec, c.off);
    switch (c.field) {
      case kFieldText: Db_CopyText(f, rows->Text(k), c.width); break;
      case kFieldSmall: {
        int64_t w;
        // The range is checked before narrowing, so the cast never wraps: 40000 in a small column
        // fails and stores 0.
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
      // Real columns are taken without a range check.
      case kFieldReal: { double v = rows->Dbl(k); memcpy(f, &v, sizeof v); break; }
      case kFieldDate: Db_IsoToDate(rows->Text(k), f); break;
      case kFieldTime: Db_IsoToTime(rows->Text(k), f); break;
      case kFieldStamp: Db_IsoToStamp(rows->Text(k), f); break;
      // One ISO text fills two fields: its date part at off and its time part at off2.
      case kFieldDateTime: {
        const char* iso = rows->Text(k);
        Db_IsoToDate(iso, f);
        Db_IsoToTime(iso, At(rec, c.off2));
        break;
      }
      case kFieldNone: break;
    }
    // k moves once per selected column, keeping it aligned with the result's column order.
    k++;
  });
  // A failure does not stop the walk; later columns are still filled, and the first failure's
  // status is returned.
  return st;
}

// Uses the same checks as IntIn without logging or writing; once fits is false, the short-circuit
// skips further ToInt calls.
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

// Each field's width comes from the column: the text width, or the fixed lengths of the date, time
// and stamp texts.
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
      // The double is written as the value 0 rather than as zero bytes.
      case kFieldReal: { double z = 0; memcpy(At(rec, c.off), &z, sizeof z); break; }
      default: break;
    }
  });
}

// k counts selected columns only, so the result is the 0-based position among the bound values;
// with duplicate names the last one wins.
int Db_ArgIndex(const DbCols& cols, const char* name) {
  int k = 0, found = -1;
  Each(cols, [&](const DbColumn& c) {
    if (strcmp(c.name, name) == 0) found = k;
    k++;
  });
  return found;
}

DbStatus Db_BindValue(DbValues* v, DbArg arg) {
  assert(v->n < kDbMaxValues && "a statement binds at most kDbMaxValues values");
  // The assert stops debug builds; release builds drop the value and report kDbOther.
  if (v->n >= kDbMaxValues) return kDbOther;
  v->a[v->n++] = arg;
  return kDbOk;
}

// Binds a moment given as a stamp text: its ISO text, NULL when it is empty.
static DbStatus BindMoment(DbValues* v, const char* stamp) {
  // When the list is full, binding NULL just returns the kDbOther from Db_BindValue.
  if (v->n >= kDbMaxValues) return Db_BindValue(v, DbArgNull());
  // The ISO text goes into the slot of the value about to be bound, so the bound text pointer
  // stays valid as long as v.
  char* iso = v->iso[v->n];
  DbStatus s = Db_StampToIso(stamp, iso);
  // A status of 1 stands for the empty stamp, which binds NULL; any other nonzero status is
  // returned with nothing bound.
  if (s == 1) return Db_BindValue(v, DbArgNull());
  if (s) return s;
  return Db_BindValue(v, DbArgText(iso));
}

// Binds one field of rec as Db_BindRow does.
static DbStatus BindField(const DbColumn& c, const void* rec, DbValues* v, const char* joinPlain) {
  const char* f = At(rec, c.off);
  char stamp[kLenStamp + 1];
  switch (c.field) {
    case kFieldText: return Db_BindValue(v, DbArgText(f));
    case kFieldSmall: { int16_t x; memcpy(&x, f, sizeof x); return Db_BindValue(v, DbArgInt(x)); }
    case kFieldInt: { int32_t x; memcpy(&x, f, sizeof x); return Db_BindValue(v, DbArgInt(x)); }
    case kFieldReal: { double x; memcpy(&x, f, sizeof x); return Db_BindValue(v, DbArgDbl(x)); }
    case kFieldDate:
    case kFieldTime:
    case kFieldStamp: return BindMoment(v, f);
    case kFieldDateTime:
      // Joining plain concatenates the parts as stored, cut to the stamp buffer; otherwise
      // Dat_JoinStamp builds the stamp.
      if (Named(joinPlain, c.name)) snprintf(stamp, sizeof stamp, "%s%s", f, At(rec, c.off2));
      else Dat_JoinStamp(f, At(rec, c.off2), stamp);  // the parts are no wider than 8 and 6
      return BindMoment(v, stamp);
    case kFieldNone: break;
  }
  // Reached only for a column outside the record, which a selection from Db_Cols never holds.
  assert(!"a bound column is in the record");
  return kDbOther;
}

DbStatus Db_BindRow(const DbCols& cols, const void* rec, DbValues* v, const char* joinPlain) {
  DbStatus st = kDbOk;
  Each(cols, [&](const DbColumn& c) {
    // After the first failure nothing more is bound, so v->n ends short of the expected count.
    if (st == kDbOk) st = BindField(c, rec, v, joinPlain);
  });
  return st;
}

// The record's columns that are (key) or are not (!key) in the key.
static DbCols KeyOrNot(const DbTableDesc& t, bool key) {
  // Columns outside the record are left out of both the key and the non-key selection.
  DbCols cols{&t, 0, 0};
  for (int i = 0; i < t.ncols; i++) {
    if ((t.cols[i].key != kKeyNone) != key || t.cols[i].field == kFieldNone) continue;
    cols.mask |= uint64_t(1) << i;
    cols.count++;
  }
  return cols;
}

DbCols Db_KeyCols(const DbTableDesc& t) { return KeyOrNot(t, true); }
DbCols Db_NonKeyCols(const DbTableDesc& t) { return KeyOrNot(t, false); }

// The placeholder an update's set list gives a key column matched by its value; 0 when it has none.
static int SetPlace(const DbColumn& c, const DbCols* set) {
  // Returns the 1-based placeholder: a column at position 2 of the set gives $3; when it is not in
  // the set, -1 + 1 gives 0.
  if (!set || c.key != kKeyEqual || c.field == kFieldNone) return 0;
  return Db_ArgIndex(*set, c.name) + 1;
}

// A range key to the second (a stamp, or a date and time pair): the stored moments are whole seconds on
// both backends, so the one-second range is one moment, matched by an equality. The unique key's index
// then finds the row by a seek on all its columns instead of scanning the range.
static bool OneMoment(const DbColumn& c) { return c.key == kKeyRange && c.field != kFieldDate; }

// Example: key Id (equal, third in set) and Day (date range), first 5: "Id=$3 and {d:Day}>=$5 and
// {d:Day}<=$6".
std::string Db_KeyWhere(const DbTableDesc& t, int first, const DbCols* set) {
  std::string out;
  int n = first;
  for (int i = 0; i < t.ncols; i++) {
    const DbColumn& c = t.cols[i];
    if (c.key == kKeyNone) continue;
    if (!out.empty()) out += " and ";
    // Every date-typed column is wrapped, whatever form its field takes in the record.
    std::string col = c.type == kTypeDate ? std::string("{d:") + c.name + "}" : std::string(c.name);
    if (OneMoment(c)) {
      out += col + "=$" + std::to_string(n++);
    } else if (c.key == kKeyRange) {
      assert(c.type == kTypeDate && "a range is a date column's");
      out += col + ">=$" + std::to_string(n) + " and " + col + "<=$" + std::to_string(n + 1);
      n += 2;
    } else {
      int place = SetPlace(c, set);
      out += col + "=$" + std::to_string(place ? place : n++);
    }
  }
  return out;
}

// Must equal what Db_BindKey binds: two for a date range, one for any other key column not taken
// from the set.
int Db_KeyValueCount(const DbTableDesc& t, const DbCols* set) {
  int n = 0;
  for (int i = 0; i < t.ncols; i++) {
    const DbColumn& c = t.cols[i];
    if (c.key != kKeyNone && !SetPlace(c, set)) n += c.key == kKeyRange && !OneMoment(c) ? 2 : 1;
  }
  return n;
}

DbStatus Db_BindKey(const DbTableDesc& t, const void* rec, DbValues* v, const DbCols* set) {
  DbStatus st = kDbOk;
  // Uses the same loop and skip rule as Db_KeyWhere, so values are bound in its placeholder order.
  for (int i = 0; i < t.ncols && st == kDbOk; i++) {
    const DbColumn& c = t.cols[i];
    if (c.key == kKeyNone || SetPlace(c, set)) continue;
    assert(c.field != kFieldNone && "a key that is bound is in the record");
    if (c.key == kKeyEqual) {
      st = BindField(c, rec, v, nullptr);
      continue;
    }
    // The moments whose text, as wide as the field's, equals the field.
    char stamp[kLenStamp + 1];
    // A date range compares 8-character texts; the others compare full 14-character stamps.
    int width = c.field == kFieldDate ? kLenDate : kLenStamp;
    const char* f = At(rec, c.off);
    if (c.field == kFieldDateTime) {
      const char* time = At(rec, c.off2);
      // The parts are joined only when both have their full width, so a joined stamp is exactly 14
      // characters long.
      if (strlen(f) == kLenDate && strlen(time) == kLenTime) snprintf(stamp, sizeof stamp, "%s%s", f, time);
      else stamp[0] = '\0';  // a part of another width matches no row
      f = stamp;
    }
    assert((c.field == kFieldDate || c.field == kFieldStamp || c.field == kFieldDateTime) && "a range of moments");
    // Room for two values is checked here, before either range branch binds.
    if (v->n + 1 >= kDbMaxValues) return kDbOther;
    if (OneMoment(c)) {
      // The moment whose text is the field's; NULL, which matches nothing, where the range is empty.
      char hi[20];
      // Only lo is bound, so only its text needs a slot in v; hi goes into a local buffer used
      // just for the comparison.
      DbArg lo = DbRow::Lo(f, width, v->iso[v->n]);
      DbArg top = DbRow::Hi(f, width, hi);
      // Equal Lo and Hi texts mean the field names exactly one moment; otherwise the key binds
      // NULL and matches no row.
      bool one = lo.kind == DbArg::kText && top.kind == DbArg::kText && strcmp(lo.s, top.s) == 0;
      st = Db_BindValue(v, one ? lo : DbArgNull());
      continue;
    }
    st = Db_BindValue(v, DbRow::Lo(f, width, v->iso[v->n]));
    // Binding lo advanced n, so hi's text goes into the next iso slot and does not overwrite lo's.
    if (st == kDbOk) st = Db_BindValue(v, DbRow::Hi(f, width, v->iso[v->n]));
  }
  return st;
}

// pg selects PostgreSQL names; otherwise SQLite's type names are used, where a small column is
// INTEGER and its 16-bit range is enforced only at fetch.
std::string Db_SqlType(const DbColumn& c, bool pg) {
  switch (c.type) {
    case kTypeInt: return pg ? "integer" : "INTEGER";
    case kTypeSmall: return pg ? "smallint" : "INTEGER";
    case kTypeReal: return pg ? "double precision" : "REAL";
    // timestamp(0) keeps whole seconds, matching the one-moment equality Db_KeyWhere builds.
    case kTypeDate: return pg ? "timestamp(0) without time zone" : "TEXT";
    case kTypeText: break;
  }
  // Text compares byte by byte on both backends, as the program's range selections expect.
  return pg ? "varchar(" + std::to_string(c.width) + ") COLLATE \"C\"" : "TEXT";
}
