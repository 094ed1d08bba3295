/*
 * Wraps the session's backend in a decorator that checks each statement of Query, Write, Run and
 * Change against the installed fault list. A match returns the fault's status and never calls the
 * wrapped backend; anything else goes through. Exec, Tidy, Commit, Dialect and Reconnects always
 * pass straight through. Installing again on a wrapped session swaps the fault list and its
 * counters rather than adding a second wrapper. A file-wide counter records refused statements
 * since the last install.
 */
#include "tests/support/TestFault.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbDb.h"

namespace {

// Statements refused since the last TestFault_Install; every wrapper adds to it, and only the
// install resets it.
int g_hits = 0;

class FaultBackend : public DbBackend {
 public:
  // seen_ keeps one counter per fault, at the same index as faults_, each starting at zero.
  FaultBackend(std::unique_ptr<DbBackend> inner, const std::vector<TestFault>& faults)
      : inner_(std::move(inner)), faults_(faults), seen_(faults.size(), 0) {}

  // Zeroing the counters makes each fault's nth count from this install, not from the first
  // wrapper's.
  void SetFaults(const std::vector<TestFault>& faults) {
    faults_ = faults;
    seen_.assign(faults.size(), 0);
  }

  const char* Kind() const override { return inner_->Kind(); }

  DbStatus Query(DbStmt& stmt, const DbArg* args, int nargs, std::unique_ptr<DbRows>* rows) override {
    DbStatus st = Meet(stmt, args, nargs);
    // A nonzero status returns at once, so the inner backend never sees the statement and *rows is
    // left as the caller passed it.
    return st ? st : inner_->Query(stmt, args, nargs, rows);
  }
  DbStatus Write(DbStmt& stmt, const DbArg* args, int nargs) override {
    DbStatus st = Meet(stmt, args, nargs);
    return st ? st : inner_->Write(stmt, args, nargs);
  }
  DbStatus Run(DbStmt& stmt, const DbArg* args, int nargs) override {
    DbStatus st = Meet(stmt, args, nargs);
    return st ? st : inner_->Run(stmt, args, nargs);
  }
  DbStatus Change(DbStmt& stmt, const DbArg* args, int nargs) override {
    DbStatus st = Meet(stmt, args, nargs);
    return st ? st : inner_->Change(stmt, args, nargs);
  }
  // Exec is never checked against the faults, so schema and fixture texts always reach the
  // database.
  DbStatus Exec(const char* sql) override { return inner_->Exec(sql); }
  void Tidy(const char* table) override { inner_->Tidy(table); }
  void Commit() override { inner_->Commit(); }
  std::string Dialect(const char* sql) const override { return inner_->Dialect(sql); }
  // failed_ is set by the latest checked statement only, so after one passes, the inner backend's
  // error shows again.
  std::string LastError() const override { return failed_ ? error_ : inner_->LastError(); }
  long Reconnects() const override { return inner_->Reconnects(); }

 private:
  static bool NameMatches(const std::string& want, const char* name) {
    if (want.empty()) return true;
    // A trailing underscore makes want a prefix: "Mlt_" matches every name that starts with
    // "Mlt_".
    if (want.back() == '_') return std::string(name).compare(0, want.size(), want) == 0;
    return want == name;
  }

  static bool Binds(const std::string& value, const DbArg* args, int nargs) {
    for (int i = 0; i < nargs; i++) {
      // Text binds compare exactly and null text is skipped; int binds compare as decimal text, so
      // value "42" matches int 42 and text "42". Other kinds never match.
      if (args[i].kind == DbArg::kText && args[i].s && value == args[i].s) return true;
      if (args[i].kind == DbArg::kInt && value == std::to_string(args[i].i)) return true;
    }
    return false;
  }

  // The status of the first fault the statement meets, 0 when it meets none. Every fault that applies
  // counts the statement, so that each one's nth is counted on its own.
  DbStatus Meet(const DbStmt& stmt, const DbArg* args, int nargs) {
    DbStatus st = kDbOk;
    for (size_t i = 0; i < faults_.size(); i++) {
      const TestFault& f = faults_[i];
      if (!NameMatches(f.name, stmt.name)) continue;
      if (!f.value.empty() && !Binds(f.value, args, nargs)) continue;
      int n = ++seen_[i];
      // The first matching fault in list order decides. With fault A (nth 2) before fault B (nth
      // 0), both matching: statement 1 gets B's status, statement 2 gets A's.
      if (st == kDbOk && (f.nth == 0 || f.nth == n)) st = f.status;
    }
    failed_ = st != kDbOk;
    if (failed_) {
      g_hits++;
      error_ = std::string("refused by a test fault: ") + stmt.name;
    }
    return st;
  }

  std::unique_ptr<DbBackend> inner_;
  std::vector<TestFault> faults_;
  std::vector<int> seen_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace

// Resetting here makes TestFault_Hits count from this install.
void TestFault_Install(const std::vector<TestFault>& faults) {
  g_hits = 0;
  if (!Db_Session()) {
    ADD_FAILURE() << "TestFault_Install without a session";
    return;
  }
  // An already wrapped session keeps its wrapper and only takes the new list.
  if (auto* wrapped = dynamic_cast<FaultBackend*>(Db_Session())) {
    wrapped->SetFaults(faults);
    return;
  }
  // Db_SwapSession(nullptr) hands over the current backend, which the new wrapper owns; the
  // wrapper then becomes the session.
  Db_SwapSession(std::make_unique<FaultBackend>(Db_SwapSession(nullptr), faults));
}

int TestFault_Hits() { return g_hits; }
