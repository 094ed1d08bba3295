// Whether the process can write an SQLite database. SQLite opens a file it may not write read-only
// without a word, and every write of a run then fails; it makes the -wal and -shm files with the database
// file's mode of that moment, so a database that was read-only once kept a read-only -shm after it was
// made writable again, and every later run failed its writes too. The batch's open (db/DbSqlite.cpp)
// asks these before it computes anything.
#ifndef QUINDREL_DB_DBACCESS_H
#define QUINDREL_DB_DBACCESS_H

#include <sqlite3.h>
#include <sys/stat.h>

#include <string>

// Gives the -wal and -shm files of the database file `file` (stated in db) back the write bits the
// database file has, where the process may: "" or, for a file it cannot mend, one line saying what to do.
std::string DbAccess_MendJournalModes(const std::string& file, const struct stat& db);

// Why the process cannot write the database file `file`, after SQLite refused a write with msg: the
// file, its folder, or its -wal or -shm file; one line saying what to do. Cannot fail.
std::string DbAccess_ReadOnlyWhy(const std::string& file, const char* msg);

// Is an SQLite result code one of a database the process cannot write?
bool DbAccess_ReadOnlyCode(int rc);

// Tries a write on db that is rolled back, without waiting for another process's lock (busyMs is set
// back afterwards): "" when nothing refused it, else DbAccess_ReadOnlyWhy.
std::string DbAccess_WriteProbe(sqlite3* db, const std::string& file, int busyMs);

#endif  // QUINDREL_DB_DBACCESS_H
