// The session: one backend per process, chosen by the net service name.
#include "db/DbDb.h"

#include <cstdio>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <string>

#include "db/DbBackend.h"
#include "db/DbCache.h"
#include "db/DbSchema.h"
#include "runtime/Ini.h"

static std::unique_ptr<DbBackend> g_session;
static std::string g_error;  // why the last open failed, for the companion tool

DbBackend* Db_Session() { return g_session.get(); }

const char* Db_LastOpenError() { return g_error.c_str(); }

static DbCounts g_counts;

// The statement trace (QUINDREL_TRACE names the file): every statement's text once, then every
// execution with its values, so that the benchmark can replay a run's statements without the program.
static FILE* g_trace;
static std::vector<bool> g_traced;

static void TraceText(const char* s) {
  for (; *s; s++) {
    if (*s == '\\') fputs("\\\\", g_trace);
    else if (*s == '\t') fputs("\\t", g_trace);
    else if (*s == '\n') fputs("\\n", g_trace);
    else fputc(*s, g_trace);
  }
}

static void Trace(char kind, DbStmt& stmt, const DbArg* args, int nargs) {
  if (!g_trace || !g_session) return;
  int slot = Db_StmtSlot(stmt);
  if ((size_t)slot >= g_traced.size()) g_traced.resize(slot + 1, false);
  if (!g_traced[slot]) {
    g_traced[slot] = true;
    fprintf(g_trace, "S\t%d\t%c\t%s\t", slot, kind, stmt.name);
    TraceText(g_session->Dialect(stmt.sql).c_str());
    fputc('\n', g_trace);
  }
  fprintf(g_trace, "E\t%d", slot);
  for (int i = 0; i < nargs; i++) {
    switch (args[i].kind) {
      case DbArg::kInt: fprintf(g_trace, "\ti%lld", (long long)args[i].i); break;
      case DbArg::kDouble: fprintf(g_trace, "\td%.17g", args[i].d); break;
      case DbArg::kText: fputs("\tt", g_trace); TraceText(args[i].s); break;
      default: fputs("\tn", g_trace); break;
    }
  }
  fputc('\n', g_trace);
}

DbCounts Db_GetCounts() { return g_counts; }

DbStatus Db_Query(DbStmt& stmt, const DbArg* args, int nargs, std::unique_ptr<DbRows>* rows) {
  size_t n = strlen(stmt.name);
  if (n > 5 && strcmp(stmt.name + n - 5, "_Open") == 0) g_counts.cursors++;
  else g_counts.reads++;
  Trace('Q', stmt, args, nargs);
  if (!g_session) return kDbNotConnected;
  return g_session->Query(stmt, args, nargs, rows);
}

DbStatus Db_Write(DbStmt& stmt, const DbArg* args, int nargs) {
  g_counts.writes++;
  Trace('W', stmt, args, nargs);
  DbStatus st = g_session ? g_session->Write(stmt, args, nargs) : kDbNotConnected;
  if (st < 0) g_counts.writesFailed++;
  return st;
}

void Db_Tidy(const char* table) {
  if (!g_session) return;
  if (g_trace) fprintf(g_trace, "V\t%s\n", table);  // the replay gives back the space as the run does
  g_session->Tidy(table);
}

bool Db_SplitConnect(const char* connect, char* login, size_t nlogin, char* password, size_t npassword,
                     char* service, size_t nservice) {
  const char* slash = strchr(connect, '/');
  const char* at = slash ? strchr(slash + 1, '@') : nullptr;
  if (!slash || !at) return false;
  auto part = [](char* dst, size_t n, const char* b, const char* e) {
    size_t len = (size_t)(e - b) < n - 1 ? (size_t)(e - b) : n - 1;
    memcpy(dst, b, len);
    dst[len] = '\0';
  };
  part(login, nlogin, connect, slash);
  part(password, npassword, slash + 1, at);
  part(service, nservice, at + 1, at + 1 + strlen(at + 1));
  return true;
}

std::unique_ptr<DbBackend> Db_OpenService(const char* service, const char* login, const char* password, bool create,
                                          DbStatus* status, std::string* error) {
  std::unique_ptr<DbBackend> be;
  if (Db_IsPgService(service)) {
    be = Db_OpenPg(service, login, password, status, error);
  } else {
    if (strncmp(service, "sqlite:", 7) == 0) service += 7;
    // SQLite opens an empty name, and ":memory:", as a database of its own that vanishes when it is
    // closed: a command would report success and keep nothing.
    if (!*service || strcmp(service, ":memory:") == 0) {
      *error = "no database file named";
      *status = kDbNoService;
      return nullptr;
    }
    be = Db_OpenSqlite(service, create, status, error);
  }
  if (be && create && (*status = Db_CreateSchema(be.get())) != kDbOk) {
    *error = be->LastError();
    be.reset();
  }
  return be;
}

DbStatus Db_Open(const char* connect) {
  Db_Close();  // forgets the caches too
  g_error.clear();
  // The parts are at most 50 characters from the configuration, but a caller may hand anything.
  size_t n = strlen(connect) + 1;
  std::string login(n, '\0'), password(n, '\0'), service(n, '\0');
  if (!Db_SplitConnect(connect, &login[0], n, &password[0], n, &service[0], n)) {
    g_error = "connect string is not login/password@service";
    return kDbNoService;
  }
  DbStatus st = kDbOk;
  // Never create an empty database on connect: a mistyped path must fail, not start afresh.
  std::unique_ptr<DbBackend> be =
      Db_OpenService(service.c_str(), login.c_str(), password.c_str(), false, &st, &g_error);
  if (!be) return st;
  std::string missing;
  st = Db_CheckSchema(be.get(), &missing);
  if (st) {
    g_error = "the database lacks " + missing;
    return st;
  }
  g_session = std::move(be);
  const char* trace = getenv("QUINDREL_TRACE");
  if (trace && *trace && !g_trace) g_trace = fopen(trace, "w");
  g_traced.clear();
  return kDbOk;
}

void Db_Close() {
  g_session.reset();
  Db_CacheForget();
}

std::unique_ptr<DbBackend> Db_SwapSession(std::unique_ptr<DbBackend> be) {
  Db_CacheForget();
  g_session.swap(be);
  return be;
}

DbStatus dbConnect() {
  char login[51], password[51], service[51];
  Ini_GetConnectData(login, password, service);
  // Held whole, whatever the parts' lengths.
  std::string connect = std::string(login) + "/" + password + "@" + service;
  DbStatus st = Db_Open(connect.c_str());
  if (st) return st;
  // The batch runs beside other runs only where the indexes that keep them apart exist.
  std::string missing;
  st = Db_CheckIndexes(g_session.get(), &missing);
  if (st) {
    g_error = "the database lacks " + missing;
    Db_Close();
  }
  return st;
}

void dbCommit() {
  if (g_session) g_session->Commit();
}
