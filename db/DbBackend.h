// The database backend behind the one session: SQLite (embedded) or PostgreSQL (libpq). This is the one
// place where the program uses a class hierarchy; the table operations above it are plain functions.
//
// Statement texts are written once, in one dialect: placeholders $1..$n, and these tokens, which each
// backend spells its own way:
//   {sysdate}   the local date and time of the database clock, to the second
//   {today}     today at midnight
//   {d:Col}     the date column Col as it is compared with bound ISO texts; SQLite compares
//               datetime(Col), so that every SQLite time-value text compares in time order, and the
//               schema indexes that expression
//   {ymd:Col}   the date column Col as the text yyyymmdd, comparing byte by byte
//   {hms:Col}   the date column Col's time of day as the text HHMMSS
//   {rowid}     the row's own identity (rowid, ctid), to name one of two rows alike in every column
// The calendar's schema prefix "KvSystem." stays on PostgreSQL and is dropped on SQLite, whose one file
// holds every table.
// Bound date values are ISO texts "YYYY-MM-DD HH:MM:SS"; selected date columns are converted with the
// Db_Iso* functions of DbConv.h.
#ifndef QUINDREL_DB_DBBACKEND_H
#define QUINDREL_DB_DBBACKEND_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/DbConv.h"

// A value bound to a placeholder. Texts are borrowed for the duration of the call.
struct DbArg {
  enum Kind : uint8_t { kNull, kInt, kDouble, kText } kind;
  int64_t i;
  double d;
  const char* s;
};
inline DbArg DbArgInt(int64_t v) { return DbArg{DbArg::kInt, v, 0.0, nullptr}; }
inline DbArg DbArgDbl(double v) { return DbArg{DbArg::kDouble, 0, v, nullptr}; }
inline DbArg DbArgText(const char* v) { return DbArg{DbArg::kText, 0, 0.0, v}; }
inline DbArg DbArgNull() { return DbArg{DbArg::kNull, 0, 0.0, nullptr}; }
// An ISO date text that is empty binds NULL (an empty stamp is stored as NULL).
inline DbArg DbArgDate(const char* iso) { return iso && *iso ? DbArgText(iso) : DbArgNull(); }

// One statement of the program: written once, prepared once per session on first use.
struct DbStmt {
  const char* name;  // the operation; writes name their savepoint "<name>_Sp"
  const char* sql;
  int slot;          // assigned on first use; -1 until then
};
#define DB_STMT(name, sql) DbStmt{name, sql, -1}

// A result set, read in full when the statement ran: later writes and commits do not change it.
class DbRows {
 public:
  virtual ~DbRows() = default;
  virtual bool Next() = 0;                     // moves to the next row; false past the last
  virtual bool Seek(long row) = 0;             // moves to row (from 0); false, and past the last, outside
  virtual int Columns() const = 0;
  virtual long Count() const = 0;              // rows in the whole result set
  virtual bool IsNull(int col) const = 0;
  // The column as a 64-bit integer: 0 with *v set, or kDbBadNumber with *v = 0 when it holds a number
  // outside the 64-bit range (SQLite keeps such a number, and a text of 20 digits in an integer column,
  // as REAL; 1e300 and infinities alike). NULL and a text that is no number give 0.
  virtual DbStatus ToInt(int col, int64_t* v) const = 0;
  int64_t Int(int col) const {                 // the same, 0 where ToInt fails (counts, tests)
    int64_t v = 0;
    ToInt(col, &v);
    return v;
  }
  virtual double Dbl(int col) const = 0;       // 0.0 for NULL
  virtual const char* Text(int col) const = 0; // "" for NULL; valid until the next Next()
  virtual const char* Name(int col) const = 0; // the column's name in the select list
};

class DbBackend {
 public:
  virtual ~DbBackend() = default;
  virtual const char* Kind() const = 0;  // "sqlite" or "postgresql"

  // Runs a query and reads its whole result set into *rows. Returns 0 or a negative status.
  virtual DbStatus Query(DbStmt& stmt, const DbArg* args, int nargs, std::unique_ptr<DbRows>* rows) = 0;

  // Runs one insert, update or delete under the write rule: a savepoint "<name>_Sp" before it, a commit
  // when it changed a row, a rollback to the savepoint otherwise. Returns 0, kDbNoData when no row was
  // changed, or a negative status; nothing of a failed write stays.
  virtual DbStatus Write(DbStmt& stmt, const DbArg* args, int nargs) = 0;

  // Sends one write under the write rule without waiting for its answer, where the backend can
  // (PostgreSQL's pipeline): true, and Answers hands its status on later, in the order the writes were
  // sent; each write still commits on its own. False: the write has run, with its status in *st, after
  // every write sent before it has been answered. The default runs Write.
  virtual bool WriteQueued(DbStmt& stmt, const DbArg* args, int nargs, DbStatus* st) {
    *st = Write(stmt, args, nargs);
    return false;
  }

  // Appends the statuses of the queued writes answered so far to *out, in the order they were sent, and
  // forgets them; with wait, first reads the answer of every write sent.
  virtual void Answers(std::vector<DbStatus>* out, bool wait) {
    (void)out;
    (void)wait;
  }

  // Sends a query ahead, where the backend can (PostgreSQL's pipeline): a later Query of the same statement
  // with the same values takes its result instead of asking again. The caller sends only reads that no
  // write between the two changes. The default does nothing.
  virtual void Prefetch(DbStmt& stmt, const DbArg* args, int nargs) {
    (void)stmt;
    (void)args;
    (void)nargs;
  }

  // Forgets the results of queries sent ahead and not taken.
  virtual void PrefetchForget() {}

  // Runs one statement as it is, without the write rule: for bulk loading inside a transaction the
  // caller opens and ends with Exec("BEGIN") / Exec("COMMIT"). Returns 0 or a negative status.
  virtual DbStatus Run(DbStmt& stmt, const DbArg* args, int nargs) = 0;

  // Runs one insert, update or delete inside the transaction the caller holds, with no savepoint,
  // commit or rollback of its own: 0, kDbNoData when it changed no row, or a negative status. The
  // rollback-only session (DbRollback.h) builds its write rule on it; a backend without it fails every write
  // of such a session.
  virtual DbStatus Change(DbStmt& stmt, const DbArg* args, int nargs) {
    (void)stmt, (void)args, (void)nargs;
    return kDbOther;
  }

  // Runs statement texts without parameters (schema, maintenance). Returns 0 or a negative status.
  virtual DbStatus Exec(const char* sql) = 0;

  // Gives back the space of deleted rows of a table that is written and emptied all the time (the work
  // list), where the database does not do it by itself. Failures go unnoticed.
  virtual void Tidy(const char* table) = 0;

  // Commits whatever the session has open; failures go unnoticed.
  virtual void Commit() = 0;

  // The statement text as this backend runs it (the dialect's tokens and placeholders spelled out).
  virtual std::string Dialect(const char* sql) const = 0;

  // The message of the last failure, for the companion tool and for tests.
  virtual std::string LastError() const = 0;

  // How often the session connected again after losing its connection. The server drops what the old
  // connection held (its advisory locks among it). The default: never.
  virtual long Reconnects() const { return 0; }

  // Whether the session takes writes now: 0, kDbReadOnly (a PostgreSQL standby in recovery, or a session
  // whose transactions are read-only), or the status of the failed question. The default: it does.
  virtual DbStatus Writable() { return kDbOk; }

  // True once a lost connection could not be made again within Db_ReconnectWaitSeconds: every statement
  // fails at once from then on. The default: never.
  virtual bool GivenUp() const { return false; }
};

// Opens a backend. service is the net service name: a PostgreSQL URI or keyword/value string, or an
// SQLite path. On failure *status is negative, *error says why, and nullptr is returned.
std::unique_ptr<DbBackend> Db_OpenSqlite(const char* path, bool create, DbStatus* status, std::string* error);
// The same for the batch, which must write: refused with kDbReadOnly, and in *error one line saying why and
// what to do, when the process cannot write the file, its folder or its -wal and -shm files; refused before
// its first read when the file itself is read-only, so that SQLite makes no -wal or -shm file for it.
std::unique_ptr<DbBackend> Db_OpenSqliteToWrite(const char* path, DbStatus* status, std::string* error);
// The same file opened for reading only: every write fails, and the file is left byte for byte as it was.
std::unique_ptr<DbBackend> Db_OpenSqliteReadOnly(const char* path, DbStatus* status, std::string* error);
// A PostgreSQL session for writing (writes) keeps to servers that take writes when it connects again
// after a loss, if it took them when it opened; one for reading only has every transaction read-only.
std::unique_ptr<DbBackend> Db_OpenPg(const char* conninfo, const char* user, const char* password,
                                     DbStatus* status, std::string* error, bool writes = true);

// How long a PostgreSQL session that lost its connection tries to make it again:
// QUINDREL_RECONNECT_WAIT_S seconds, 300 when unset. Cannot fail.
int Db_ReconnectWaitSeconds();

// From now on SQLite databases are opened as they are found: the journal mode stays what it is (the
// batch's own sessions switch it to WAL) and a close refreshes no statistics, so that a command which
// must change nothing leaves every byte of the file as it was.
void Db_LeaveAsFound();

// True when the net service name chooses PostgreSQL.
bool Db_IsPgService(const char* service);

// The times a PostgreSQL session of this process waited for an answer it needed that was not there yet
// (round trips awaited), for the benchmark; 0 without one. Cannot fail.
long Db_PgWaits();

// Gives every statement its slot in the backends' caches of prepared statements, on first use.
int Db_StmtSlot(DbStmt& stmt);

#endif  // QUINDREL_DB_DBBACKEND_H
