// The rolled-back transaction: a backend around the session's own that keeps everything in the one
// transaction begun with it.
#include "db/DbRollback.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "db/DbBackend.h"
#include "db/DbSession.h"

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
  DbBackend* session = Db_Session();
  if (!session) return kDbNotConnected;
  if (g_rollbackOnly) return kDbOther;
  session->Commit();  // nothing of before may end up in the rollback
  bool sqlite = strcmp(session->Kind(), "sqlite") == 0;
  // SQLite: the write lock at once, so that no write of another process can come between the reads and
  // the writes of the computation (a deferred transaction would then fail instead of waiting).
  if (sqlite) session->Exec("PRAGMA query_only=0");  // a session that ran the mode before
  DbStatus st = session->Exec(sqlite ? "BEGIN IMMEDIATE" : "begin");
  if (st) return st;
  g_rollbackOnly = new RollbackOnlyBackend(Db_SessionReplace(nullptr));
  Db_SessionReplace(std::unique_ptr<DbBackend>(g_rollbackOnly));
  return kDbOk;
}

void Db_RollbackOnlyEnd() {
  if (!g_rollbackOnly || Db_Session() != g_rollbackOnly) return;
  std::unique_ptr<DbBackend> inner = g_rollbackOnly->Release();
  Db_SessionReplace(nullptr);  // the emptied wrapper ends here
  RollbackAndKeep(inner.get());
  Db_SessionReplace(std::move(inner));
}
