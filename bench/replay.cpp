// Replays a statement trace of the batch (QUINDREL_TRACE) straight through SQLite's or libpq's C
// interface, with the same prepared statements, savepoints and commits, and nothing of the program
// around them: the bare cost of a run's statements, to set against the run's own time.
//
//   replay TRACE DATABASE     DATABASE: an SQLite file, or a PostgreSQL URI / keyword string
//
// Replay into a database in the state the traced run started from (a second demo plant of the same
// seed), so that every statement meets the rows it met in the run.
#include <libpq-fe.h>
#include <sched.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Arg {
  char kind;  // 'i', 'd', 't', 'n'
  std::string text;
};

struct Stmt {
  char kind = 0;  // 'Q' query, 'W' write
  long runs = 0;
  double secs = 0;  // time spent in this statement's executions
  std::string name, sql;
  sqlite3_stmt* lite = nullptr;
  sqlite3_stmt* sp = nullptr;
  sqlite3_stmt* rb = nullptr;
  std::string spText, rbText;
};

struct Exec {
  int slot;  // -1: a vacuum of the table in args[0], as the run asked for one
  std::vector<Arg> args;
};

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> f;
  size_t at = 0, tab;
  while ((tab = line.find('\t', at)) != std::string::npos) {
    f.push_back(line.substr(at, tab - at));
    at = tab + 1;
  }
  f.push_back(line.substr(at));
  return f;
}

bool Load(const char* path, std::vector<Stmt>* stmts, std::vector<Exec>* execs) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = Split(line);
    if (f[0] == "S" && f.size() >= 5) {
      size_t slot = (size_t)atoi(f[1].c_str());
      if (slot >= stmts->size()) stmts->resize(slot + 1);
      Stmt& s = (*stmts)[slot];
      s.kind = f[2][0];
      s.name = f[3];
      s.sql = Unescape(f[4]);
    } else if (f[0] == "E") {
      Exec e{atoi(f[1].c_str()), {}};
      for (size_t i = 2; i < f.size(); i++) e.args.push_back({f[i][0], Unescape(f[i].substr(1))});
      execs->push_back(std::move(e));
    } else if (f[0] == "V" && f.size() == 2) {
      execs->push_back(Exec{-1, {{'t', f[1]}}});
    }
  }
  return true;
}

struct Counts {
  long writes = 0, reads = 0, rows = 0, failed = 0;
};

// ---- SQLite -------------------------------------------------------------------------------------

sqlite3_stmt* Prep(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    fprintf(stderr, "prepare failed: %s\n%s\n", sqlite3_errmsg(db), sql.c_str());
    exit(1);
  }
  return s;
}

void Step(sqlite3_stmt* s) {
  sqlite3_step(s);
  sqlite3_reset(s);
}

double ReplaySqlite(const char* path, std::vector<Stmt>& stmts, const std::vector<Exec>& execs, Counts* n) {
  // Opening and closing count too: the close checkpoints the log of the writes into the database.
  auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    fprintf(stderr, "cannot open %s\n", path);
    exit(1);
  }
  sqlite3_busy_timeout(db, 60000);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_stmt* begin = Prep(db, "BEGIN IMMEDIATE");
  sqlite3_stmt* commit = Prep(db, "commit");
  sqlite3_stmt* rollback = Prep(db, "rollback");
  for (const Exec& e : execs) {
    if (e.slot < 0) continue;  // SQLite reuses the space of deleted rows by itself
    Stmt& s = stmts[e.slot];
    auto t0 = std::chrono::steady_clock::now();
    if (!s.lite) {
      s.lite = Prep(db, s.sql);
      if (s.kind == 'W') {
        s.sp = Prep(db, "savepoint " + s.name + "_Sp");
        s.rb = Prep(db, "rollback  to " + s.name + "_Sp");
      }
    }
    for (size_t i = 0; i < e.args.size(); i++) {
      const Arg& a = e.args[i];
      int k = (int)i + 1;
      if (a.kind == 'i') sqlite3_bind_int64(s.lite, k, atoll(a.text.c_str()));
      else if (a.kind == 'd') sqlite3_bind_double(s.lite, k, atof(a.text.c_str()));
      else if (a.kind == 't') sqlite3_bind_text(s.lite, k, a.text.c_str(), -1, SQLITE_STATIC);
      else sqlite3_bind_null(s.lite, k);
    }
    if (s.kind == 'W') {
      n->writes++;
      Step(begin);
      Step(s.sp);
      int rc = sqlite3_step(s.lite);
      sqlite3_reset(s.lite);
      if (rc == SQLITE_DONE && sqlite3_changes(db) > 0) {
        Step(commit);
      } else {
        n->failed++;
        Step(s.rb);
        Step(rollback);
      }
    } else {
      n->reads++;
      // Read every column of every row, as the program does when a statement runs.
      int ncol = sqlite3_column_count(s.lite);
      while (sqlite3_step(s.lite) == SQLITE_ROW) {
        n->rows++;
        for (int c = 0; c < ncol; c++) sqlite3_column_text(s.lite, c);
      }
      sqlite3_reset(s.lite);
    }
    sqlite3_clear_bindings(s.lite);
    s.runs++;
    s.secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  for (Stmt& s : stmts) {
    sqlite3_finalize(s.lite);
    sqlite3_finalize(s.sp);
  }
  sqlite3_finalize(begin);
  sqlite3_finalize(commit);
  sqlite3_finalize(rollback);
  sqlite3_close_v2(db);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- PostgreSQL ---------------------------------------------------------------------------------

// The program's own way of waiting for an answer: it watches the socket for a while before it sleeps.
PGresult* Next(PGconn* c) {
  static const char* env = getenv("QUINDREL_PG_SPIN_US");
  static const int spin_us = env && *env ? atoi(env) : 500;
  if (spin_us > 0 && PQisBusy(c)) {
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spin_us);
    do {
      if (!PQconsumeInput(c) || !PQisBusy(c)) break;
      sched_yield();
    } while (std::chrono::steady_clock::now() < until);
  }
  return PQgetResult(c);
}

double ReplayPg(const char* conninfo, std::vector<Stmt>& stmts, const std::vector<Exec>& execs, Counts* n) {
  const char* keys[] = {"dbname", "options", nullptr};
  std::string options = "-c DateStyle=ISO,YMD -c client_min_messages=warning -c synchronous_commit=";
  const char* sync = getenv("QUINDREL_SYNCHRONOUS_COMMIT");
  options += sync && *sync ? sync : "off";
  const char* vals[] = {conninfo, options.c_str(), nullptr};
  auto start = std::chrono::steady_clock::now();  // connecting and closing count, as in a run
  PGconn* c = PQconnectdbParams(keys, vals, 1);
  if (PQstatus(c) != CONNECTION_OK) {
    fprintf(stderr, "cannot connect: %s", PQerrorMessage(c));
    exit(1);
  }
  std::vector<bool> prepared(stmts.size(), false);
  for (const Exec& e : execs) {
    if (e.slot < 0) {
      PQclear(PQexec(c, ("vacuum (index_cleanup on) " + e.args[0].text).c_str()));
      continue;
    }
    Stmt& s = stmts[e.slot];
    auto t0 = std::chrono::steady_clock::now();
    char name[16];
    snprintf(name, sizeof name, "r%d", e.slot);
    if (!prepared[e.slot]) {
      PQclear(PQprepare(c, name, s.sql.c_str(), (int)e.args.size(), nullptr));
      prepared[e.slot] = true;
    }
    std::vector<const char*> values;
    for (const Arg& a : e.args) values.push_back(a.kind == 'n' ? nullptr : a.text.c_str());
    if (s.kind == 'W') {
      n->writes++;
      // One round trip: begin, savepoint, statement and commit in a pipeline.
      std::string sp = "savepoint " + s.name + "_Sp";
      PQenterPipelineMode(c);
      PQsendQueryParams(c, "begin", 0, nullptr, nullptr, nullptr, nullptr, 0);
      PQsendQueryParams(c, sp.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
      PQsendQueryPrepared(c, name, (int)values.size(), values.data(), nullptr, nullptr, 0);
      PQsendQueryParams(c, "commit", 0, nullptr, nullptr, nullptr, nullptr, 0);
      PQpipelineSync(c);
      int got = 0;
      bool ok = true;
      for (;;) {
        PGresult* r = Next(c);
        if (!r) continue;
        ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_PIPELINE_SYNC) {
          PQclear(r);
          break;
        }
        if (got++ == 2 && (st != PGRES_COMMAND_OK || strcmp(PQcmdTuples(r), "0") == 0)) ok = false;
        PQclear(r);
      }
      PQexitPipelineMode(c);
      if (!ok) {
        n->failed++;
        if (PQtransactionStatus(c) != PQTRANS_IDLE) PQclear(PQexec(c, "rollback"));
      }
    } else {
      n->reads++;
      PQsendQueryPrepared(c, name, (int)values.size(), values.data(), nullptr, nullptr, 0);
      while (PGresult* r = Next(c)) {
        n->rows += PQntuples(r);
        PQclear(r);
      }
    }
    s.runs++;
    s.secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  PQfinish(c);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: replay TRACE DATABASE\n");
    return 2;
  }
  std::vector<Stmt> stmts;
  std::vector<Exec> execs;
  if (!Load(argv[1], &stmts, &execs)) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const char* db = argv[2];
  bool pg = strncmp(db, "postgres", 8) == 0 || strchr(db, '=') != nullptr;
  Counts n;
  double secs = pg ? ReplayPg(db, stmts, execs, &n) : ReplaySqlite(db, stmts, execs, &n);
  printf("replay: %.3f s, %ld writes (%ld changed nothing or failed), %ld reads, %ld rows\n", secs, n.writes,
         n.failed, n.reads, n.rows);
  // Where the time goes, by statement, when asked for.
  if (getenv("REPLAY_BY_STATEMENT"))
    for (const Stmt& s : stmts)
      if (s.runs) printf("  %-20s %7ld runs %8.3f s %7.1f us each\n", s.name.c_str(), s.runs, s.secs, s.secs / s.runs * 1e6);
  return 0;
}
