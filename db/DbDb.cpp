// The session: one backend per process, chosen by the net service name.
#include "db/DbDb.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbCache.h"
#include "db/DbLock.h"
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
// A write on its way: who receives its status, and its statement's name for the first failure's report.
struct Pending {
  std::function<void(DbStatus)> receiver;
  const char* name;
};
static std::deque<Pending> g_sent;
static std::deque<std::pair<Pending, DbStatus>> g_answered;

// The first failed write, and the first that was no unique key's refusal (a claim taken by another pass
// is refused that way, and is no failure of the run).
static DbFailedWrite g_firstFailed = {nullptr, kDbOk};
static DbFailedWrite g_firstOtherFailed = {nullptr, kDbOk};

static void CountFailed(const char* name, DbStatus st) {
  g_counts.writesFailed++;
  const char* shown = name ? name : "";
  if (!g_firstFailed.name) g_firstFailed = {shown, st};
  if (!g_firstOtherFailed.name && st != kDbDuplicate) g_firstOtherFailed = {shown, st};
}

DbFailedWrite Db_FirstFailedWrite() { return g_firstOtherFailed.name ? g_firstOtherFailed : g_firstFailed; }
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
    if (a.second < 0) CountFailed(a.first.name, a.second);
    if (a.first.receiver) a.first.receiver(a.second);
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
  if (st < 0) CountFailed("", st);
  Db_Flush();
  if (receiver) receiver(st);
}

DbStatus Db_WriteNow(const std::function<DbStatus()>& op) {
  long before = g_counts.writes;
  DbStatus st = op();
  if (st < 0 && g_counts.writes == before) CountFailed("", st);  // refused before its statement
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

long Db_Reconnects() { return g_session ? g_session->Reconnects() : 0; }

bool Db_ConnectionGivenUp() { return g_session && g_session->GivenUp(); }

DbStatus Db_SessionWritable() {
  if (!g_session) return kDbNotConnected;
  Db_Flush();
  return g_session->Writable();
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
  // A person lock lost with its connection: nothing more is written for the person until the pass has
  // taken it again, as if the connection were still down.
  const bool usable = g_session && !Db_PersonLockLost();
  if (g_later) {
    std::function<void(DbStatus)>& receiver = *g_later;
    g_later = nullptr;
    DbStatus st = kDbNotConnected;
    if (usable && g_session->WriteQueued(stmt, args, nargs, &st)) {
      g_sent.push_back(Pending{std::move(receiver), stmt.name});
      receiver = nullptr;
      return kDbOk;
    }
    // Run at once: handed on after the writes sent before it.
    g_answered.emplace_back(Pending{std::move(receiver), stmt.name}, st);
    receiver = nullptr;
    HandOn(false);
    return st;
  }
  DbStatus st = usable ? g_session->Write(stmt, args, nargs) : kDbNotConnected;
  if (!g_sent.empty()) HandOn(false);  // the answers of the writes sent before it came first
  if (st < 0) CountFailed(stmt.name, st);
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

// ---------------------------------------------------------------------------------------------------
// Passwords in net service names, and in the texts that may echo them.

namespace {

// Where the passwords of a net service name stand: (position, length) of each value, in order.
std::vector<std::pair<size_t, size_t>> PasswordSpans(const std::string& s) {
  std::vector<std::pair<size_t, size_t>> spans;
  // URIs, wherever one stands (a keyword/value string may hold one as its dbname): the user part's
  // password, up to the last "@" before the path, so that an "@" not written %40 is hidden too.
  for (size_t from = 0;;) {
    size_t scheme = s.find("://", from);
    if (scheme == std::string::npos) break;
    size_t auth = scheme + 3;
    size_t end = s.find_first_of("/?# \t", auth);
    if (end == std::string::npos) end = s.size();
    size_t at = s.rfind('@', end);
    if (at != std::string::npos && at >= auth) {
      size_t colon = s.find(':', auth);
      if (colon != std::string::npos && colon < at) spans.emplace_back(colon + 1, at - colon - 1);
    }
    from = end;
  }
  // "password=" as a keyword (after a blank or at the start) or as a URI query parameter (after "?"
  // or "&"); a keyword's value may be quoted, with backslash escapes.
  for (size_t p = s.find("password"); p != std::string::npos; p = s.find("password", p + 1)) {
    bool query = p > 0 && (s[p - 1] == '?' || s[p - 1] == '&');
    if (p > 0 && !query && !isspace((unsigned char)s[p - 1])) continue;
    size_t q = p + 8;
    while (!query && q < s.size() && isspace((unsigned char)s[q])) q++;
    if (q >= s.size() || s[q] != '=') continue;
    q++;
    while (!query && q < s.size() && isspace((unsigned char)s[q])) q++;
    size_t v = q;
    if (query) {
      while (q < s.size() && s[q] != '&' && s[q] != '#' && s[q] != ' ') q++;
    } else if (q < s.size() && s[q] == '\'') {
      for (q++; q < s.size() && s[q] != '\''; q++)
        if (s[q] == '\\' && q + 1 < s.size()) q++;
      if (q < s.size()) q++;
    } else {
      while (q < s.size() && !isspace((unsigned char)s[q])) q++;
    }
    if (q > v) spans.emplace_back(v, q - v);
  }
  return spans;
}

// Replaces every occurrence of each password in text by "***". A password of fewer than four characters
// is left: it would turn every such run of letters of the text into stars, and libpq echoes a password
// only where it could not parse the service.
void MaskIn(std::string* text, const std::vector<std::string>& passwords) {
  for (const std::string& pw : passwords) {
    if (pw.size() < 4) continue;
    for (size_t p = text->find(pw); p != std::string::npos; p = text->find(pw, p + 3))
      text->replace(p, pw.size(), "***");
  }
}

}  // namespace

std::string Db_MaskService(const char* service) {
  std::string s = service ? service : "";
  auto spans = PasswordSpans(s);
  // From the last to the first, so that the positions before stay valid.
  std::sort(spans.begin(), spans.end());
  for (size_t i = spans.size(); i-- > 0;) {
    if (i + 1 < spans.size() && spans[i].first + spans[i].second > spans[i + 1].first) continue;  // overlaps
    s.replace(spans[i].first, spans[i].second, "***");
  }
  return s;
}

std::string Db_ServiceShown(const char* service) {
  if (strncmp(service, "ini:", 4) != 0) return Db_MaskService(service);
  const char* path = service[4] ? service + 4 : Ini_Path();
  char login[kIniConnectLen], password[kIniConnectLen], net8[kIniConnectLen];
  Ini_ReadConnectData(path, login, password, net8);
  return Db_MaskService(net8) + " (from " + path + ")";
}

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
  if (!be) {
    std::vector<std::string> secrets;
    if (password && *password) secrets.push_back(password);
    std::string s = service;
    for (const auto& span : PasswordSpans(s)) secrets.push_back(s.substr(span.first, span.second));
    MaskIn(error, secrets);
  }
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
  g_session = std::move(be);
  const char* trace = getenv("QUINDREL_TRACE");
  if (trace && *trace && !g_trace) g_trace = fopen(trace, "w");
  g_traced.clear();
  return kDbOk;
}

DbStatus Db_OpenWritable(const char* service) {
  const std::string connect = std::string("/@") + service;
  DbStatus st = Db_Open(connect.c_str());
  if (st == kDbOk) st = Db_SessionWritable();
  if (st != kDbReadOnly) return st;
  // libpq's own default for a service that names no target_session_attrs, for this open only.
  const char* before = getenv("PGTARGETSESSIONATTRS");
  const std::string kept = before ? before : "";
  setenv("PGTARGETSESSIONATTRS", "read-write", 1);
  DbStatus again = Db_Open(connect.c_str());
  if (before) setenv("PGTARGETSESSIONATTRS", kept.c_str(), 1);
  else unsetenv("PGTARGETSESSIONATTRS");
  if (again == kDbOk) again = Db_SessionWritable();
  if (again == kDbOk) return kDbOk;
  Db_Close();
  return kDbReadOnly;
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
  g_session.reset();
  Db_PersonLocksClose();
  Db_CacheForget();
}

std::unique_ptr<DbBackend> Db_SwapSession(std::unique_ptr<DbBackend> be) {
  Db_Flush();
  Db_CacheForget();
  g_session.swap(be);
  return be;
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
    st = Db_CheckIndexes(g_session.get(), &missing);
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
  long Reconnects() const override { return inner_->Reconnects(); }
  bool GivenUp() const override { return inner_->GivenUp(); }
  DbStatus Writable() override { return inner_->Writable(); }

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
