#include "db/DbLock.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "db/DbSession.h"

namespace {

const std::string kLockSql = "select pg_try_advisory_lock(" + std::to_string(kDbLockSpace) + ", $1::int4)";
const std::string kUnlockSql = "select pg_advisory_unlock(" + std::to_string(kDbLockSpace) + ", $1::int4)";
DbStmt kPgLock = DB_STMT("Db_PersonLock", kLockSql.c_str());
DbStmt kPgUnlock = DB_STMT("Db_PersonUnlock", kUnlockSql.c_str());
DbStmt kSqliteFile = DB_STMT("Db_DatabaseFile", "select file from pragma_database_list where name='main'");

// The open lock file of the SQLite database the session uses, kept open while the session lasts (closing
// it drops its locks; Db_Close does, and every new session begins with it).
int g_fd = -1;
std::string g_fdFile;

bool IsPg() {
  DbBackend* be = Db_Session();
  return be && strcmp(be->Kind(), "postgresql") == 0;
}

bool True(const char* v) { return strcmp(v, "t") == 0 || strcmp(v, "true") == 0 || strcmp(v, "1") == 0; }

// Gives the lock file the database file's mode and group (and, for root, its owner), so that every user
// who may write the database may lock in it: where the process made the file, and where the file has one
// name and is the process's own (root: the database owner's or root's), so that a hard link planted at
// the name cannot lend another file that mode. Where the process may not, the file stays as it is.
void FollowDatabase(int fd, const struct stat& lock, const struct stat& db, bool made) {
  const bool root = geteuid() == 0;
  const bool ours = lock.st_uid == geteuid() || (root && lock.st_uid == db.st_uid);
  if (!made && (lock.st_nlink != 1 || !ours)) return;
  const mode_t mode = db.st_mode & 0666;  // a chmod, so that the umask leaves the group's bits alone
  if ((lock.st_mode & 07777) != mode && fchmod(fd, mode) != 0) return;
  if (root && (lock.st_uid != db.st_uid || lock.st_gid != db.st_gid)) {
    if (fchown(fd, db.st_uid, db.st_gid) == 0) return;
  }
  if (lock.st_gid != db.st_gid && fchown(fd, (uid_t)-1, db.st_gid) != 0) return;  // a group the process is in
}

// Opens the lock file of the database file `database` for locking, making it when missing; never through
// a symbolic link, and only a regular file. Returns the descriptor, or -1 with *error one line naming the
// file, what is wrong and what to do.
int OpenLockFile(const std::string& database, std::string* error) {
  const std::string file = Db_LockFileOf(database);
  struct stat db;
  if (stat(database.c_str(), &db) != 0) {
    *error = "the database file " + database + " cannot be looked at: " + strerror(errno);
    return -1;
  }
  // O_NONBLOCK: a FIFO put at the name must not hold the open; it is refused below as no regular file.
  const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd = -1;
  bool made = false;
  for (int tries = 0; fd < 0 && tries < 10; tries++) {
    fd = open(file.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) break;
    fd = open(file.c_str(), flags | O_CREAT | O_EXCL, db.st_mode & 0666);  // another process may be first
    made = fd >= 0;
    if (fd < 0 && errno != EEXIST) break;
  }
  const int err = errno;
  struct stat sb;
  const bool known = fd >= 0 ? fstat(fd, &sb) == 0 : lstat(file.c_str(), &sb) == 0;
  if (known && S_ISLNK(sb.st_mode)) {
    *error = "the lock file " + file + " is a symbolic link: remove it (the batch makes the lock file itself, " +
             "beside the database file, and never locks through a link)";
  } else if (known && !S_ISREG(sb.st_mode)) {
    *error = "the lock file " + file + " is no regular file: remove it, and the batch makes it afresh";
  } else if (fd < 0 && known && (err == EACCES || err == EPERM)) {
    *error = "the lock file " + file + " cannot be opened for locking by user " + Db_UserName(geteuid()) + " (mode " +
             Db_ModeText(sb.st_mode) + ", owner " + Db_UserName(sb.st_uid) + ", group " + Db_GroupName(sb.st_gid) +
             "): give it the database file's group and mode (chgrp " + Db_GroupName(db.st_gid) + " " + file +
             "; chmod " + Db_ModeText(db.st_mode & 0666) + " " + file + "), or remove it while no batch runs";
  } else if (fd < 0) {
    *error = "the lock file " + file + " cannot be " + (err == ENOENT || err == EACCES ? "made" : "opened") + ": " +
             strerror(err) + ": the batch's user must be able to make and write it beside the database file";
  } else {
    if (known) FollowDatabase(fd, sb, db, made);
    return fd;
  }
  if (fd >= 0) close(fd);
  return -1;
}

// The descriptor of the session's lock file, or -1 (*error says why).
int LockFile(std::string* error) {
  if (g_fd >= 0) return g_fd;
  std::unique_ptr<DbRows> rows;
  DbStatus st = Db_Query(kSqliteFile, nullptr, 0, &rows);
  if (st || !rows->Next() || !*rows->Text(0)) {
    *error = "the database file's name cannot be read";
    return -1;
  }
  int fd = OpenLockFile(rows->Text(0), error);
  if (fd < 0) return -1;
  g_fd = fd;
  g_fdFile = Db_LockFileOf(rows->Text(0));
  return fd;
}

DbStatus FileLock(const char* pnr, short type, std::string* error) {
  std::string ignored;
  int fd = LockFile(error ? error : &ignored);
  if (fd < 0) return kDbOther;
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(Db_PersonKey(pnr));
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return kDbOk;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return kDbDuplicate;
    if (error) *error = std::string("cannot lock ") + g_fdFile + ": " + strerror(errno);
    return kDbOther;
  }
}

DbStatus PgLock(const char* pnr, std::string* error) {
  DbArg a[] = {DbArgInt(static_cast<int32_t>(Db_PersonKey(pnr)))};
  std::unique_ptr<DbRows> rows;
  DbStatus st = Db_Query(kPgLock, a, 1, &rows);
  if (st == kDbOk && !rows->Next()) st = kDbNoData;
  if (st) {
    if (error) *error = Db_Session() ? Db_Session()->LastError() : "";
    return st;
  }
  return True(rows->Text(0)) ? kDbOk : kDbDuplicate;
}

}  // namespace

uint32_t Db_PersonKey(const char* pnr) {
  size_t n = strlen(pnr);
  bool digits = n > 0 && n <= 8;
  uint32_t value = 0;
  for (size_t i = 0; digits && i < n; i++) {
    digits = pnr[i] >= '0' && pnr[i] <= '9';
    value = value * 10 + static_cast<uint32_t>(pnr[i] - '0');
  }
  if (digits) return value;
  uint32_t h = 2166136261u;  // FNV-1a
  for (const char* p = pnr; *p; p++) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return h | 0x80000000u;
}

std::string Db_LockFileOf(const std::string& database) {
  return database.empty() ? std::string() : database + DB_LOCK_FILE_SUFFIX;
}

DbStatus Db_PersonLocksOpen(std::string* error) {
  if (!Db_Session()) return kDbNotConnected;
  if (IsPg()) return kDbOk;
  return LockFile(error) >= 0 ? kDbOk : kDbOther;
}

DbStatus Db_PersonLock(const char* pnr, std::string* error) {
  if (!Db_Session()) return kDbNotConnected;
  DbStatus st = IsPg() ? PgLock(pnr, error) : FileLock(pnr, F_WRLCK, error);
  if (st == kDbOk) Db_FenceWrites(true);  // on the connection the lock was taken on
  return st;
}

DbStatus Db_PersonUnlock(const char* pnr) {
  Db_FenceWrites(false);
  if (!Db_Session()) return kDbNotConnected;
  if (!IsPg()) return FileLock(pnr, F_UNLCK, nullptr);
  DbArg a[] = {DbArgInt(static_cast<int32_t>(Db_PersonKey(pnr)))};
  std::unique_ptr<DbRows> rows;
  DbStatus st = Db_Query(kPgUnlock, a, 1, &rows);
  if (st == kDbOk && !rows->Next()) st = kDbNoData;
  if (st) return st;
  return True(rows->Text(0)) ? kDbOk : kDbNoData;
}

void Db_PersonLocksClose() {
  Db_FenceWrites(false);
  if (g_fd >= 0) close(g_fd);
  g_fd = -1;
  g_fdFile.clear();
}

bool Db_PersonLockLost() { return Db_WritesFenced(); }

std::string Db_UserName(uid_t uid) {
  const struct passwd* pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

std::string Db_GroupName(gid_t gid) {
  const struct group* gr = getgrgid(gid);
  return gr ? gr->gr_name : std::to_string(gid);
}

std::string Db_ModeText(mode_t mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", (unsigned)(mode & 07777));
  return text;
}
