// The database session: one per process, opened by dbConnect and ended with the process.
#ifndef QUINDREL_DB_DBDB_H
#define QUINDREL_DB_DBDB_H

#include <functional>
#include <memory>
#include <string>

#include "db/DbBackend.h"
#include "db/DbConv.h"

// Reads LOGIN, PASS and NET8 from the configuration file and connects with them as three values (as
// Db_OpenService takes them), so that a "/" in the login or an "@" in the password stays where it
// belongs. The net service chooses the backend (see Db_Open). A database that lacks an index that
// running beside other runs rests on is refused (kDbNoTable; Db_LastOpenError names it). So is one the
// process cannot write (kDbReadOnly: an SQLite file, its folder or its -wal/-shm files, a PostgreSQL
// session that is read-only or a login without the rights of the batch's writes), and an SQLite database
// whose person-lock file cannot be opened for locking (kDbOther: a link, no regular file, no rights);
// DbConnectTry::refusal then says why and what to do. Returns 0, or a negative status and no session;
// Db_LastConnect tells what was tried.
DbStatus dbConnect();

// What the last dbConnect tried, for the batch's report of a failed connect. Nothing in it holds a
// password: the service is masked (Db_MaskService), and error has every password it could hold masked.
struct DbConnectTry {
  std::string ini;      // the configuration file's path, as the batch uses it
  bool iniFound;        // it could be opened for reading
  std::string login;    // LOGIN ("" when none is configured)
  std::string service;  // NET8, masked
  std::string error;    // why the open failed, the database's own text ("" after a success)
  bool opened;          // the database was reached: its tables or indexes failed the check
  std::string refusal;  // the database was refused for what the operator must mend: why and what to do
};
const DbConnectTry& Db_LastConnect();

// Commits the session's transaction; the session stays connected. A failing commit goes unnoticed.
void dbCommit();

// Opens the session from a connect string "login/password@service". A service that is a PostgreSQL URI
// ("postgresql://", "postgres://") or a libpq keyword/value string (it contains "=") connects to
// PostgreSQL with login and password as user and password; anything else names an SQLite file (an
// optional "sqlite:" prefix removed), which must exist and hold the program's tables. An open session is
// closed first. Returns 0 or a negative status (no session then).
DbStatus Db_Open(const char* connect);

// Opens the session on a net service (the forms of Db_OpenService, "ini:" too, with no login or password
// of its own) on a server that takes writes, for the tools that compute inside a transaction they roll
// back: a standby cannot run it and would show a day without its rows. A service whose first answering
// host takes no writes is opened again with libpq keeping to one that does (PGTARGETSESSIONATTRS
// read-write; a target_session_attrs the service sets itself stands): the primary, where the service names
// it too. Returns 0; kDbReadOnly, with no session, when no server that takes writes answered; or the
// status of the failed open (Db_LastOpenError says why).
DbStatus Db_OpenWritable(const char* service);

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

// Opens a backend on a net service name, in the forms Db_Open takes (login and password go to
// PostgreSQL), or "ini:" / "ini:PATH": the database of the configuration file (Ini_Path(), or PATH) with
// its LOGIN and PASS, so that no password need stand on a command line. With create, a missing SQLite
// file is created and every missing table and index is created on either backend. On failure *status is
// negative, *error says why (any password masked), and nullptr is returned.
std::unique_ptr<DbBackend> Db_OpenService(const char* service, const char* login, const char* password, bool create,
                                          DbStatus* status, std::string* error);

// The same for reading only: an SQLite file opened read-only (left byte for byte as it was), a PostgreSQL
// session whose transactions are all read-only. Nothing is created.
std::unique_ptr<DbBackend> Db_OpenServiceReadOnly(const char* service, DbStatus* status, std::string* error);

// Why the last Db_Open failed ("" after a success).
const char* Db_LastOpenError();

// The net service name as it may be shown: the password of a libpq keyword/value string
// ("password=..."), of a URI's user part ("postgresql://user:...@host") and of a URI's query
// ("?password=...") replaced by "***". Anything else comes back as it is.
std::string Db_MaskService(const char* service);

// The net service name as a tool shows it: masked, and for "ini:" the configuration file's own net
// service followed by " (from PATH)".
std::string Db_ServiceShown(const char* service);

// Closes the session and forgets every prepared statement. Harmless without a session.
void Db_Close();

// Test seam, never called by the program: puts be in the session's place and returns the backend it
// replaces (nullptr without a session). The tests wrap the session's backend in one that fails chosen
// statements, to reach the error paths without breaking the database.
std::unique_ptr<DbBackend> Db_SwapSession(std::unique_ptr<DbBackend> be);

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

// The rollback-only session: from Db_RollbackOnlyBegin on, everything the session runs stays inside one
// transaction, which Db_RollbackOnlyEnd rolls back. Writes keep their rule, with a release of their
// savepoint where the commit was; reads see the writes made before them; a failed statement is rolled
// back to its own savepoint, so that the transaction goes on; dbCommit and Db_Tidy do nothing. So a
// computation can run as the batch runs it, its rows be read back, and nothing of it stay. On SQLite the
// transaction holds the write lock from its start (other writers wait for it, readers do not).
// Begin returns 0, or the status of the failed begin (the session is then as before), kDbNotConnected
// without a session, kDbOther when the mode is on already.
DbStatus Db_RollbackOnlyBegin();

// Rolls the transaction back and gives the session back its ordinary rule. The session stays open but
// writes nothing more, except in the mode again, until it is closed: an SQLite session refreshes no
// statistics when it closes.
// Harmless when the mode is off.
void Db_RollbackOnlyEnd();

// Gives back the space of a table's deleted rows where the database keeps it until asked (PostgreSQL).
void Db_Tidy(const char* table);

// Splits "login/password@service" at the first "/" and the first "@" after it. Returns false when a
// separator is missing.
bool Db_SplitConnect(const char* connect, char* login, size_t nlogin, char* password, size_t npassword,
                     char* service, size_t nservice);

#endif  // QUINDREL_DB_DBDB_H
