// The row helpers of the table units: reading a result row into host values, and the cursor and
// single-row patterns every table operation follows. Internal to db/.
#ifndef QUINDREL_DB_DBROW_H
#define QUINDREL_DB_DBROW_H

#include <cstring>
#include <memory>

#include "db/DbBackend.h"
#include "db/DbConv.h"
#include "db/DbSession.h"

namespace DbRow {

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
