// The session: one backend per process, chosen by the net service name.
#include "db/DbDb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbCache.h"
#include "db/DbSchema.h"
#include "runtime/Ini.h"
#include "runtime/Msg.h"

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

// Writes sent by Db_Later: the receivers of those not yet answered, in order, and the answered ones whose
// status is still to be handed on. Statuses are handed on one at a time, never from inside another
// receiver: a receiver that writes a message flushes, and must not hand on a later status before its own.
static std::deque<std::function<void(DbStatus)>> g_sent;
static std::deque<std::pair<std::function<void(DbStatus)>, DbStatus>> g_answered;
static bool g_handing = false;
static std::function<void(DbStatus)>* g_later;  // the receiver of the write op is about to make

// Collects the answers the backend has read (all of them with wait) and hands them on.
static void HandOn(bool wait) {
  if (g_session && !g_sent.empty()) {
    std::vector<DbStatus> st;
    g_session->Answers(&st, wait);
    for (DbStatus s : st) {
      if (g_sent.empty()) break;
      g_answered.emplace_back(std::move(g_sent.front()), s);
      g_sent.pop_front();
    }
  }
  if (wait && !g_session) {  // the session went away: what was sent has no answer
    while (!g_sent.empty()) {
      g_answered.emplace_back(std::move(g_sent.front()), kDbNotConnected);
      g_sent.pop_front();
    }
  }
  if (g_handing) return;
  g_handing = true;
  while (!g_answered.empty()) {
    auto a = std::move(g_answered.front());
    g_answered.pop_front();
    if (a.second < 0) g_counts.writesFailed++;
    if (a.first) a.first(a.second);
  }
  g_handing = false;
}

void Db_Flush() {
  if (g_sent.empty() && g_answered.empty()) return;
  HandOn(true);
}

void Db_Later(const std::function<DbStatus()>& op, std::function<void(DbStatus)> done) {
  Msg_SetBeforeWrite(Db_Flush);  // a log record waits for the statuses of the writes sent before it
  std::function<void(DbStatus)> receiver = std::move(done);
  g_later = &receiver;
  DbStatus st = op();
  bool sent = g_later == nullptr;  // Db_Write took it, and hands its status on
  g_later = nullptr;
  if (sent) return;
  // No statement ran: after the earlier writes' statuses, in order. A write refused before its
  // statement (a value no column could take) has failed all the same.
  if (st < 0) g_counts.writesFailed++;
  Db_Flush();
  if (receiver) receiver(st);
}

DbStatus Db_WriteNow(const std::function<DbStatus()>& op) {
  long before = g_counts.writes;
  DbStatus st = op();
  if (st < 0 && g_counts.writes == before) g_counts.writesFailed++;  // refused before its statement
  return st;
}

void Db_Prefetch(DbStmt& stmt, const DbArg* args, int nargs) {
  if (g_session) g_session->Prefetch(stmt, args, nargs);
}

void Db_PrefetchForget() {
  if (g_session) g_session->PrefetchForget();
}

DbCounts Db_GetCounts() {
  Db_Flush();
  return g_counts;
}

DbStatus Db_Query(DbStmt& stmt, const DbArg* args, int nargs, std::unique_ptr<DbRows>* rows) {
  size_t n = strlen(stmt.name);
  if (n > 5 && strcmp(stmt.name + n - 5, "_Open") == 0) g_counts.cursors++;
  else g_counts.reads++;
  Trace('Q', stmt, args, nargs);
  if (!g_session) return kDbNotConnected;
  DbStatus st = g_session->Query(stmt, args, nargs, rows);
  if (!g_sent.empty()) HandOn(false);  // the query's answer followed theirs
  return st;
}

DbStatus Db_Write(DbStmt& stmt, const DbArg* args, int nargs) {
  g_counts.writes++;
  Trace('W', stmt, args, nargs);
  if (g_later) {
    std::function<void(DbStatus)>& receiver = *g_later;
    g_later = nullptr;
    DbStatus st = kDbNotConnected;
    if (g_session && g_session->WriteQueued(stmt, args, nargs, &st)) {
      g_sent.push_back(std::move(receiver));
      receiver = nullptr;
      return kDbOk;
    }
    // Run at once: handed on after the writes sent before it.
    g_answered.emplace_back(std::move(receiver), st);
    receiver = nullptr;
    HandOn(false);
    return st;
  }
  DbStatus st = g_session ? g_session->Write(stmt, args, nargs) : kDbNotConnected;
  if (!g_sent.empty()) HandOn(false);  // the answers of the writes sent before it came first
  if (st < 0) g_counts.writesFailed++;
  return st;
}

void Db_Tidy(const char* table) {
  Db_Flush();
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
  Db_Flush();
  g_session.reset();
  Db_CacheForget();
}

std::unique_ptr<DbBackend> Db_SwapSession(std::unique_ptr<DbBackend> be) {
  Db_Flush();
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
  Db_Flush();
  if (g_session) g_session->Commit();
}

// ---------------------------------------------------------------------------------------------------
// The rollback-only session: a backend around the session's own that keeps everything in the one
// transaction begun with it.

namespace {

class RollbackOnlyBackend;
RollbackOnlyBackend* g_rollbackOnly;  // the session while the mode is on

// Rolls back what the session holds; an SQLite session refreshes its statistics when it closes
// (PRAGMA optimize), which would write, so it stays read-only from here on.
void RollbackAndKeep(DbBackend* be) {
  be->Exec("rollback");
  if (strcmp(be->Kind(), "sqlite") == 0) be->Exec("PRAGMA query_only=1");
}

class RollbackOnlyBackend : public DbBackend {
 public:
  explicit RollbackOnlyBackend(std::unique_ptr<DbBackend> inner) : inner_(std::move(inner)) {}
  // A session closed while the mode is on: nothing of it stays either.
  ~RollbackOnlyBackend() override {
    if (inner_) RollbackAndKeep(inner_.get());
    if (g_rollbackOnly == this) g_rollbackOnly = nullptr;
  }
  std::unique_ptr<DbBackend> Release() { return std::move(inner_); }

  const char* Kind() const override { return inner_->Kind(); }

  // A failing read would leave a PostgreSQL transaction aborted: each runs under a savepoint of its own.
  DbStatus Query(DbStmt& stmt, const DbArg* args, int nargs, std::unique_ptr<DbRows>* rows) override {
    inner_->Exec("savepoint Db_Read_Sp");
    DbStatus st = inner_->Query(stmt, args, nargs, rows);
    Done("Db_Read_Sp", st == kDbOk);
    return st;
  }

  DbStatus Write(DbStmt& stmt, const DbArg* args, int nargs) override {
    std::string sp = std::string(stmt.name) + "_Sp";
    DbStatus st = inner_->Exec(("savepoint " + sp).c_str());
    if (st) return st;
    st = inner_->Change(stmt, args, nargs);
    Done(sp, st == kDbOk);
    return st;
  }

  DbStatus Run(DbStmt& stmt, const DbArg* args, int nargs) override {
    inner_->Exec("savepoint Db_Run_Sp");
    DbStatus st = inner_->Run(stmt, args, nargs);
    Done("Db_Run_Sp", st == kDbOk);
    return st;
  }

  DbStatus Exec(const char* sql) override { return inner_->Exec(sql); }
  void Tidy(const char*) override {}  // a vacuum cannot run inside a transaction; nothing stays anyway
  void Commit() override {}           // the one transaction ends only with its rollback
  std::string Dialect(const char* sql) const override { return inner_->Dialect(sql); }
  std::string LastError() const override { return inner_->LastError(); }

 private:
  // The commit of the write rule becomes the release of the savepoint; a failure goes back to it.
  void Done(const std::string& sp, bool ok) {
    if (!ok) inner_->Exec(("rollback to savepoint " + sp).c_str());
    inner_->Exec(("release savepoint " + sp).c_str());
  }

  std::unique_ptr<DbBackend> inner_;
};

}  // namespace

DbStatus Db_RollbackOnlyBegin() {
  if (!g_session) return kDbNotConnected;
  if (g_rollbackOnly) return kDbOther;
  g_session->Commit();  // nothing of before may end up in the rollback
  bool sqlite = strcmp(g_session->Kind(), "sqlite") == 0;
  // SQLite: the write lock at once, so that no write of another process can come between the reads and
  // the writes of the computation (a deferred transaction would then fail instead of waiting).
  if (sqlite) g_session->Exec("PRAGMA query_only=0");  // a session that ran the mode before
  DbStatus st = g_session->Exec(sqlite ? "BEGIN IMMEDIATE" : "begin");
  if (st) return st;
  g_rollbackOnly = new RollbackOnlyBackend(std::move(g_session));
  g_session.reset(g_rollbackOnly);
  return kDbOk;
}

void Db_RollbackOnlyEnd() {
  if (!g_rollbackOnly || g_session.get() != g_rollbackOnly) return;
  std::unique_ptr<DbBackend> inner = g_rollbackOnly->Release();
  g_session.reset();
  RollbackAndKeep(inner.get());
  g_session = std::move(inner);
}
