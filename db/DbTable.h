// Column descriptions: each table's columns written out once, with where each value lives in the
// table's record. The schema, the statements' column lists and the code that fetches a row into a record
// or binds a record's values all come from the one description. Internal to db/.
#ifndef QUINDREL_DB_DBTABLE_H
#define QUINDREL_DB_DBTABLE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "db/DbBackend.h"
#include "db/DbConv.h"

// How a column is stored.
enum DbType : uint8_t {
  kTypeText,   // text of `width` characters, compared byte by byte
  kTypeSmall,  // 16-bit integer
  kTypeInt,    // 32-bit integer
  kTypeReal,   // double
  kTypeDate,   // date and time to the second
};

// How the record holds a column's value.
enum DbField : uint8_t {
  kFieldNone,      // not in the record: the statements set it (the clock) or never touch it
  kFieldText,      // char[width + 1]
  kFieldSmall,     // int16_t
  kFieldInt,       // int32_t
  kFieldReal,      // double
  kFieldDate,      // date column as "yyyymmdd", char[9]
  kFieldTime,      // date column as its time of day "HHMMSS", char[7]
  kFieldStamp,     // date column as "yyyymmddHHMMSS", char[15]
  kFieldDateTime,  // date column as <Col>Date char[9] and <Col>Time char[7]
};

// Whether a column belongs to the key, the columns that name one row, and how the key operations match
// it.
enum DbKey : uint8_t {
  kKeyNone,
  kKeyEqual,  // the column equals the field's value (a date column: the moment the field names)
  kKeyRange,  // a date column whose text in the field's form equals the field: a range of moments
};

struct DbColumn {
  const char* name;
  DbType type;
  uint16_t width;  // characters of a text column
  DbField field;
  uint16_t off;    // the field in the record
  uint16_t off2;   // the time part of a kFieldDateTime
  bool clock;      // a date column the inserts and updates set to the database's clock
  DbKey key;
  bool minSec = false;  // a duration in minutes.seconds (41.30: 41 min 30 s); the result views convert it
};

// A selection is a mask of 64 bits: no table has more columns.
const int kDbMaxColumns = 64;

struct DbTableDesc {
  const char* name;          // "Kvs590Nza", "KvSystem.Kvs133Bak"; nullptr for the row of a join
  const DbColumn* cols;
  int ncols;
  size_t recordSize;         // sizeof the record, for the checks of the description
  const char* indexes[4];    // "u:Col,@DateCol" unique, "i:..." plain; "@" marks a date column
};

namespace DbTableDetail {
// A text field must hold its width and the terminating NUL; a description that says otherwise does
// not compile.
constexpr uint16_t TextWidth(size_t size, int width) {
  return size == static_cast<size_t>(width) + 1 ? static_cast<uint16_t>(width)
                                                 : throw "text field does not hold the column's width";
}
template <typename F, typename T>
constexpr uint16_t Field(size_t off) {
  static_assert(sizeof(F) == sizeof(T), "field type does not match the column");
  return static_cast<uint16_t>(off);
}
constexpr DbColumn Key(DbColumn c, DbKey key) {
  c.key = key;
  return c;
}
constexpr DbColumn MinSec(DbColumn c) {
  c.minSec = true;
  return c;
}
template <size_t N>
constexpr int Count() {
  static_assert(N <= kDbMaxColumns, "a table holds at most 64 columns");
  return static_cast<int>(N);
}
}  // namespace DbTableDetail

#define DB_FIELD_TYPE(R, c) decltype(((R*)nullptr)->c)
#define DB_TEXT(R, c, n) \
  DbColumn{#c, kTypeText, DbTableDetail::TextWidth(sizeof(DB_FIELD_TYPE(R, c)), n), kFieldText, offsetof(R, c), \
           0, false, kKeyNone}
#define DB_SMALL(R, c) \
  DbColumn{#c, kTypeSmall, 0, kFieldSmall, DbTableDetail::Field<DB_FIELD_TYPE(R, c), int16_t>(offsetof(R, c)), \
           0, false, kKeyNone}
#define DB_INT(R, c) \
  DbColumn{#c, kTypeInt, 0, kFieldInt, DbTableDetail::Field<DB_FIELD_TYPE(R, c), int32_t>(offsetof(R, c)), \
           0, false, kKeyNone}
#define DB_REAL(R, c) \
  DbColumn{#c, kTypeReal, 0, kFieldReal, DbTableDetail::Field<DB_FIELD_TYPE(R, c), double>(offsetof(R, c)), \
           0, false, kKeyNone}
#define DB_DATE(R, c) \
  DbColumn{#c, kTypeDate, 0, kFieldDate, DbTableDetail::Field<DB_FIELD_TYPE(R, c), char[9]>(offsetof(R, c)), \
           0, false, kKeyNone}
#define DB_TIME(R, c) \
  DbColumn{#c, kTypeDate, 0, kFieldTime, DbTableDetail::Field<DB_FIELD_TYPE(R, c), char[7]>(offsetof(R, c)), \
           0, false, kKeyNone}
#define DB_STAMP(R, c) \
  DbColumn{#c, kTypeDate, 0, kFieldStamp, DbTableDetail::Field<DB_FIELD_TYPE(R, c), char[15]>(offsetof(R, c)), \
           0, false, kKeyNone}
#define DB_DATETIME(R, c)                                                                             \
  DbColumn{#c, kTypeDate, 0, kFieldDateTime,                                                          \
           DbTableDetail::Field<DB_FIELD_TYPE(R, c##Date), char[9]>(offsetof(R, c##Date)),            \
           DbTableDetail::Field<DB_FIELD_TYPE(R, c##Time), char[7]>(offsetof(R, c##Time)), false, kKeyNone}
// Columns that are not in the record.
#define DB_CLOCK(c) DbColumn{#c, kTypeDate, 0, kFieldNone, 0, 0, true, kKeyNone}
#define DB_NONE(c, type, n) DbColumn{#c, type, n, kFieldNone, 0, 0, false, kKeyNone}
// A key column (DbKey): DB_KEY(DB_TEXT(R, c, n)), DB_KEY_RANGE(DB_DATE(R, c)).
#define DB_KEY(col) DbTableDetail::Key(col, kKeyEqual)
#define DB_KEY_RANGE(col) DbTableDetail::Key(col, kKeyRange)
// A duration column in minutes.seconds: DB_MINSEC(DB_REAL(R, c)).
#define DB_MINSEC(col) DbTableDetail::MinSec(col)

#define DB_TABLE(name, R, cols, ...) \
  DbTableDesc{name, cols, DbTableDetail::Count<sizeof(cols) / sizeof(cols[0])>(), sizeof(R), {__VA_ARGS__}}

// A selection of a table's columns that are in the record, in the description's order: every such
// column, less those named in `except` (a comma-separated list, or nullptr).
struct DbCols {
  const DbTableDesc* t;
  uint64_t mask;  // bit i: column i is selected
  int count;
};
DbCols Db_Cols(const DbTableDesc& t, const char* except = nullptr);

// A selection of the named columns (a comma-separated list), in the description's order, for a reader
// that wants a few of a table's columns by name. A name the description lacks, or a column outside the
// record, is the caller's fault: asserted, and left out.
DbCols Db_ColsNamed(const DbTableDesc& t, const char* names);

// "ColA,ColB,..." of the selection.
std::string Db_ColumnList(const DbCols& cols);

// The insert of every column of the table: the record's columns from $1 on, in the selection's order,
// and the clock columns from the database's clock.
std::string Db_InsertText(const DbCols& cols);

// "ColA=$1,ColB=$2,..." of the selection, and the clock columns set from the database's clock.
std::string Db_UpdateSetList(const DbCols& cols);

// Reads the current row's columns from first on, which are the selection's in its order, into rec, for
// the operation op. NULL gives the empty text or 0; a longer value is cut to its field. Returns 0, or
// kDbBadNumber when an integer column holds a number its field cannot hold (a REAL outside the 64-bit
// range, which SQLite keeps for 1e300, infinities and texts of 20 digits, or a number beyond the
// field's 16 or 32 bits): the field gets 0 and the caller must not hand the row on. As no caller
// reports a failed fetch of its loops, the conversion reports itself: one message-log record per row,
// naming the operation and the column.
DbStatus Db_FetchRow(const DbCols& cols, DbRows* rows, void* rec, const char* op, int first = 0);

// Whether Db_FetchRow would read the current row's columns from first on without a failure (every
// integer in its field's range); reports nothing.
bool Db_RowFits(const DbCols& cols, DbRows* rows, int first = 0);

// Copies the selected fields from src to dst; texts are cut to their width and always terminated.
void Db_CopyRow(const DbCols& cols, void* dst, const void* src);

// Sets the selected number fields of rec to 0 and leaves its texts.
void Db_ZeroNumbers(const DbCols& cols, void* rec);

// The values one statement binds, with room for the ISO texts of its moments: a selection binds one
// value per column, a key at most two per column (its range), so that an update's set list and its key
// together never pass kDbMaxValues.
const int kDbMaxValues = 3 * kDbMaxColumns;
struct DbValues {
  DbArg a[kDbMaxValues];
  char iso[kDbMaxValues][20];
  int n = 0;  // values bound so far
};

// Binds one more value; a value past kDbMaxValues is dropped and gives kDbOther.
DbStatus Db_BindValue(DbValues* v, DbArg arg);

// Binds the selected fields of rec in the selection's order after the values bound so far (cols.count
// of them). A date field binds its ISO moment, NULL when it is empty: a date and time pair as the stamp
// "%8s%6s" of its parts, or, for the pairs named in joinPlain, as its parts joined as they stand.
// Returns 0, or kDbBadStamp (values incomplete) when a date field is no moment.
DbStatus Db_BindRow(const DbCols& cols, const void* rec, DbValues* v, const char* joinPlain = nullptr);

// The key's columns that are in the record, for copying a key (Db_CopyRow).
DbCols Db_KeyCols(const DbTableDesc& t);

// The record's columns outside the key: what an update that finds its row by the key sets.
DbCols Db_NonKeyCols(const DbTableDesc& t);

// The condition on the table's key, in the description's order: "Col=$n" for a column matched by its
// value ("{d:Col}=$n" for a date column), "{d:Col}>=$n and {d:Col}<=$n+1" for a range. Placeholders are
// numbered from first; with set (an update's set list, bound from $1), a key column matched by its value
// that the set list binds takes the set list's placeholder: the key is matched on what it is set to.
std::string Db_KeyWhere(const DbTableDesc& t, int first, const DbCols* set = nullptr);

// The number of values Db_BindKey binds with the same set.
int Db_KeyValueCount(const DbTableDesc& t, const DbCols* set = nullptr);

// Binds the key's values of rec after the values bound so far, for Db_KeyWhere with the same set: a
// value as Db_BindRow binds it; a range as its lowest and highest moment (DbRow.h, Lo and Hi) whose text
// of the field's width equals the field, a date and time pair as the moments its parts name when both
// have their full width, else NULL (no row). Returns 0, or kDbBadStamp when a date matched by its value
// is no moment.
DbStatus Db_BindKey(const DbTableDesc& t, const void* rec, DbValues* v, const DbCols* set = nullptr);

// The place of a selected column among the selection's values (0 for the first); -1 when it is not
// selected.
int Db_ArgIndex(const DbCols& cols, const char* name);

// The column type as the backend's schema spells it ("sqlite" or "postgresql").
std::string Db_SqlType(const DbColumn& c, bool pg);

#endif  // QUINDREL_DB_DBTABLE_H
