// PostgreSQL backend through libpq. Statements are prepared once per connection; parameters and results
// travel as text. Reads run outside any transaction block, so a failing read can never leave the session
// in an aborted transaction; every write is its own transaction: the server's implicit one.
#include <libpq-fe.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbCache.h"
#include "db/DbPgConnect.h"
#include "db/DbPgRows.h"

namespace {

long g_waits = 0;  // Db_PgWaits

class PgBackend : public DbBackend {
 public:
  PgBackend(PGconn* conn, bool writes) : conn_(conn) {
    writer_ = writes && WritableNow() == kDbOk;
    const char* spin = getenv("QUINDREL_PG_SPIN_US");
    if (spin && *spin) {
      spin_us_ = atoi(spin);
      always_ = true;  // the operator's choice, busy cores or not
    }
  }
  ~PgBackend() override { PQfinish(conn_); }
  const char* Kind() const override { return "postgresql"; }

  // A read that met a lost connection is asked again once the session has connected again: reads run
  // outside any transaction, so nothing of the old connection is missed, while a person-day computed
  // from a failed read would be written without a failed write to show for it.
  DbStatus Query(DbStmt& stmt, const DbArg* args, int nargs, std::unique_ptr<DbRows>* rows) override {
    DbStatus st = QueryOnce(stmt, args, nargs, rows);
    if (st == kDbNotConnected && !givenUp_ && Alive()) st = QueryOnce(stmt, args, nargs, rows);
    return st;
  }

  DbStatus QueryOnce(DbStmt& stmt, const DbArg* args, int nargs, std::unique_ptr<DbRows>* rows) {
    DbStatus st = Ready(stmt, nargs);
    if (st) return st;
    PgResult r;
    if (Taken(stmt, args, nargs, &r)) {
      // Sent ahead: its result, read in its turn.
    } else if (sent_.empty() && PQpipelineStatus(conn_) == PQ_PIPELINE_OFF) {
      r = Execute(stmt, args, nargs);
    } else {
      // Behind the writes still on their way, in the same pipeline: their answers come first.
      PgParams p(args, nargs);
      if (!PQsendQueryPrepared(conn_, Name(stmt), nargs, p.values.data(), nullptr, nullptr, 0) ||
          !PQpipelineSync(conn_)) {
        Abandon();
        return Fail(nullptr);
      }
      sent_.push_back(kQuery);
      while (sent_.size() > 1) ReadNext();
      if (sent_.empty()) return Fail(nullptr);  // the connection failed on the way
      sent_.pop_front();
      std::vector<PgResult> group;
      if (!ReadGroup(&group)) {
        Abandon();
        return Fail(nullptr);
      }
      LeavePipeline();
      for (PgResult& g : group)
        if (!r || PQresultStatus(r.get()) != PGRES_FATAL_ERROR) r = std::move(g);
    }
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return Fail(r.get());
    rows->reset(new PgRows(std::move(r)));
    return kDbOk;
  }

  // A write is sent as the statement alone and a sync: the server runs it in a transaction of its own
  // that commits at the sync, or rolls back when the statement fails, which is what begin, a savepoint,
  // the statement and a commit or rollback did in four statements instead of one. One round trip, or
  // none when it is queued. After a failure the server skips nothing beyond the sync, so the next write,
  // sent before this one's answer was read, starts afresh.
  DbStatus Write(DbStmt& stmt, const DbArg* args, int nargs) override {
    DbStatus st = Ready(stmt, nargs);
    if (st) return st;
    if (!SendWrite(stmt, args, nargs)) return Fail(nullptr);
    sent_.push_back(kWrite);
    st = kDbNotConnected;  // unless its answer comes: the connection failed on the way
    while (!sent_.empty()) {
      bool mine = sent_.size() == 1;
      DbStatus s = ReadNext();
      if (mine) st = s;
    }
    LeavePipeline();
    return st;
  }

  bool WriteQueued(DbStmt& stmt, const DbArg* args, int nargs, DbStatus* st) override {
    *st = Ready(stmt, nargs);
    if (*st) return false;
    if (!SendWrite(stmt, args, nargs)) {
      *st = Fail(nullptr);
      return false;
    }
    sent_.push_back(kQueued);
    // The answers are read as they come, so that neither side's buffers fill while the batch sends.
    while (sent_.size() > kMaxQueued) ReadNext();
    return true;
  }

  void Prefetch(DbStmt& stmt, const DbArg* args, int nargs) override {
    if (Ready(stmt, nargs)) return;  // the query itself will tell
    if (fetches_.size() >= kMaxFetches) return;
    PgParams p(args, nargs);
    if (!(PQpipelineStatus(conn_) == PQ_PIPELINE_ON || PQenterPipelineMode(conn_)) ||
        !PQsendQueryPrepared(conn_, Name(stmt), nargs, p.values.data(), nullptr, nullptr, 0) ||
        !PQpipelineSync(conn_)) {
      Abandon();
      return;
    }
    Fetch f;
    f.key = Key(stmt, p, nargs);
    fetches_.push_back(std::move(f));
    sent_.push_back(kPrefetch);
  }

  void PrefetchForget() override {
    for (Fetch& f : fetches_) f.forgotten = true;
    DropForgotten();
  }

  void Answers(std::vector<DbStatus>* out, bool wait) override {
    if (wait) {
      while (!sent_.empty()) ReadNext();
      LeavePipeline();
    }
    out->insert(out->end(), answered_.begin(), answered_.end());
    answered_.clear();
  }

  // Run and Exec load and change tables outside the batch's writes: the read-once caches are forgotten.
  DbStatus Run(DbStmt& stmt, const DbArg* args, int nargs) override {
    Db_CacheForget();
    Settle();
    DbStatus st = Ready(stmt, nargs);
    if (st) return st;
    PgResult r = Execute(stmt, args, nargs);
    ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) return Fail(r.get());
    return kDbOk;
  }

  DbStatus Change(DbStmt& stmt, const DbArg* args, int nargs) override {
    DbStatus st = Ready(stmt, nargs);
    if (st) return st;
    PgResult r = Execute(stmt, args, nargs);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) return Fail(r.get());
    return strcmp(PQcmdTuples(r.get()), "0") == 0 ? kDbNoData : kDbOk;
  }

  DbStatus Exec(const char* sql) override {
    Db_CacheForget();
    Settle();
    if (!Alive()) return kDbNotConnected;
    PgResult r(PQexec(conn_, Pg_Translate(sql).c_str()));
    // A connection lost on the way leaves the block as it was: open, when it was.
    PGTransactionStatusType t = PQtransactionStatus(conn_);
    if (t != PQTRANS_UNKNOWN) inBlock_ = t == PQTRANS_INTRANS || t == PQTRANS_INERROR;
    ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) return Fail(r.get());
    return kDbOk;
  }

  // Every person-day fills the work list and empties it again, all under the one key of its pass. The
  // deleted entries stay in the key's index range until a vacuum, and every later read of the list
  // steps over them: a pass would slow down with every person-day. The index is cleaned on every vacuum:
  // left to itself, the server skips that while the dead entries lie on under 2 % of the table's pages,
  // which a table holding the leftovers of earlier runs never reaches, and they pile up in the index.
  void Tidy(const char* table) override {
    Settle();
    if (Alive()) PgResult(PQexec(conn_, (std::string("vacuum (index_cleanup on) ") + table).c_str()));
  }

  void Commit() override {
    Settle();
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) PgResult(PQexec(conn_, "commit"));
    inBlock_ = false;
  }

  std::string Dialect(const char* sql) const override { return Pg_Translate(sql); }
  std::string LastError() const override { return error_; }
  long Reconnects() const override { return reconnects_; }
  bool GivenUp() const override { return givenUp_; }

  DbStatus Writable() override {
    if (!Alive()) return kDbNotConnected;
    Settle();
    return WritableNow();
  }

 private:
  // Whether the connection as it is now takes writes: kDbReadOnly on a standby in recovery or in a
  // session whose transactions are read-only, or the status of the failed question.
  DbStatus WritableNow() {
    PgResult r(PQexec(conn_, "select pg_is_in_recovery() or current_setting('transaction_read_only') = 'on'"));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) return Fail(r.get());
    return strcmp(PQgetvalue(r.get(), 0, 0), "t") == 0 ? kDbReadOnly : kDbOk;
  }

  // What is on its way in the pipeline, in the order it was sent: writes whose answer the caller waits
  // for, writes queued by WriteQueued (their statuses go to answered_), and queries.
  enum Sent { kWrite, kQueued, kQuery, kPrefetch };
  std::deque<Sent> sent_;
  // Queries sent ahead, in the order they were sent: the statement and values, and the result once read.
  struct Fetch {
    std::string key;
    PgResult result;
    bool read = false;
    bool forgotten = false;  // never taken; dropped once read
  };
  std::deque<Fetch> fetches_;
  static const size_t kMaxFetches = 64;

  static std::string Key(const DbStmt& stmt, const PgParams& p, int nargs) {
    std::string key = std::to_string(stmt.slot);
    for (int i = 0; i < nargs; i++) {
      key += p.values[i] ? '\x1f' : '\x1e';
      if (p.values[i]) key += p.values[i];
    }
    return key;
  }

  // The result of a query sent ahead with these values, read in its turn: true, with it in *r.
  bool Taken(DbStmt& stmt, const DbArg* args, int nargs, PgResult* r) {
    if (fetches_.empty()) return false;
    PgParams p(args, nargs);
    std::string key = Key(stmt, p, nargs);
    size_t i = 0;
    while (i < fetches_.size() && (fetches_[i].forgotten || fetches_[i].key != key)) i++;
    if (i == fetches_.size()) return false;
    while (!fetches_[i].read) {
      if (sent_.empty()) return false;  // the connection failed on the way: asked again
      ReadNext();
      if (i >= fetches_.size()) return false;
    }
    *r = std::move(fetches_[i].result);
    fetches_.erase(fetches_.begin() + i);
    DropForgotten();
    LeavePipeline();
    return true;
  }

  void DropForgotten() {
    while (!fetches_.empty() && fetches_.front().forgotten && fetches_.front().read) fetches_.pop_front();
  }

  // Reads the answer of the oldest part on its way: a write (its status returned) or a query sent ahead.
  DbStatus ReadNext() {
    if (sent_.front() != kPrefetch) return ReadWrite();
    sent_.pop_front();
    size_t i = 0;
    while (i < fetches_.size() && fetches_[i].read) i++;
    std::vector<PgResult> group;
    if (!ReadGroup(&group)) {
      Abandon();
      return kDbNotConnected;
    }
    if (i < fetches_.size()) {
      Fetch& f = fetches_[i];
      for (PgResult& g : group)
        if (!f.result || PQresultStatus(f.result.get()) != PGRES_FATAL_ERROR) f.result = std::move(g);
      f.read = true;
    }
    return kDbOk;
  }
  std::vector<DbStatus> answered_;
  // Queued writes whose answers are not read yet; beyond this the oldest answers are read.
  static const size_t kMaxQueued = 256;

  static const char* Name(const DbStmt& stmt) {
    static char name[16];
    snprintf(name, sizeof name, "q%d", stmt.slot);
    return name;
  }

  bool SendWrite(DbStmt& stmt, const DbArg* args, int nargs) {
    PgParams p(args, nargs);
    bool ok = (PQpipelineStatus(conn_) == PQ_PIPELINE_ON || PQenterPipelineMode(conn_)) &&
              PQsendQueryPrepared(conn_, Name(stmt), nargs, p.values.data(), nullptr, nullptr, 0) &&
              PQpipelineSync(conn_);
    if (!ok) Abandon();
    return ok;
  }

  // The results of one part of the pipeline, up to and with its sync; false when the connection failed
  // before the sync came.
  bool ReadGroup(std::vector<PgResult>* out) {
    for (;;) {
      PGresult* r = Next();
      if (!r) {
        if (PQstatus(conn_) != CONNECTION_OK) return false;
        continue;  // the end of one command's results
      }
      if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
        PQclear(r);
        return true;
      }
      out->emplace_back(r);
    }
  }

  // Reads the answer of the oldest write on its way and returns its status; a queued write's status goes
  // to answered_.
  DbStatus ReadWrite() {
    Sent kind = sent_.front();
    sent_.pop_front();
    bool lost = false;
    DbStatus st = ReadOneWrite(&lost);
    if (kind == kQueued) answered_.push_back(st);
    if (lost) Abandon();
    return st;
  }

  // The status of the write whose answer comes next. A commit at the sync that fails comes as an error
  // after the statement's result, and must not be reported as a stored row.
  DbStatus ReadOneWrite(bool* lost) {
    std::vector<PgResult> part;
    if (!ReadGroup(&part)) {
      *lost = true;
      return Fail(nullptr);
    }
    for (const PgResult& r : part)
      if (PQresultStatus(r.get()) == PGRES_FATAL_ERROR) return Fail(r.get());
    if (part.size() != 1 || PQresultStatus(part[0].get()) != PGRES_COMMAND_OK) return Fail(nullptr);
    return strcmp(PQcmdTuples(part[0].get()), "0") == 0 ? kDbNoData : kDbOk;
  }

  // The connection failed, or a part could not be sent, with parts of the pipeline on their way: no
  // answer will come for them, and a queued write counts as failed (whether the server committed it
  // before the failure cannot be known; a rerun repairs either). A connection that is still up is
  // made again before the next statement, as the pipeline's state on it is unknown; the server rolls
  // back what it holds open.
  void Abandon() {
    for (Sent k : sent_)
      if (k == kQueued) answered_.push_back(kDbNotConnected);
    sent_.clear();
    fetches_.clear();
    if (PQstatus(conn_) == CONNECTION_OK) {
      error_ = PQerrorMessage(conn_);
      remake_ = true;
    }
  }

  void LeavePipeline() {
    if (sent_.empty() && PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) PQexitPipelineMode(conn_);
  }

  // Reads every answer still on its way and leaves the pipeline, for the statements that need the
  // connection to themselves.
  void Settle() {
    while (!sent_.empty()) ReadNext();
    LeavePipeline();
  }

  // A lost connection is made again before the next statement; the server forgets prepared statements
  // then. A session that took writes when it opened counts as connected again only on a server that
  // takes writes: during a failover the hosts of the service answer refused or read-only until the
  // standby is promoted, and a run going on meanwhile would fail every write of its remaining days. So
  // it is tried again every half second for up to QUINDREL_RECONNECT_WAIT_S seconds; past that the
  // session has given up for good (GivenUp), and every later statement fails at once.
  bool Alive() {
    if (givenUp_) return false;
    if (PQstatus(conn_) == CONNECTION_OK && !remake_) return true;
    remake_ = false;
    if (inBlock_) {
      // The transaction the caller opened is gone with its connection (the rollback-only session's,
      // the demo's load): the statements after it would commit on their own on a new one.
      error_ = "the connection was lost inside a transaction";
      givenUp_ = true;
      return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(Db_ReconnectWaitSeconds());
    for (;;) {
      PQreset(conn_);
      DbStatus st = PQstatus(conn_) != CONNECTION_OK ? kDbNotConnected : writer_ ? WritableNow() : kDbOk;
      if (st == kDbOk) {
        reconnects_++;
        prepared_.assign(prepared_.size(), false);
        return true;
      }
      error_ = st == kDbReadOnly ? "the server takes no writes (a standby in recovery, or transaction_read_only on)"
                                 : PQerrorMessage(conn_);
      if (std::chrono::steady_clock::now() >= until) {
        givenUp_ = true;
        return false;
      }
      usleep(500 * 1000);
    }
  }

  DbStatus Ready(DbStmt& stmt, int nargs) {
    if (PQstatus(conn_) != CONNECTION_OK && !sent_.empty()) Abandon();
    if (!Alive()) return kDbNotConnected;
    int slot = Db_StmtSlot(stmt);
    if ((size_t)slot >= prepared_.size()) prepared_.resize(slot + 1, false);
    if (prepared_[slot]) return kDbOk;
    Settle();  // a statement is prepared on a connection that waits for nothing else
    char name[16];
    snprintf(name, sizeof name, "q%d", slot);
    PgResult r(PQprepare(conn_, name, Pg_Translate(stmt.sql).c_str(), nargs, nullptr));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) return Fail(r.get());
    prepared_[slot] = true;
    return kDbOk;
  }

  PgResult Execute(DbStmt& stmt, const DbArg* args, int nargs) {
    char name[16];
    snprintf(name, sizeof name, "q%d", stmt.slot);
    PgParams p(args, nargs);
    if (!PQsendQueryPrepared(conn_, name, nargs, p.values.data(), nullptr, nullptr, 0)) return PgResult();
    // One statement gives one result; an error result wins over anything after it.
    PgResult out;
    while (PGresult* r = Next()) {
      if (!out || PQresultStatus(out.get()) != PGRES_FATAL_ERROR) out.reset(r);
      else PQclear(r);
    }
    return out;
  }

  // Most answers arrive within some dozens of microseconds, and a process that went to sleep in poll()
  // takes longer than that to wake. So the session watches the socket for a short while before it
  // sleeps, while a core is idle for the server to answer on: on a machine without one, the watching
  // takes the time slices the server needs. QUINDREL_PG_SPIN_US sets for how long, idle core or not; 0
  // sleeps at once.
  PGresult* Next() {
    if (PQisBusy(conn_) && (!PQconsumeInput(conn_) || PQisBusy(conn_))) g_waits++;
    if (spin_us_ > 0 && PQisBusy(conn_) && (always_ || CoreIdle())) {
      auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spin_us_);
      do {
        if (!PQconsumeInput(conn_) || !PQisBusy(conn_)) break;
        sched_yield();  // a server process waiting for this core gets it
      } while (std::chrono::steady_clock::now() < until);
    }
    return PQgetResult(conn_);
  }

  bool CoreIdle() { return cores_.Idle(); }  // PgIdleCores, DbPgConnect.h

  DbStatus Fail(const PGresult* r) {
    error_ = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
    if (!r && PQstatus(conn_) == CONNECTION_OK) return kDbOther;
    if (PQstatus(conn_) != CONNECTION_OK) return kDbNotConnected;
    return Pg_MapState(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr);
  }

  PGconn* conn_;
  long reconnects_ = 0;  // connections made again after a loss
  bool writer_ = false;  // the session took writes when it opened: a new connection must take them too
  bool remake_ = false;  // the connection is up but its state unknown: made again before the next statement
  bool inBlock_ = false;  // a transaction opened by Exec ("begin") is open on the connection
  bool givenUp_ = false; // no connection could be made again within the wait: none is tried any more
  int spin_us_ = 500;
  bool always_ = false;
  PgIdleCores cores_;
  std::vector<bool> prepared_;
  std::string error_;
};

}  // namespace

long Db_PgWaits() { return g_waits; }

std::unique_ptr<DbBackend> Db_OpenPg(const char* conninfo, const char* user, const char* password,
                                     DbStatus* status, std::string* error, bool writes) {
  PGconn* conn = Pg_Connect(conninfo, user, password, writes, status, error);
  return conn ? std::unique_ptr<DbBackend>(new PgBackend(conn, writes)) : nullptr;
}
