// The database session: one per process, opened by dbConnect and ended with the process. This unit
// opens and closes it, with the connect's checks and refusals; the statements run on it (DbSession.h),
// the rolled-back transaction (DbRollback.h) and the net service names (DbService.h) come with it for
// the callers outside db/, while the units of db/ include the part they use.
#ifndef QUINDREL_DB_DBDB_H
#define QUINDREL_DB_DBDB_H

#include <memory>
#include <string>

#include "db/DbBackend.h"
#include "db/DbConv.h"
#include "db/DbRollback.h"
#include "db/DbService.h"
#include "db/DbSession.h"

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

// Opens the session from a connect string "login/password@service". A service that is a PostgreSQL URI
// ("postgresql://", "postgres://") or a libpq keyword/value string (it contains "=") connects to
// PostgreSQL with login and password as user and password; anything else names an SQLite file (an
// optional "sqlite:" prefix removed), which must exist and hold the program's tables. An open session is
// closed first. Returns 0 or a negative status (no session then).
DbStatus Db_Open(const char* connect);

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

// Closes the session and forgets every prepared statement. Harmless without a session.
void Db_Close();

#endif  // QUINDREL_DB_DBDB_H
