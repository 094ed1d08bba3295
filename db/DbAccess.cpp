#include "db/DbAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>
#include <string>

#include "db/DbLock.h"

static std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

// Gives the -wal and -shm files of the database file at `file` (stated in *db) back the write bits the
// database file has, where the process may change them: SQLite gave them the database's mode when it
// made them, and a later chmod of the database alone leaves them behind. Returns "" or, for a file it
// cannot mend, one line saying what to do.
std::string DbAccess_MendJournalModes(const std::string& file, const struct stat& db) {
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string name = file + suffix;
    struct stat sb;
    if (lstat(name.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) continue;  // SQLite itself never follows a link
    const mode_t missing = (db.st_mode & 0222) & ~sb.st_mode;
    if (!missing) continue;
    // Only a file of one name, owned by the process or, for root, by the database's owner: a hard link
    // put there must not lend another file the database's mode.
    const bool mine = sb.st_uid == geteuid() || (geteuid() == 0 && sb.st_uid == db.st_uid);
    if (sb.st_nlink == 1 && mine && chmod(name.c_str(), (sb.st_mode | missing) & 07777) == 0) continue;
    return "the file " + name + " beside the database is mode " + Db_ModeText(sb.st_mode) + ", owner " +
           Db_UserName(sb.st_uid) + ", while the database file is mode " + Db_ModeText(db.st_mode) +
           ": give it the database file's mode (chmod " + Db_ModeText(db.st_mode & 0666) + " " + name + ")";
  }
  return "";
}

// Whether the process may write path, by its effective user and groups as open() decides.
static bool Writable(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// Why the process cannot write the database it opened, after SQLite failed a write with msg: the file,
// its folder (where SQLite makes its -wal and -shm files), or one of those files.
std::string DbAccess_ReadOnlyWhy(const std::string& file, const char* msg) {
  const std::string user = Db_UserName(geteuid());
  const std::string folder = FolderOf(file);
  struct stat db;
  if (stat(file.c_str(), &db) == 0 && !Writable(file))
    return "the database file " + file + " is read-only to user " + user + " (mode " + Db_ModeText(db.st_mode) +
           ", owner " + Db_UserName(db.st_uid) + "): make it writable for that user (chmod, chown), then run again";
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string name = file + suffix;
    if (access(name.c_str(), F_OK) == 0 && !Writable(name))
      return "the file " + name + " beside the database is read-only to user " + user +
             ": give it the database file's mode and owner, then run again";
  }
  if (!Writable(folder))
    return "the folder " + folder + " of the database file is read-only to user " + user +
           ", and SQLite makes its -wal and -shm files there: make the folder writable for that user, then "
           "run again";
  return "the database file " + file + " takes no writes: " + msg;
}

bool DbAccess_ReadOnlyCode(int rc) { return (rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_CANTOPEN; }

// Tries a write that is rolled back, without waiting for another process's lock (a lock held says
// nothing about the rights): "" when nothing refused it, else ReadOnlyWhy.
std::string DbAccess_WriteProbe(sqlite3* db, const std::string& file, int busyMs) {
  sqlite3_busy_timeout(db, 0);
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_exec(db, "CREATE TABLE main.Db_WriteProbe (x)", nullptr, nullptr, nullptr);
    std::string msg = sqlite3_errmsg(db);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, busyMs);
    return DbAccess_ReadOnlyCode(rc) ? DbAccess_ReadOnlyWhy(file, msg.c_str()) : "";
  }
  std::string msg = sqlite3_errmsg(db);
  sqlite3_busy_timeout(db, busyMs);
  return DbAccess_ReadOnlyCode(rc) ? DbAccess_ReadOnlyWhy(file, msg.c_str()) : "";
}
