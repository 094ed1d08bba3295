#include "tests/support/TestDb.h"

#include <libpq-fe.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "db/DbSchema.h"

static const char* PgBase() {
  const char* s = getenv("QUINDREL_TEST_PG");
  return s && *s ? s : nullptr;
}

std::vector<std::string> TestDb_Backends() { return {"sqlite", "postgresql"}; }

// This test program's temporary folder, under $TMPDIR, removed with everything in it when the program
// ends; every TestDb_TempDir is a new folder inside it.
static std::string g_root;

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

static void RemoveRoot() {
  if (!g_root.empty()) nftw(g_root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TestDb_TempDir() {
  if (g_root.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quindrel-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return "";
    g_root = buf.data();
    atexit(RemoveRoot);
  }
  static int n = 0;
  std::string dir = g_root + "/" + std::to_string(++n);
  return mkdir(dir.c_str(), 0700) == 0 ? dir : "";
}

static void Quiet(void*, const char*) {}

// This program's own PostgreSQL database, created on first use and dropped when the program ends.
static std::string g_pgName;
static std::string g_pgService;

static void DropPgDatabase() {
  Db_Close();
  PGconn* c = PQconnectdb(PgBase());
  PQsetNoticeProcessor(c, Quiet, nullptr);
  if (PQstatus(c) == CONNECTION_OK) PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + g_pgName).c_str()));
  PQfinish(c);
}

static std::string PgService() {
  if (!g_pgService.empty()) return g_pgService;
  PGconn* c = PQconnectdb(PgBase());
  PQsetNoticeProcessor(c, Quiet, nullptr);
  if (PQstatus(c) != CONNECTION_OK) {
    ADD_FAILURE() << "cannot reach the PostgreSQL test server: " << PQerrorMessage(c);
    PQfinish(c);
    return "";
  }
  g_pgName = "qt" + std::to_string(getpid());
  PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + g_pgName).c_str()));
  PGresult* r = PQexec(c, ("CREATE DATABASE " + g_pgName + " TEMPLATE template0 ENCODING 'UTF8'").c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) ADD_FAILURE() << "CREATE DATABASE failed: " << PQresultErrorMessage(r);
  PQclear(r);
  PQconninfoOption* opts = PQconninfoParse(PgBase(), nullptr);
  std::string service;
  for (PQconninfoOption* o = opts; o && o->keyword; o++)
    if (o->val && strcmp(o->keyword, "dbname") != 0) service += std::string(o->keyword) + "=" + o->val + " ";
  PQconninfoFree(opts);
  PQfinish(c);
  if (!ok) return "";
  g_pgService = service + "dbname=" + g_pgName;
  atexit(DropPgDatabase);
  return g_pgService;
}

std::string TestDb_Fresh(const std::string& kind) {
  Db_Close();
  DbStatus st = kDbOk;
  std::string error;
  if (kind == "sqlite") {
    std::string path = TestDb_TempDir() + "/test.db";
    auto be = Db_OpenSqlite(path.c_str(), true, &st, &error);
    if (!be) { ADD_FAILURE() << error; return ""; }
    st = Db_CreateSchema(be.get());
    if (st) { ADD_FAILURE() << "schema: " << be->LastError(); return ""; }
    return path;
  }
  if (!PgBase()) return "";
  std::string service = PgService();
  if (service.empty()) return "";
  auto be = Db_OpenPg(service.c_str(), "", "", &st, &error);
  if (!be) { ADD_FAILURE() << error; return ""; }
  st = Db_CreateSchema(be.get());
  if (st) { ADD_FAILURE() << "schema: " << be->LastError(); return ""; }
  st = be->Exec(
      "TRUNCATE Kvs510Prv, Kvs591Nzp, Kvs501Apk, Kvs565Map, Kvs590Nza, Kvs563Mrk, Kvs554Err, "
      "KvSystem.Kvs133Bak, Kvs327Tag, Kvs328Bup, Kvs329Ztg, Kvs140Azv, Kvs322Gaz, Kvs143Pse, Kvs323Gps, "
      "Kvs561Mlt");
  if (st) { ADD_FAILURE() << "truncate: " << be->LastError(); return ""; }
  return service;
}

bool TestDb_ShortService(const std::string& kind, std::string* login, std::string* service) {
  std::string full = TestDb_Fresh(kind);
  if (full.empty()) return false;
  login->clear();
  if (kind == "sqlite") {
    *service = full;
    return true;
  }
  // The configuration file holds at most 40 characters a value: a URI without the user, who goes to LOGIN.
  std::string host = "127.0.0.1", port = "5432";
  PQconninfoOption* opts = PQconninfoParse(full.c_str(), nullptr);
  for (PQconninfoOption* o = opts; o && o->keyword; o++) {
    if (!o->val) continue;
    if (strcmp(o->keyword, "user") == 0) *login = o->val;
    if (strcmp(o->keyword, "host") == 0) host = o->val;
    if (strcmp(o->keyword, "port") == 0) port = o->val;
  }
  PQconninfoFree(opts);
  *service = "postgresql://" + host + ":" + port + "/" + g_pgName;
  return true;
}

bool TestDb_Open(const std::string& kind) {
  std::string service = TestDb_Fresh(kind);
  if (service.empty()) return false;
  DbStatus st = Db_Open(("/@" + service).c_str());
  if (st) {
    ADD_FAILURE() << "Db_Open " << service << ": " << st << " " << Db_LastOpenError();
    return false;
  }
  return true;
}

void TestDb_Exec(const std::string& sql) {
  ASSERT_NE(Db_Session(), nullptr);
  DbStatus st = Db_Session()->Exec(sql.c_str());
  ASSERT_EQ(st, kDbOk) << sql << "\n" << Db_Session()->LastError();
}

std::vector<std::string> TestDb_Rows(const std::string& sql) {
  std::vector<std::string> out;
  if (!Db_Session()) { ADD_FAILURE() << "no session"; return out; }
  DbStmt stmt = DB_STMT("TestDb_Rows", nullptr);
  stmt.sql = sql.c_str();
  // Ad-hoc statements must not reuse a cached slot: give each text its own.
  static std::vector<std::pair<std::string, int>> slots;
  for (auto& s : slots)
    if (s.first == sql) stmt.slot = s.second;
  if (stmt.slot < 0) slots.emplace_back(sql, Db_StmtSlot(stmt));
  std::unique_ptr<DbRows> rows;
  DbStatus st = Db_Session()->Query(stmt, nullptr, 0, &rows);
  if (st) { ADD_FAILURE() << sql << ": " << st << " " << Db_Session()->LastError(); return out; }
  while (rows->Next()) {
    std::string line;
    for (int c = 0; c < rows->Columns(); c++) {
      if (c) line += "|";
      line += rows->IsNull(c) ? "<NULL>" : rows->Text(c);
    }
    out.push_back(line);
  }
  return out;
}
