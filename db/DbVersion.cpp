// What a program was built from and with: the commit comes from the build's configuration, the library
// versions from the libraries actually loaded, which may be newer than the headers built against.
#include "db/DbVersion.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <string>

#ifndef QUINDREL_COMMIT
#define QUINDREL_COMMIT "unknown"
#endif

const char* Db_BuildCommit() { return QUINDREL_COMMIT; }

std::string Db_LibraryVersions() {
  const int pq = PQlibVersion();  // 150005 for 15.5 (major * 10000 + minor since version 10)
  return std::string("SQLite ") + sqlite3_libversion() + ", libpq " + std::to_string(pq / 10000) + "." +
         std::to_string(pq % 10000);
}
