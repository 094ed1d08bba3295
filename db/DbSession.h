// The session's statements: the one backend of the process that every table operation runs on, the
// writes whose status comes later, and the counts of what ran. Opening and closing the session is
// DbDb.h's.
#ifndef QUINDREL_DB_DBSESSION_H
#define QUINDREL_DB_DBSESSION_H

#include <functional>
#include <memory>

#include "db/DbBackend.h"
#include "db/DbConv.h"

// The session's backend, or nullptr when not connected.
DbBackend* Db_Session();

// How often the session's backend connected again since it opened (DbBackend::Reconnects); 0 without one.
long Db_Reconnects();

// True once the session's backend lost its connection and could not make it again within
// Db_ReconnectWaitSeconds (DbBackend::GivenUp): every statement fails at once from then on, and a run
// stops. False without a session.
bool Db_ConnectionGivenUp();

// Whether the session takes writes: 0, kDbReadOnly (a PostgreSQL standby in recovery, or read-only
// transactions), kDbNotConnected without a session, or the status of the failed question.
DbStatus Db_SessionWritable();

// Statement helpers for the table operations: run on the session, kDbNotConnected without one.
DbStatus Db_Query(DbStmt& stmt, const DbArg* args, int nargs, std::unique_ptr<DbRows>* rows);
DbStatus Db_Write(DbStmt& stmt, const DbArg* args, int nargs);

// Writes whose status is only reported. Db_Later runs op, a table operation that makes one write: its
// statement is sent without waiting for the answer where the backend can, and done receives the status,
// once, in the order the statements were issued: before the answer of any later statement is taken, and
// at the latest by Db_Flush. A status op returns without running its statement (a value no statement
// could store) reaches done at once, after those of every write sent before it.
void Db_Later(const std::function<DbStatus()>& op, std::function<void(DbStatus)> done);

// Runs op, a table operation that makes one write, at once and returns its status. A negative status op
// returns without running its statement counts among the failed writes, as a failed statement does (for
// Db_Later's writes Db_Later counts it).
DbStatus Db_WriteNow(const std::function<DbStatus()>& op);

// Waits for the answers of the writes sent by Db_Later and hands their statuses on. Every message-log
// record is written after it, so that the log keeps the order of the statements.
void Db_Flush();

// Reads whose values are known in advance travel together: Db_Prefetch sends a query ahead (PostgreSQL's
// pipeline), and the next Db_Query of that statement with the same values takes its result. The caller
// sends ahead only reads whose tables no write between the two changes. Db_PrefetchForget drops the
// results not taken, so that none is taken once it may be stale.
void Db_Prefetch(DbStmt& stmt, const DbArg* args, int nargs);
void Db_PrefetchForget();

// Commits the session's transaction; the session stays connected. A failing commit goes unnoticed.
void dbCommit();

// Gives back the space of a table's deleted rows where the database keeps it until asked (PostgreSQL).
void Db_Tidy(const char* table);

// Test seam, never called by the program: puts be in the session's place and returns the backend it
// replaces (nullptr without a session). The tests wrap the session's backend in one that fails chosen
// statements, to reach the error paths without breaking the database.
std::unique_ptr<DbBackend> Db_SwapSession(std::unique_ptr<DbBackend> be);

// Internal to db/: puts be in the session's place and returns the backend it replaces, flushing nothing
// and forgetting no cache (the caller does what its change needs). Db_SessionStart is the open's: it
// also starts the statement trace when QUINDREL_TRACE names a file.
std::unique_ptr<DbBackend> Db_SessionReplace(std::unique_ptr<DbBackend> be);
void Db_SessionStart(std::unique_ptr<DbBackend> be);

// The writes' fence of the person locks (DbLock.h): while it is up, the session writes nothing
// (kDbNotConnected) once its backend has connected again since the fence went up, as a lock taken on the
// old connection went with it. Up raises it anew on the connection of now; down lowers it.
void Db_FenceWrites(bool up);

// Whether the fence is up and the backend has connected again since: false without a session.
bool Db_WritesFenced();

// Statements run on the session since the process started, for the batch's statistics: writes (each
// with its savepoint and commit), single-row reads, and cursor opens; and the writes that failed (a
// negative status, also one refused before its statement ran, through Db_Later or Db_WriteNow; a write
// that changed no row, 1403, has not failed).
struct DbCounts {
  long writes;
  long reads;
  long cursors;
  long writesFailed;
};
DbCounts Db_GetCounts();

// The first write that failed since the process started: the name of its statement ("" for a write
// refused before its statement ran) and its status; the first that was no unique key's refusal where
// there is one. name is nullptr while none failed. Cannot fail.
struct DbFailedWrite {
  const char* name;
  DbStatus status;
};
DbFailedWrite Db_FirstFailedWrite();

#endif  // QUINDREL_DB_DBSESSION_H
