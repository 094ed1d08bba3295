#include "tests/support/TestDb.h"

#include <libpq-fe.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "db/DbSchema.h"
#include "tests/support/PgScratch.h"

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

// PostgreSQL: a pool of databases, each a copy of one template that holds the program's schema. A test
// process claims a database of the pool for its whole life (an advisory lock held by a connection to the
// server's maintenance database) and empties its tables for every fresh database; it never waits for a
// database to be created or dropped unless the schema changed. The names carry a hash of the schema,
// so that trees with another schema keep pools of their own:
//   qt<hash>        the template
//   qt<hash>_<n>    the n-th database of the pool
// The pool outlives the test programs; ctest drops it after its last test (test_pgpool drop).
static PGconn* g_claim;          // holds the claim; closed only by the process's end
static std::string g_pgName;     // the claimed database
static std::string g_pgService;  // its connection string
static bool g_pgTouched;         // a test changed its schema: the next fresh database is a new copy

static const int kPoolSize = 64;
static const char kTouched[] = "schema changed by a test";

static uint64_t SchemaHash() {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char ch : Db_SchemaText("postgresql")) h = (h ^ (unsigned char)ch) * 1099511628211ull;
  return h;
}

static std::string PoolPrefix() {
  char buf[32];
  // Short: a deployment's configuration names the database in a URI of at most 40 characters.
  snprintf(buf, sizeof buf, "qt%06llx", (unsigned long long)(SchemaHash() & 0xffffff));
  return buf;
}

// The advisory locks of the pool: (class, -1) guards creating and dropping, (class, n) claims database n.
static std::string LockArgs(int n) {
  return std::to_string((int32_t)(SchemaHash() >> 33)) + ", " + std::to_string(n);
}

// The comment on a database ("" for none), or "-" when it does not exist.
static std::string DatabaseComment(PGconn* c, const std::string& name) {
  std::string q = "SELECT coalesce(shobj_description(oid, 'pg_database'), '') FROM pg_database WHERE datname = '" +
                  name + "' UNION ALL SELECT '-' LIMIT 1";
  return PgScratch_Value(c, q);
}

// Makes the template when it is missing or unfinished, and the claimed database as its copy when it is
// missing, marked as changed, or fresh is set. Runs under the guard lock.
static bool MakePoolDatabase(bool fresh, std::string* error) {
  std::string templ = PoolPrefix();
  if (!PgScratch_Exec(g_claim, "SELECT pg_advisory_lock(" + LockArgs(-1) + ")", error)) return false;
  bool ok = true;
  if (DatabaseComment(g_claim, templ) != "ready") {
    ok = PgScratch_Create(g_claim, templ, "template0", error);
    DbStatus st = kDbOk;
    std::unique_ptr<DbBackend> be;
    if (ok) be = Db_OpenPg(PgScratch_Conninfo(PgBase(), templ).c_str(), "", "", &st, error);
    ok = ok && be && Db_CreateSchema(be.get()) == kDbOk;
    if (be && !ok) *error = be->LastError();
    be.reset();
    // The comment comes last: a template without it was left unfinished and is made again.
    ok = ok && PgScratch_Exec(g_claim, "COMMENT ON DATABASE " + templ + " IS 'ready'", error);
  }
  std::string state = ok ? DatabaseComment(g_claim, g_pgName) : "";
  if (ok && (fresh || state != "")) ok = PgScratch_Create(g_claim, g_pgName, templ, error);
  std::string ignored;
  PgScratch_Exec(g_claim, "SELECT pg_advisory_unlock(" + LockArgs(-1) + ")", &ignored);
  return ok;
}

static std::string PgService() {
  if (!g_pgService.empty()) return g_pgService;
  std::string error;
  g_claim = PgScratch_Connect(PgBase(), &error);
  if (!g_claim) {
    ADD_FAILURE() << "cannot reach the PostgreSQL test server: " << error;
    return "";
  }
  for (int n = 0; n < kPoolSize && g_pgName.empty(); n++)
    if (PgScratch_Value(g_claim, "SELECT pg_try_advisory_lock(" + LockArgs(n) + ")") == "t")
      g_pgName = PoolPrefix() + "_" + std::to_string(n);
  if (g_pgName.empty()) {
    ADD_FAILURE() << "every database of the PostgreSQL test pool is claimed";
    return "";
  }
  if (!MakePoolDatabase(false, &error)) {
    ADD_FAILURE() << "PostgreSQL test database " << g_pgName << ": " << error;
    g_pgName.clear();
    return "";
  }
  g_pgService = PgScratch_Conninfo(PgBase(), g_pgName);
  return g_pgService;
}

// "DELETE" of every table of the schema. A test leaves a few rows, which a delete removes in a fraction
// of the time a truncate takes to give each table new files.
static std::string EmptyingText() {
  std::string text = Db_SchemaText("postgresql"), out;
  const std::string create = "CREATE TABLE IF NOT EXISTS ";
  for (size_t at = text.find(create); at != std::string::npos; at = text.find(create, at)) {
    at += create.size();
    out += "DELETE FROM " + text.substr(at, text.find(' ', at) - at) + ";";
  }
  return out;
}

bool TestDb_DropPgPool(std::string* report) {
  std::string error;
  PGconn* c = PgScratch_Connect(PgBase(), &error);
  if (!c) {
    *report = error;
    return false;
  }
  bool ok = PgScratch_Exec(c, "SELECT pg_advisory_lock(" + LockArgs(-1) + ")", &error);
  int kept = 0;
  for (int n = 0; ok && n < kPoolSize; n++) {
    std::string name = PoolPrefix() + "_" + std::to_string(n);
    if (DatabaseComment(c, name) == "-") continue;
    // A database claimed by a process that still runs stays, and with it the template.
    if (PgScratch_Value(c, "SELECT pg_try_advisory_lock(" + LockArgs(n) + ")") != "t") {
      kept++;
      continue;
    }
    ok = PgScratch_Drop(c, name, &error);
    PgScratch_Exec(c, "SELECT pg_advisory_unlock(" + LockArgs(n) + ")", &error);
  }
  if (ok && kept == 0) ok = PgScratch_Drop(c, PoolPrefix(), &error);
  *report = ok ? std::to_string(kept) + " claimed databases kept" : error;
  PQfinish(c);
  return ok;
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
  if (g_pgTouched) {
    // Its schema is no longer the program's: a new copy of the template.
    g_pgTouched = false;
    if (!MakePoolDatabase(true, &error)) { ADD_FAILURE() << g_pgName << ": " << error; return ""; }
    return service;
  }
  auto be = Db_OpenPg(service.c_str(), "", "", &st, &error);
  if (!be) { ADD_FAILURE() << error; return ""; }
  static const std::string emptying = EmptyingText();
  st = be->Exec(emptying.c_str());
  if (st) { ADD_FAILURE() << "emptying the tables: " << be->LastError(); return ""; }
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

// True for a statement that changes the schema rather than rows.
static bool ChangesSchema(const std::string& sql) {
  size_t at = sql.find_first_not_of(" \t\r\n");
  std::string word;
  for (; at < sql.size() && isalpha((unsigned char)sql[at]); at++) word += (char)toupper((unsigned char)sql[at]);
  return word == "CREATE" || word == "ALTER" || word == "DROP" || word == "COMMENT";
}

void TestDb_Exec(const std::string& sql) {
  ASSERT_NE(Db_Session(), nullptr);
  // The pool's database outlives this process: mark it before its schema changes, so that no later
  // fresh database, in this process or another, is this one.
  if (!g_pgTouched && g_claim && strcmp(Db_Session()->Kind(), "postgresql") == 0 && ChangesSchema(sql)) {
    std::string error;
    ASSERT_TRUE(PgScratch_Exec(g_claim, "COMMENT ON DATABASE " + g_pgName + " IS '" + kTouched + "'", &error))
        << error;
    g_pgTouched = true;
  }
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
