// The row helpers of the table units: reading a result row into host values, and the cursor and
// single-row patterns every table operation follows. Internal to db/.
#ifndef QUINDREL_DB_DBROW_H
#define QUINDREL_DB_DBROW_H

#include <cstdint>
#include <cstring>
#include <memory>

#include "db/DbBackend.h"
#include "db/DbConv.h"
#include "runtime/Msg.h"

namespace DbRow {

// Reads the columns of the current row in select-list order, for the operation op. A NULL column gives
// the empty text or 0: records carry no NULL marker, and the program treats both alike.
//
// An integer column whose value its field cannot hold (a REAL outside the 64-bit range, which SQLite
// keeps for 1e300, infinities and texts of 20 digits, or a number beyond the field's 16 or 32 bits) is a
// failed conversion: the field gets 0, st becomes kDbBadNumber, and the operation returns that status
// without copying the row into the caller's record. PostgreSQL's integer and smallint columns could
// never have stored such a value. As no caller reports a failed fetch of its loops, the conversion
// reports itself: one message-log record per row, naming the operation and the column.
struct Cols {
  DbRows* r;
  int c;
  const char* op;
  DbStatus st = kDbOk;
};

inline int64_t GetInt(Cols& k, int64_t lo, int64_t hi) {
  const int c = k.c++;
  int64_t v = 0;
  if (k.r->ToInt(c, &v) == kDbOk && v >= lo && v <= hi) return v;
  if (k.st == kDbOk) Msg_Fehler(k.op, k.r->Name(c), kDbBadNumber);
  k.st = kDbBadNumber;
  return 0;
}

template <size_t N>
inline void Get(Cols& k, char (&dst)[N]) { Db_Copy(dst, k.r->Text(k.c++)); }
inline void Get(Cols& k, int32_t& v) { v = (int32_t)GetInt(k, INT32_MIN, INT32_MAX); }
inline void Get(Cols& k, int16_t& v) { v = (int16_t)GetInt(k, INT16_MIN, INT16_MAX); }
inline void Get(Cols& k, double& v) { v = k.r->Dbl(k.c++); }
inline void GetDate(Cols& k, char (&dst)[9]) { Db_IsoToDate(k.r->Text(k.c++), dst); }
inline void GetTime(Cols& k, char (&dst)[7]) { Db_IsoToTime(k.r->Text(k.c++), dst); }
inline void GetStamp(Cols& k, char (&dst)[15]) { Db_IsoToStamp(k.r->Text(k.c++), dst); }
// One date column into its date part and its time part.
inline void GetDateTime(Cols& k, char (&date)[9], char (&time)[7]) {
  const char* iso = k.r->Text(k.c++);
  Db_IsoToDate(iso, date);
  Db_IsoToTime(iso, time);
}

// Copies a host value into the caller's field (same width).
template <size_t N>
inline void Put(char (&dst)[N], const char (&src)[N]) { memcpy(dst, src, N); }

// A stamp to be stored: its ISO text, or NULL when it is empty. kDbBadStamp when it is no moment; the
// write then runs no statement, as the conversion would have failed inside it.
inline DbStatus StampArg(const char* stamp, char* iso, DbArg* arg) {
  DbStatus st = Db_StampToIso(stamp, iso);
  if (st == 1) {
    *arg = DbArgNull();
    return kDbOk;
  }
  if (st) return st;
  *arg = DbArgText(iso);
  return kDbOk;
}

// The lowest stored moment whose text of that width is >= bound; NULL (nothing matches) when none is or
// the bound is empty.
inline DbArg Lo(const char* bound, int width, char* iso) {
  if (!*bound || !Db_StampCeil(bound, width, iso)) return DbArgNull();
  return DbArgText(iso);
}

// The highest stored moment whose text of that width is <= bound; NULL when none is or it is empty.
inline DbArg Hi(const char* bound, int width, char* iso) {
  if (!*bound || !Db_StampFloor(bound, width, iso)) return DbArgNull();
  return DbArgText(iso);
}

// The range of moments whose date text equals day.
inline void DayRange(const char* day, char* lo, char* hi, DbArg* args) {
  args[0] = Lo(day, kLenDate, lo);
  args[1] = Hi(day, kLenDate, hi);
}

// Runs a single-row query. Returns 0 with rows on the one row; kDbNoData without a row; the fetch of
// more than one row is kDbTooManyRows, which the caller learns from TooMany after copying the first.
inline DbStatus QueryOne(DbStmt& stmt, const DbArg* args, int n, std::unique_ptr<DbRows>* rows) {
  DbStatus st = Db_Query(stmt, args, n, rows);
  if (st) return st;
  return (*rows)->Next() ? kDbOk : kDbNoData;
}

inline DbStatus TooMany(DbRows* rows) { return rows->Next() ? kDbTooManyRows : kDbOk; }

// Opens a cursor: its result set replaces any earlier one; a failed open leaves it closed.
inline DbStatus OpenCursor(std::unique_ptr<DbRows>& cur, DbStmt& stmt, const DbArg* args, int n) {
  cur.reset();
  return Db_Query(stmt, args, n, &cur);
}

// Moves a cursor to its next row: 0, kDbNoData past the last, kDbOther when it is not open (the fetch
// of a cursor that is not open is an error, not the end of its rows).
inline DbStatus FetchCursor(const std::unique_ptr<DbRows>& cur) {
  if (!cur) return kDbOther;
  return cur->Next() ? kDbOk : kDbNoData;
}

inline DbStatus CloseCursor(std::unique_ptr<DbRows>& cur) {
  if (!cur) return kDbOther;
  cur.reset();
  return kDbOk;
}

}  // namespace DbRow

#endif  // QUINDREL_DB_DBROW_H
