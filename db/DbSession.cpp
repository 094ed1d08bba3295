// The session's statements: one backend per process, the writes whose status comes later, the counts.
#include "db/DbSession.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "db/DbCache.h"
#include "runtime/Msg.h"

static std::unique_ptr<DbBackend> g_session;

DbBackend* Db_Session() { return g_session.get(); }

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
  const bool usable = g_session && !Db_WritesFenced();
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

void dbCommit() {
  Db_Flush();
  if (g_session) g_session->Commit();
}

std::unique_ptr<DbBackend> Db_SwapSession(std::unique_ptr<DbBackend> be) {
  Db_Flush();
  Db_CacheForget();
  g_session.swap(be);
  return be;
}

std::unique_ptr<DbBackend> Db_SessionReplace(std::unique_ptr<DbBackend> be) {
  g_session.swap(be);
  return be;
}

void Db_SessionStart(std::unique_ptr<DbBackend> be) {
  g_session = std::move(be);
  const char* trace = getenv("QUINDREL_TRACE");
  if (trace && *trace && !g_trace) g_trace = fopen(trace, "w");
  g_traced.clear();
}

static bool g_fenced = false;       // the fence is up
static long g_fenceReconnects = 0;  // the backend's reconnects when it went up

void Db_FenceWrites(bool up) {
  g_fenced = up;
  if (up) g_fenceReconnects = Db_Reconnects();  // the connection of now
}

bool Db_WritesFenced() { return g_fenced && g_session && g_session->Reconnects() != g_fenceReconnects; }
