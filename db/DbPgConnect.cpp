// Opening a PostgreSQL connection: the service's forms, the session's settings, and how a failed
// connect is told.
#include "db/DbPgConnect.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool Db_IsPgService(const char* service) {
  // "sqlite:" names SQLite whatever follows: an SQLite URI's query holds "=" too.
  if (strncmp(service, "sqlite:", 7) == 0) return false;
  return strncmp(service, "postgresql://", 13) == 0 || strncmp(service, "postgres://", 11) == 0 ||
         strchr(service, '=') != nullptr;
}

int Db_ReconnectWaitSeconds() {
  const char* v = getenv("QUINDREL_RECONNECT_WAIT_S");
  return v && *v ? std::max(0, atoi(v)) : 300;
}

PGconn* Pg_Connect(const char* conninfo, const char* user, const char* password, bool writes, DbStatus* status,
                   std::string* error) {
  // Later keywords override what the expanded connection string says, so LOGIN and PASS win.
  const char* keys[5] = {"dbname", nullptr, nullptr, nullptr, nullptr};
  const char* vals[5] = {conninfo, nullptr, nullptr, nullptr, nullptr};
  int n = 1;
  if (user && *user) { keys[n] = "user"; vals[n++] = user; }
  if (password && *password) { keys[n] = "password"; vals[n++] = password; }
  // The server's synchronous_commit stands: a commit the batch was told of survives a crash of the
  // server and, with a synchronous standby, its failover. QUINDREL_SYNCHRONOUS_COMMIT is the operator's
  // choice for the batch's session only; "off" trades those commits for speed.
  std::string options = "-c DateStyle=ISO,YMD -c extra_float_digits=3 -c client_min_messages=warning";
  const char* sync = getenv("QUINDREL_SYNCHRONOUS_COMMIT");
  static const char* kSyncValues[] = {"on", "off", "local", "remote_write", "remote_apply"};
  for (const char* v : kSyncValues)
    if (sync && strcmp(sync, v) == 0) options += std::string(" -c synchronous_commit=") + v;
  // A reader's every transaction refuses writes, also on a connection made again after a loss.
  if (!writes) options += " -c default_transaction_read_only=on";
  keys[n] = "options";
  vals[n++] = options.c_str();
  PGconn* conn = PQconnectdbParams(keys, vals, 1);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    *error = conn ? PQerrorMessage(conn) : "out of memory";
    *status = (error->find("password authentication failed") != std::string::npos ||
               error->find("no password supplied") != std::string::npos)
                  ? kDbLogin
                  : kDbNoService;
    PQfinish(conn);
    return nullptr;
  }
  *status = kDbOk;
  return conn;
}

PgIdleCores::PgIdleCores() : cores_(static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)))) {}

bool PgIdleCores::Idle() {
  auto now = std::chrono::steady_clock::now();
  if (now < checked_ + std::chrono::milliseconds(20)) return idle_;
  checked_ = now;
  idle_ = true;
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    double l1, l5, l15;
    int running = 0, total = 0;
    if (fscanf(f, "%lf %lf %lf %d/%d", &l1, &l5, &l15, &running, &total) == 5) idle_ = running <= cores_;
    fclose(f);
  }
  return idle_;
}
