// SQLite backend: one database file, WAL journal, synchronous=NORMAL, and a busy timeout so that
// processes sharing the file wait for each other instead of failing.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db/DbAccess.h"
#include "db/DbBackend.h"
#include "db/DbCache.h"

namespace {

// How long a statement waits for a lock another process holds; QUINDREL_SQLITE_BUSY_MS overrides it.
const int kBusyTimeoutMs = 60000;

// The journal is copied back into the database (a checkpoint, with two disk flushes) once it holds
// 10,000 pages instead of SQLite's 1,000. The batch commits every write on its own, a few pages each,
// and writes the same pages of the work list and the result table again and again: a larger journal
// means a tenth of the flushes and fewer pages copied back, for a journal file of about 40 MB at most.
const char kSetup[] = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=10000;";
const char kSetupAsFound[] = "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=10000;";

bool g_asFound = false;  // Db_LeaveAsFound

// Once a statement has waited the full time in vain, whoever holds the lock is not another batch's
// write (those take milliseconds) but a program holding it for good; waiting a full minute again for
// each of the run's remaining statements wrote nothing for hours. So after a lock failure statements
// wait only this long, which still outlasts any write of a batch beside us, until a write gets the lock
// again and the full wait returns.
const int kBusyAfterFailureMs = 100;

int BusyTimeoutMs() {
  const char* env = getenv("QUINDREL_SQLITE_BUSY_MS");
  if (!env || !*env) return kBusyTimeoutMs;
  char* end = nullptr;
  long ms = strtol(env, &end, 10);
  return *end || ms < 0 || ms > 86400000 ? kBusyTimeoutMs : (int)ms;
}

// The planner's Bloom filters (SQLite 3.38 and later) are switched off for every connection: SQLite 3.40
// planned a join over indexes on expressions with one that dropped the matching row. No result rests on
// this any longer (the time model, where it struck, is read without a join, see DbTag.cpp); it still
// keeps the work estimate of quindrel-admin run, a join that only balances the slices, on the plain
// plans. QUINDREL_SQLITE_OPTIMIZATIONS=off switches off every optional optimisation, to check that a
// result does not depend on the plan; =all leaves every one on, Bloom filters included, to check that
// no result needs them off.
const int kBloomFilter = 0x00080000;    // SQLITE_BloomFilter
const int kBloomPulldown = 0x00100000;  // SQLITE_BloomPulldown
const int kAllOptimizations = -1;       // SQLITE_AllOpts

int DisabledOptimizations() {
  const char* env = getenv("QUINDREL_SQLITE_OPTIMIZATIONS");
  if (env && strcmp(env, "off") == 0) return kAllOptimizations;
  if (env && strcmp(env, "all") == 0) return 0;
  return kBloomFilter | kBloomPulldown;
}

// Translates the program's statement dialect into SQLite's.
std::string Translate(const char* sql) {
  std::string out;
  for (const char* p = sql; *p;) {
    if (*p == '$' && p[1] >= '0' && p[1] <= '9') {
      // A placeholder whose value the planner looks at (to decide whether a partial index applies, as
      // the work list's claim index would for MltErf) makes SQLite prepare the statement again each time
      // a new value is bound. The unary plus, a no-op on the value, keeps the planner from looking.
      out += "+?";
      p++;
    } else if (*p == '{') {
      const char* end = strchr(p, '}');
      std::string tok(p + 1, end - p - 1);
      if (tok == "rowid") out += "rowid";
      else if (tok == "sysdate") out += "datetime('now','localtime')";
      else if (tok == "today") out += "datetime('now','localtime','start of day')";
      else if (tok.compare(0, 2, "d:") == 0) out += "datetime(" + tok.substr(2) + ")";
      else if (tok.compare(0, 4, "ymd:") == 0) out += "strftime('%Y%m%d'," + tok.substr(4) + ")";
      else if (tok.compare(0, 4, "hms:") == 0) out += "strftime('%H%M%S'," + tok.substr(4) + ")";
      else out += "{" + tok + "}";  // unknown token: let the prepare fail loudly
      p = end + 1;
    } else if (strncmp(p, "KvSystem.", 9) == 0) {
      p += 9;  // the calendar has no schema of its own in the one SQLite file
    } else {
      out += *p++;
    }
  }
  return out;
}

DbStatus MapError(int rc, const char* msg) {
  switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
      if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) return kDbDuplicate;
      if (rc == SQLITE_CONSTRAINT_NOTNULL) return kDbNotNull;
      return kDbOther;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kDbLocked;
    case SQLITE_TOOBIG:
      return kDbTooLarge;
    case SQLITE_CANTOPEN:
      return kDbNoService;
    case SQLITE_ERROR:
      if (msg && (strstr(msg, "no such table") || strstr(msg, "no such column"))) return kDbNoTable;
      return kDbOther;
    default:
      return kDbOther;
  }
}

struct Cell {
  int type;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT/BLOB, SQLITE_NULL
  int64_t i;
  double d;
  mutable std::string s;  // an integer's text is made when it is asked for
};

class SqliteRows : public DbRows {
 public:
  SqliteRows(int ncol, std::vector<Cell> cells, std::vector<std::string> names)
      : ncol_(ncol), cells_(std::move(cells)), names_(std::move(names)) {}
  bool Next() override {
    if (ncol_ == 0) return false;
    size_t rows = cells_.size() / ncol_;
    if (row_ + 1 >= (long)rows) { row_ = (long)rows; return false; }
    row_++;
    return true;
  }
  bool Seek(long row) override {
    const bool inside = row >= 0 && row < Count();
    row_ = inside ? row : Count();
    return inside;
  }
  int Columns() const override { return ncol_; }
  long Count() const override { return ncol_ ? (long)(cells_.size() / ncol_) : 0; }
  bool IsNull(int c) const override { return At(c).type == SQLITE_NULL; }
  DbStatus ToInt(int c, int64_t* v) const override {
    const Cell& x = At(c);
    *v = 0;
    if (x.type == SQLITE_INTEGER) {
      *v = x.i;
    } else if (x.type == SQLITE_FLOAT) {
      // A cast of a double outside the 64-bit range (and of NaN) is undefined: such a value is no
      // integer of ours, and the read fails as PostgreSQL's would.
      if (!(x.d >= -9223372036854775808.0 && x.d < 9223372036854775808.0)) return kDbBadNumber;
      *v = (int64_t)x.d;
    } else if (x.type != SQLITE_NULL) {
      errno = 0;
      long long n = strtoll(x.s.c_str(), nullptr, 10);
      if (errno == ERANGE) return kDbBadNumber;
      *v = n;
    }
    return kDbOk;
  }
  double Dbl(int c) const override {
    const Cell& x = At(c);
    if (x.type == SQLITE_FLOAT) return x.d;
    if (x.type == SQLITE_INTEGER) return (double)x.i;
    if (x.type == SQLITE_NULL) return 0.0;
    return strtod(x.s.c_str(), nullptr);
  }
  const char* Text(int c) const override {
    const Cell& x = At(c);
    if (x.type == SQLITE_INTEGER && x.s.empty()) x.s = std::to_string(x.i);  // as SQLite writes it
    return x.s.c_str();
  }
  const char* Name(int c) const override { return names_[c].c_str(); }

 private:
  const Cell& At(int c) const { return cells_[row_ * ncol_ + c]; }
  int ncol_;
  std::vector<Cell> cells_;
  std::vector<std::string> names_;
  long row_ = -1;
};

class SqliteBackend : public DbBackend {
 public:
  SqliteBackend(sqlite3* db, int busyMs) : db_(db), busyMs_(busyMs) {}
  ~SqliteBackend() override {
    for (auto& s : stmts_) Finalize(s);
    // Refreshes the planner's statistics where they are stale, so that the window cursors keep their
    // two-range plans as the tables grow.
    if (!g_asFound) sqlite3_exec(db_, "PRAGMA optimize", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }
  const char* Kind() const override { return "sqlite"; }

  DbStatus Query(DbStmt& stmt, const DbArg* args, int nargs, std::unique_ptr<DbRows>* rows) override {
    Prepared* p = Get(stmt);
    if (!p) return last_;
    DbStatus st = Bind(p->main, args, nargs);
    if (st) return st;
    int ncol = sqlite3_column_count(p->main);
    std::vector<std::string> names;
    for (int c = 0; c < ncol; c++) {
      const char* name = sqlite3_column_name(p->main, c);
      names.push_back(name ? name : "");
    }
    std::vector<Cell> cells;
    int rc;
    while ((rc = sqlite3_step(p->main)) == SQLITE_ROW) {
      for (int c = 0; c < ncol; c++) {
        Cell cell;
        cell.type = sqlite3_column_type(p->main, c);
        cell.i = 0;
        cell.d = 0.0;
        if (cell.type == SQLITE_INTEGER) cell.i = sqlite3_column_int64(p->main, c);
        else if (cell.type == SQLITE_FLOAT) cell.d = sqlite3_column_double(p->main, c);
        if (cell.type == SQLITE_FLOAT) {
          // Texts of numbers are wanted too (a number stored in a text column).
          const unsigned char* t = sqlite3_column_text(p->main, c);
          if (t) cell.s = reinterpret_cast<const char*>(t);
        } else if (cell.type != SQLITE_NULL) {
          const unsigned char* t = sqlite3_column_text(p->main, c);
          if (t) cell.s.assign(reinterpret_cast<const char*>(t), sqlite3_column_bytes(p->main, c));
        }
        cells.push_back(std::move(cell));
      }
    }
    sqlite3_reset(p->main);
    sqlite3_clear_bindings(p->main);
    if (rc != SQLITE_DONE) return Fail(rc);
    rows->reset(new SqliteRows(ncol, std::move(cells), std::move(names)));
    return kDbOk;
  }

  DbStatus Write(DbStmt& stmt, const DbArg* args, int nargs) override {
    Prepared* p = Get(stmt);
    if (!p) return last_;
    // BEGIN IMMEDIATE takes the write lock at once, waiting through the busy timeout; a deferred start
    // could fail without waiting when another process commits between our read and our write.
    int rc = Step(p->begin);
    if (rc != SQLITE_DONE) return Fail(rc);
    LockTaken();
    Step(p->savepoint);
    DbStatus st = Bind(p->main, args, nargs);
    if (st == kDbOk) {
      rc = sqlite3_step(p->main);
      if (rc == SQLITE_DONE) st = sqlite3_changes(db_) > 0 ? kDbOk : kDbNoData;
      else st = Fail(rc);
      sqlite3_reset(p->main);
      sqlite3_clear_bindings(p->main);
    }
    if (st == kDbOk) {
      rc = Step(p->commit);
      if (rc == SQLITE_DONE) return kDbOk;
      // A commit that fails must not be reported as a stored row.
      st = Fail(rc);
    }
    Step(p->rollbackTo);
    Step(p->rollback);
    return st;
  }

  // Run and Exec load and change tables outside the batch's writes: the read-once caches are forgotten.
  DbStatus Run(DbStmt& stmt, const DbArg* args, int nargs) override {
    Db_CacheForget();
    Prepared* p = Get(stmt);
    if (!p) return last_;
    DbStatus st = Bind(p->main, args, nargs);
    if (st == kDbOk) {
      int rc = sqlite3_step(p->main);
      if (rc != SQLITE_DONE && rc != SQLITE_ROW) st = Fail(rc);
    }
    sqlite3_reset(p->main);
    sqlite3_clear_bindings(p->main);
    return st;
  }

  DbStatus Change(DbStmt& stmt, const DbArg* args, int nargs) override {
    Prepared* p = Get(stmt);
    if (!p) return last_;
    DbStatus st = Bind(p->main, args, nargs);
    if (st == kDbOk) {
      int rc = sqlite3_step(p->main);
      if (rc == SQLITE_DONE) st = sqlite3_changes(db_) > 0 ? kDbOk : kDbNoData;
      else st = Fail(rc);
    }
    sqlite3_reset(p->main);
    sqlite3_clear_bindings(p->main);
    return st;
  }

  DbStatus Exec(const char* sql) override {
    Db_CacheForget();
    std::string text = Translate(sql);
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
      error_ = msg ? msg : sqlite3_errstr(rc);
      sqlite3_free(msg);
      return last_ = MapError(rc, error_.c_str());
    }
    return kDbOk;
  }

  void Tidy(const char*) override {}  // SQLite reuses the pages of deleted rows by itself

  void Commit() override {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }

  std::string Dialect(const char* sql) const override { return Translate(sql); }
  std::string LastError() const override { return error_; }

 private:
  struct Prepared {
    sqlite3_stmt* main = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* savepoint = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollbackTo = nullptr;
    sqlite3_stmt* rollback = nullptr;
  };

  static void Finalize(Prepared& p) {
    for (sqlite3_stmt* s : {p.main, p.begin, p.savepoint, p.commit, p.rollbackTo, p.rollback})
      sqlite3_finalize(s);
    p = Prepared();
  }

  int Step(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc;
  }

  DbStatus Fail(int rc) {
    int ext = sqlite3_extended_errcode(db_);
    error_ = sqlite3_errmsg(db_);
    last_ = MapError(ext ? ext : rc, error_.c_str());
    if (last_ == kDbLocked && !shortWait_ && busyMs_ > kBusyAfterFailureMs) {
      sqlite3_busy_timeout(db_, kBusyAfterFailureMs);
      shortWait_ = true;
    }
    return last_;
  }

  // A write got the lock: the next one waits the full time again.
  void LockTaken() {
    if (!shortWait_) return;
    sqlite3_busy_timeout(db_, busyMs_);
    shortWait_ = false;
  }

  sqlite3_stmt* PrepareText(const std::string& text) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) {
      Fail(rc);
      sqlite3_finalize(s);
      return nullptr;
    }
    return s;
  }

  // The statement's prepared form, made on first use; nullptr (last_ set) when it cannot be prepared.
  Prepared* Get(DbStmt& stmt) {
    int slot = Db_StmtSlot(stmt);
    if ((size_t)slot >= stmts_.size()) stmts_.resize(slot + 1);
    Prepared& p = stmts_[slot];
    if (p.main) return &p;
    std::string sp = std::string(stmt.name) + "_Sp";
    p.main = PrepareText(Translate(stmt.sql));
    if (p.main && !sqlite3_stmt_readonly(p.main)) {
      p.begin = PrepareText("BEGIN IMMEDIATE");
      p.savepoint = PrepareText("savepoint " + sp);
      p.commit = PrepareText("commit");
      p.rollbackTo = PrepareText("rollback  to " + sp);
      p.rollback = PrepareText("rollback");
      if (!p.begin || !p.savepoint || !p.commit || !p.rollbackTo || !p.rollback) {
        Finalize(p);
        return nullptr;
      }
    }
    if (!p.main) return nullptr;
    return &p;
  }

  DbStatus Bind(sqlite3_stmt* s, const DbArg* args, int nargs) {
    for (int i = 0; i < nargs; i++) {
      int rc;
      switch (args[i].kind) {
        case DbArg::kInt: rc = sqlite3_bind_int64(s, i + 1, args[i].i); break;
        case DbArg::kDouble: rc = sqlite3_bind_double(s, i + 1, args[i].d); break;
        case DbArg::kText: rc = sqlite3_bind_text(s, i + 1, args[i].s, -1, SQLITE_TRANSIENT); break;
        default: rc = sqlite3_bind_null(s, i + 1); break;
      }
      if (rc != SQLITE_OK) return Fail(rc);
    }
    return kDbOk;
  }

  sqlite3* db_;
  int busyMs_;              // the full wait for a lock
  bool shortWait_ = false;  // a statement gave up on a lock, and no write has got it since
  std::vector<Prepared> stmts_;
  std::string error_;
  DbStatus last_ = kDbOk;
};

}  // namespace

void Db_LeaveAsFound() { g_asFound = true; }

// What every connection of the program gets: extended result codes, the busy wait, the planner's
// switched-off optimisations. Returns the busy wait.
static int Configure(sqlite3* db) {
  sqlite3_extended_result_codes(db, 1);
  const int busyMs = BusyTimeoutMs();
  sqlite3_busy_timeout(db, busyMs);
  sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, DisabledOptimizations());
  return busyMs;
}

namespace {

std::unique_ptr<DbBackend> Open(const char* path, bool create, bool mustWrite, DbStatus* status, std::string* error) {
  sqlite3* db = nullptr;
  // The batch and its tools use SQLite from one thread only (a test's second thread talks to PostgreSQL),
  // so SQLite's mutexes, around each call and each allocation, only cost: the library runs without them
  // where it is not yet in use (before that it refuses, and the connection still goes without its own).
  static const bool single = sqlite3_config(SQLITE_CONFIG_SINGLETHREAD) == SQLITE_OK;
  (void)single;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path, &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    *error = std::string("cannot open SQLite database ") + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    *status = kDbNoService;
    return nullptr;
  }
  // The name SQLite resolved (absolute, links followed): the one its -wal and -shm files are named after.
  const char* resolved = sqlite3_db_filename(db, "main");
  const std::string file = resolved && *resolved ? resolved : path;
  std::string refusal;
  struct stat sb;
  if (sqlite3_db_readonly(db, "main") == 1) {
    // Refused before the first read, which would make a -shm file of the read-only mode.
    if (mustWrite) refusal = DbAccess_ReadOnlyWhy(file, "read-only");
  } else if (stat(file.c_str(), &sb) == 0) {
    std::string unmended = DbAccess_MendJournalModes(file, sb);
    if (mustWrite) refusal = unmended;
  }
  const int busyMs = Configure(db);
  char* msg = nullptr;
  rc = refusal.empty() ? sqlite3_exec(db, g_asFound ? kSetupAsFound : kSetup, nullptr, nullptr, &msg) : SQLITE_OK;
  if (rc != SQLITE_OK && mustWrite && DbAccess_ReadOnlyCode(rc)) refusal = DbAccess_ReadOnlyWhy(file, msg ? msg : sqlite3_errstr(rc));
  if (rc != SQLITE_OK && refusal.empty()) {
    *error = std::string("cannot set up SQLite database ") + path + ": " + (msg ? msg : sqlite3_errstr(rc));
    sqlite3_free(msg);
    sqlite3_close_v2(db);
    *status = MapError(rc, nullptr);
    if (*status == kDbOther) *status = kDbNoService;  // not a database at all
    return nullptr;
  }
  sqlite3_free(msg);
  if (refusal.empty() && mustWrite) refusal = DbAccess_WriteProbe(db, file, busyMs);
  if (!refusal.empty()) {
    *error = refusal;
    sqlite3_close_v2(db);
    *status = kDbReadOnly;
    return nullptr;
  }
  *status = kDbOk;
  return std::unique_ptr<DbBackend>(new SqliteBackend(db, busyMs));
}

}  // namespace

std::unique_ptr<DbBackend> Db_OpenSqlite(const char* path, bool create, DbStatus* status, std::string* error) {
  return Open(path, create, false, status, error);
}

std::unique_ptr<DbBackend> Db_OpenSqliteToWrite(const char* path, DbStatus* status, std::string* error) {
  return Open(path, false, true, status, error);
}

std::unique_ptr<DbBackend> Db_OpenSqliteReadOnly(const char* path, DbStatus* status, std::string* error) {
  sqlite3* db = nullptr;
  // No journal-mode setup: that would write the file's header. A read-only connection also leaves the
  // write-ahead log as it is when it closes (no checkpoint), so the file stays byte for byte.
  int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr);
  const int busyMs = rc == SQLITE_OK ? Configure(db) : 0;  // the first read waits for a batch's lock too
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    *error = std::string("cannot open SQLite database ") + path + " for reading: " +
             (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    *status = kDbNoService;
    return nullptr;
  }
  *status = kDbOk;
  return std::unique_ptr<DbBackend>(new SqliteBackend(db, busyMs));
}
