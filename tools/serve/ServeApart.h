// TEMPORARY ADAPTER: delete this file and ServeApart.cpp when Explain_ComputeApart (tools/explain/, the
// computation apart from the plant database) reaches main; then call Report_LostShares in ServeRead.cpp
// as the report does and drop the ServeApart_Service call in ServeServer.cpp. Until then the person-day
// and the shares lost to the ten-step limit are computed rolled back on a session opened for writing.
#ifndef QUINDREL_TOOLS_SERVE_SERVEAPART_H
#define QUINDREL_TOOLS_SERVE_SERVEAPART_H

#include <string>

#include "db/DbBackend.h"
#include "tools/AdminReport.h"
#include "tools/Explain.h"

// The declaration the apart computation brings with it (tools/Explain.h), repeated here until then.
int Explain_ComputeApart(DbBackend* source, const char* pnr, const char* day, ExplainDay* out, std::string* error);

// The service the adapter opens its own session on.
void ServeApart_Service(const std::string& service);

// The shares lost to the ten-step limit of r's candidates, as Report_LostShares adds them.
int ServeApart_LostShares(DbBackend* source, Report* r, std::string* error);

#endif  // QUINDREL_TOOLS_SERVE_SERVEAPART_H
