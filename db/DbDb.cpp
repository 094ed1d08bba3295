// The session: one backend per process, chosen by the net service name, opened with its checks.
#include "db/DbDb.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "db/DbBackend.h"
#include "db/DbCache.h"
#include "db/DbLock.h"
#include "db/DbSchema.h"
#include "runtime/Ini.h"

static std::string g_error;  // why the last open failed, for the companion tool

const char* Db_LastOpenError() { return g_error.c_str(); }

// Whether SQLite would open the name as a database that no file keeps: "", ":memory:", a "file:" URI whose
// path is empty or ":memory:", or one whose query asks for mode=memory or the memdb VFS.
static bool KeepsNothing(const char* name) {
  if (!*name || strcmp(name, ":memory:") == 0) return true;
  if (strncasecmp(name, "file:", 5) != 0) return false;
  std::string uri = name + 5;
  size_t end = uri.find_first_of("?#");
  std::string path = uri.substr(0, end);
  if (path.compare(0, 2, "//") == 0) {  // an authority ("//localhost") comes before the path
    size_t slash = path.find('/', 2);
    path = slash == std::string::npos ? "" : path.substr(slash);
  }
  if (path.empty() || path == ":memory:") return true;
  std::string query = end == std::string::npos || uri[end] == '#' ? "" : uri.substr(end + 1);
  query = query.substr(0, query.find('#'));
  for (size_t at = 0; at <= query.size();) {
    size_t amp = query.find('&', at);
    std::string param = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    for (char& ch : param) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    if (param == "mode=memory" || param == "vfs=memdb") return true;
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return false;
}

// Opens the backend the net service chooses.
static std::unique_ptr<DbBackend> OpenBackend(const char* service, const char* login, const char* password,
                                              bool create, bool readOnly, bool mustWrite, DbStatus* status,
                                              std::string* error) {
  std::unique_ptr<DbBackend> be;
  if (Db_IsPgService(service)) {
    // Every transaction of a reader's session refuses writes, so it cannot change a row by mistake.
    be = Db_OpenPg(service, login, password, status, error, !readOnly);
  } else {
    if (strncmp(service, "sqlite:", 7) == 0) service += 7;
    // SQLite opens an empty name, ":memory:", and URIs naming no file or memory, as a database of its
    // own that vanishes when it is closed: a command would report success and keep nothing.
    if (KeepsNothing(service)) {
      *error = "no database file named";
      *status = kDbNoService;
      return nullptr;
    }
    be = readOnly    ? Db_OpenSqliteReadOnly(service, status, error)
         : mustWrite ? Db_OpenSqliteToWrite(service, status, error)
                     : Db_OpenSqlite(service, create, status, error);
  }
  if (be && create && (*status = Db_CreateSchema(be.get())) != kDbOk) {
    *error = be->LastError();
    be.reset();
  }
  return be;
}

static std::unique_ptr<DbBackend> OpenService(const char* service, const char* login, const char* password,
                                              bool create, bool readOnly, bool mustWrite, DbStatus* status,
                                              std::string* error) {
  if (strncmp(service, "ini:", 4) == 0) {
    // The credentials stay in the file: the command line names only the file.
    const char* path = service[4] ? service + 4 : Ini_Path();
    if (!Ini_Readable(path)) {
      *error = std::string("no configuration file ") + path;
      *status = kDbNoService;
      return nullptr;
    }
    char l[kIniConnectLen], p[kIniConnectLen], net8[kIniConnectLen];
    Ini_ReadConnectData(path, l, p, net8);
    if (!*net8 || strncmp(net8, "ini:", 4) == 0) {
      *error = std::string("the configuration file ") + path + " names no database (NET8)";
      *status = kDbNoService;
      return nullptr;
    }
    return OpenService(net8, l, p, create, readOnly, mustWrite, status, error);
  }
  std::unique_ptr<DbBackend> be = OpenBackend(service, login, password, create, readOnly, mustWrite, status, error);
  if (!be) Db_MaskPasswords(error, service, password);
  return be;
}

std::unique_ptr<DbBackend> Db_OpenService(const char* service, const char* login, const char* password, bool create,
                                          DbStatus* status, std::string* error) {
  return OpenService(service, login, password, create, false, false, status, error);
}

std::unique_ptr<DbBackend> Db_OpenServiceReadOnly(const char* service, DbStatus* status, std::string* error) {
  return OpenService(service, "", "", false, true, false, status, error);
}

// Opens the session on the three values; with mustWrite (the batch), a database the process cannot write
// is refused, and g_refusal says why and what to do.
static bool g_opened;         // the last open reached the database, and its tables or indexes failed the check
static std::string g_refusal;  // the last open was refused for a reason the operator must mend: one line

static DbStatus OpenSession(const char* login, const char* password, const char* service, bool mustWrite) {
  Db_Close();  // forgets the caches too
  g_error.clear();
  g_refusal.clear();
  g_opened = false;
  DbStatus st = kDbOk;
  // Never create an empty database on connect: a mistyped path must fail, not start afresh.
  std::unique_ptr<DbBackend> be = OpenService(service, login, password, false, false, mustWrite, &st, &g_error);
  if (!be) {
    if (st == kDbReadOnly) g_refusal = g_error;
    return st;
  }
  std::string missing;
  st = Db_CheckSchema(be.get(), &missing);
  if (st) {
    // A table that is there but may not be read (a login without the rights) is no missing table.
    g_error = st == kDbNoTable ? "the database lacks " + missing : missing + " cannot be read: " + be->LastError();
    g_opened = true;
    return st;
  }
  if (mustWrite && (st = Db_CheckWritable(be.get(), &g_refusal)) != kDbOk) {
    g_error = g_refusal;
    g_opened = true;
    return st;
  }
  Db_SessionStart(std::move(be));
  return kDbOk;
}

DbStatus Db_Open(const char* connect) {
  // The parts are at most 50 characters from the configuration, but a caller may hand anything.
  size_t n = strlen(connect) + 1;
  std::string login(n, '\0'), password(n, '\0'), service(n, '\0');
  if (!Db_SplitConnect(connect, &login[0], n, &password[0], n, &service[0], n)) {
    Db_Close();
    g_error = "connect string is not login/password@service";
    return kDbNoService;
  }
  return OpenSession(login.c_str(), password.c_str(), service.c_str(), false);
}

void Db_Close() {
  Db_Flush();
  Db_SessionReplace(nullptr);
  Db_PersonLocksClose();
  Db_CacheForget();
}

static DbConnectTry g_connect;

const DbConnectTry& Db_LastConnect() { return g_connect; }

DbStatus dbConnect() {
  char login[kIniConnectLen], password[kIniConnectLen], service[kIniConnectLen];
  Ini_GetConnectData(login, password, service);
  g_connect = DbConnectTry{Ini_Path(), Ini_Readable(Ini_Path()), login, Db_MaskService(service), "", false, ""};
  // The three values as they are: joined into "login/password@service" and split again, a login
  // holding "/" or a password holding "@" would be cut at the wrong place.
  DbStatus st = OpenSession(login, password, service, true);
  if (st == kDbOk) {
    // The batch runs beside other runs only where the indexes that keep them apart exist.
    std::string missing;
    st = Db_CheckIndexes(Db_Session(), &missing);
    if (st) {
      g_error = "the database lacks " + missing;
      g_opened = true;
      Db_Close();
    }
  }
  // An SQLite lock file that cannot be had now would leave every person unlocked later: the run stops
  // here instead of computing beside other runs without locks.
  if (st == kDbOk && (st = Db_PersonLocksOpen(&g_refusal)) != kDbOk) {
    g_error = g_refusal;
    g_opened = true;
    Db_Close();
  }
  g_connect.error = g_error;
  g_connect.opened = g_opened;
  g_connect.refusal = g_refusal;
  return st;
}
