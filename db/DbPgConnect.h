// Opening a PostgreSQL connection for the backend (DbPg.cpp). Internal to db/.
#ifndef QUINDREL_DB_DBPGCONNECT_H
#define QUINDREL_DB_DBPGCONNECT_H

#include <libpq-fe.h>

#include <chrono>
#include <string>

#include "db/DbBackend.h"

// Connects to conninfo (a URI or keyword/value string, expanded as libpq's dbname) with user and
// password where given, which win over the string's own; the session's settings go with it (ISO dates,
// every float digit, warnings only, QUINDREL_SYNCHRONOUS_COMMIT, and without writes read-only
// transactions). Returns the connection with *status 0, or nullptr with *status kDbLogin (the password
// was refused or missing) or kDbNoService and *error libpq's text.
PGconn* Pg_Connect(const char* conninfo, const char* user, const char* password, bool writes, DbStatus* status,
                   std::string* error);

// Whether a core is idle for the server to answer on: no more tasks ready to run than the machine has
// cores (the kernel's count in /proc/loadavg), this process and the server process answering it among
// them. Looked at once every 20 ms; true where the count cannot be read.
class PgIdleCores {
 public:
  PgIdleCores();
  bool Idle();

 private:
  int cores_;
  bool idle_ = true;
  std::chrono::steady_clock::time_point checked_;
};

#endif  // QUINDREL_DB_DBPGCONNECT_H
