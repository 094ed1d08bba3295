// TEMPORARY ADAPTER (see ServeApart.h): the computations serve asks for, on a session of their own opened
// for writing and rolled back, until the apart computation reads the plant database only.
#include "tools/serve/ServeApart.h"

#include <string>

#include "db/DbDb.h"

namespace {

std::string g_service;

int OpenSession(std::string* error) {
  const DbStatus st = Db_OpenWritable(g_service.c_str());
  if (st == 0) return 0;
  *error = st == kDbReadOnly ? "the server takes no writes, and the day is computed in a transaction rolled back"
                             : std::string(Db_LastOpenError());
  Db_Close();
  return 1;
}

}  // namespace

void ServeApart_Service(const std::string& service) { g_service = service; }

int Explain_ComputeApart(DbBackend* source, const char* pnr, const char* day, ExplainDay* out, std::string* error) {
  (void)source;
  if (OpenSession(error)) return 1;
  const int rc = Explain_Compute(pnr, day, out, error);
  Db_Close();
  return rc;
}

int ServeApart_LostShares(DbBackend* source, Report* r, std::string* error) {
  (void)source;
  if (r->candidates.empty()) return 0;
  if (OpenSession(error)) return 1;
  const int rc = Report_LostShares(r, error);
  Db_Close();
  return rc;
}
