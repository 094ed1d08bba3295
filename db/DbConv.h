// Shared conventions of the database layer: the status values every table operation returns, the
// fixed text widths and the conversions of date columns at the boundary. Each table's record is declared
// beside its operations (Dbstd.h, DbMel.h, DbMlt.h, DbTag.h, DbErr.h, DbBak.h).
//
// Records hold one field per selected column. A text of n characters is a buffer of n+1 bytes, always
// NUL-terminated; a column value longer than its field is cut on reading. A date column that the program
// needs as date and time is held as two fields, the date part "yyyymmdd" (<Col>Date) and the time part
// "HHMMSS" (<Col>Time).
#ifndef QUINDREL_DB_DBCONV_H
#define QUINDREL_DB_DBCONV_H

#include <cstddef>
#include <cstdint>

typedef int32_t DbStatus;

// Status values. Every database operation returns 0, kDbNoData or a negative error number; the negative
// numbers are stable and the same on both backends (README lists them).
enum : DbStatus {
  kDbOk = 0,
  kDbNoData = 1403,         // no row read, fetch past the last row, or no row matched a write
  kDbDuplicate = -1,        // a unique key already holds the values
  kDbLocked = -54,          // the database stayed locked or busy past the wait
  kDbDeadlock = -60,        // the server broke a deadlock by failing this statement
  kDbNoTable = -942,        // a table or column the statement names does not exist
  kDbNotNull = -1400,       // a NOT NULL column was given no value
  kDbTooManyRows = -1422,   // a single-row read found more than one row
  kDbBadNumber = -1722,     // a value could not be taken as a number
  kDbBadStamp = -1861,      // a date or stamp text could not be converted to a date
  kDbLogin = -1017,         // the server refused the login or password
  kDbNotConnected = -3114,  // no session, or the connection to the server was lost
  kDbReadOnly = -16000,     // the database takes no writes from this process: file, folder or login, or a
                            // server that is a standby in recovery or has transaction_read_only on
  kDbNoService = -12154,    // the net service names no reachable database (file missing, server refused)
  kDbTooLarge = -12899,     // a value does not fit its column
  kDbOther = -20000,        // any other failure of the database
};

// Text widths in characters (buffers are one byte longer).
enum {
  kLenDate = 8,    // yyyymmdd
  kLenTime = 6,    // HHMMSS
  kLenStamp = 14,  // yyyymmddHHMMSS
};

// ---------------------------------------------------------------------------------------------------
// Conversions at the boundary. Inside, dates travel as the fixed-width digit texts above; in the
// database they are timestamps (PostgreSQL) or ISO texts "YYYY-MM-DD HH:MM:SS" (SQLite).

// Converts a stored value (any of "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]", "YYYY-MM-DDTHH:MM[:SS]",
// "HH:MM[:SS]") into the date part, the time part or the whole stamp. NULL, or a text of no such form,
// gives the empty text. out must hold 9, 7 or 15 bytes.
void Db_IsoToDate(const char* iso, char* out);
void Db_IsoToTime(const char* iso, char* out);
void Db_IsoToStamp(const char* iso, char* out);

// Converts a stamp "yyyymmdd[HH[MM[SS]]]" (trailing blanks ignored; missing time fields are 0) into
// "YYYY-MM-DD HH:MM:SS". Returns 0 and fills out (20 bytes); 1 when the stamp is empty (the column gets
// NULL); kDbBadStamp when it is no valid date and time (out is then empty).
DbStatus Db_StampToIso(const char* stamp, char* out);

// The smallest ISO moment t whose stamp text is >= bound (Db_StampCeil) or the largest whose stamp text
// is <= bound (Db_StampFloor), comparing byte by byte as the database compares text. This turns a text
// comparison on a formatted column into a range on the column itself, which an index can serve. width
// is the length of the formatted text being compared (8 for a date, 14 for a stamp). Returns false
// when no such moment exists (the comparison can never hold).
bool Db_StampCeil(const char* bound, int width, char* iso);
bool Db_StampFloor(const char* bound, int width, char* iso);

// Copies src into a field of n characters (dst holds n+1 bytes), cutting a longer text. NULL gives "".
void Db_CopyText(char* dst, const char* src, size_t n);
template <size_t N>
inline void Db_Copy(char (&dst)[N], const char* src) { Db_CopyText(dst, src, N - 1); }

#endif  // QUINDREL_DB_DBCONV_H
