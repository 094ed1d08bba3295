// Opening a database for the companion tool's commands.
#include <cstdio>
#include <cstring>
#include <string>

#include "db/DbBackend.h"
#include "db/DbSchema.h"
#include "tools/Admin.h"

std::unique_ptr<DbBackend> Admin_Open(const char* cmd, const char* db, bool create) {
  DbStatus st = kDbOk;
  std::string error;
  std::unique_ptr<DbBackend> be;
  if (Db_IsPgService(db)) {
    be = Db_OpenPg(db, "", "", &st, &error);
  } else {
    if (strncmp(db, "sqlite:", 7) == 0) db += 7;
    // SQLite opens an empty name, and ":memory:", as a database of its own that vanishes when it is
    // closed: the command would report success and keep nothing.
    if (!*db || strcmp(db, ":memory:") == 0) {
      fprintf(stderr, "quindrel-admin %s: no database file named\n", cmd);
      return nullptr;
    }
    be = Db_OpenSqlite(db, create, &st, &error);
  }
  if (be && create && (st = Db_CreateSchema(be.get())) != kDbOk) {
    error = be->LastError();
    be.reset();
  }
  if (!be) fprintf(stderr, "quindrel-admin %s: %s (status %d)\n", cmd, error.c_str(), st);
  return be;
}
