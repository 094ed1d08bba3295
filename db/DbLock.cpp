#include "db/DbLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "db/DbDb.h"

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

long g_reconnects = 0;  // the session's reconnects when the last lock was taken
bool g_held = false;    // a lock is held: taken and not given back

bool IsPg() {
  DbBackend* be = Db_Session();
  return be && strcmp(be->Kind(), "postgresql") == 0;
}

bool True(const char* v) { return strcmp(v, "t") == 0 || strcmp(v, "true") == 0 || strcmp(v, "1") == 0; }

// The descriptor of the session's lock file, or -1 (*error says why).
int LockFile(std::string* error) {
  if (g_fd >= 0) return g_fd;
  std::unique_ptr<DbRows> rows;
  DbStatus st = Db_Query(kSqliteFile, nullptr, 0, &rows);
  if (st || !rows->Next() || !*rows->Text(0)) {
    *error = "the database file's name cannot be read";
    return -1;
  }
  std::string file = Db_LockFileOf(rows->Text(0));
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot open the lock file " + file + ": " + strerror(errno);
    return -1;
  }
  g_fd = fd;
  g_fdFile = file;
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

DbStatus Db_PersonLock(const char* pnr, std::string* error) {
  if (!Db_Session()) return kDbNotConnected;
  DbStatus st = IsPg() ? PgLock(pnr, error) : FileLock(pnr, F_WRLCK, error);
  if (st == kDbOk) {
    g_held = true;
    g_reconnects = Db_Reconnects();  // the connection the lock was taken on
  }
  return st;
}

DbStatus Db_PersonUnlock(const char* pnr) {
  g_held = false;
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
  g_held = false;
  if (g_fd >= 0) close(g_fd);
  g_fd = -1;
  g_fdFile.clear();
}

bool Db_PersonLockLost() { return g_held && Db_Session() && Db_Reconnects() != g_reconnects; }
