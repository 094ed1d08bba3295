// PostgreSQL's side of the statement conventions: the dialect's tokens spelled for PostgreSQL, SQLSTATE
// codes as the session's statuses, and result rows read as text. Used by the backend (DbPg.cpp) only.
#ifndef QUINDREL_DB_DBPGROWS_H
#define QUINDREL_DB_DBPGROWS_H

#include <libpq-fe.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "db/DbBackend.h"

// The statement text with the dialect's {tokens} spelled for PostgreSQL.
std::string Pg_Translate(const char* sql);

// The session's status for a SQLSTATE code; kDbNotConnected for none (the connection is gone).
DbStatus Pg_MapState(const char* state);

// Parameters as texts, the form the server parses for every column type. A text value points into the
// caller's argument.
struct PgParams {
  std::vector<std::string> text;
  std::vector<const char*> values;
  PgParams(const DbArg* args, int nargs);
};

// A result of libpq, cleared when it goes.
struct PgResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// The rows of one result, read as text.
class PgRows : public DbRows {
 public:
  explicit PgRows(PgResult r) : r_(std::move(r)), n_(PQntuples(r_.get())) {}
  bool Next() override {
    if (row_ + 1 >= n_) { row_ = n_; return false; }
    row_++;
    return true;
  }
  bool Seek(long row) override {
    const bool inside = row >= 0 && row < n_;
    row_ = inside ? (int)row : n_;
    return inside;
  }
  int Columns() const override { return PQnfields(r_.get()); }
  long Count() const override { return n_; }
  bool IsNull(int c) const override { return PQgetisnull(r_.get(), row_, c); }
  DbStatus ToInt(int c, int64_t* v) const override {
    errno = 0;
    long long n = strtoll(PQgetvalue(r_.get(), row_, c), nullptr, 10);
    *v = errno == ERANGE ? 0 : n;
    return errno == ERANGE ? kDbBadNumber : kDbOk;
  }
  double Dbl(int c) const override { return strtod(PQgetvalue(r_.get(), row_, c), nullptr); }
  const char* Text(int c) const override { return PQgetvalue(r_.get(), row_, c); }
  const char* Name(int c) const override { return PQfname(r_.get(), c); }

 private:
  PgResult r_;
  int n_;
  int row_ = -1;
};

#endif  // QUINDREL_DB_DBPGROWS_H
