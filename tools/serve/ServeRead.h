// quindrel-admin serve: what a page reads. Each opens the database for reading only and reads the page's
// rows in one read transaction (SQLite: one read snapshot of the write-ahead log; PostgreSQL: one
// repeatable-read, read-only transaction), so that a page is whole even while a batch writes.
#ifndef QUINDREL_TOOLS_SERVE_SERVEREAD_H
#define QUINDREL_TOOLS_SERVE_SERVEREAD_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/AdminReport.h"
#include "tools/Explain.h"
#include "tools/serve/ServeSite.h"

// The outcome of a read: 0 read; kServeNotFound: the request selects nothing (*error says what);
// kServeFailed: the database failed (*error says how, no password in it).
enum { kServeNotFound = 2, kServeFailed = 1 };

// The report of q's period and persons (first/last, or pnr alone; cc), with the shares lost to the
// ten-step limit.
int ServeRead_Report(const ServeSite& site, const ServeQuery& q, Report* r, std::string* error);

// One line of an order's page: a person's step rows of the order on one person-day, in seconds.
struct ServeOrderLine {
  std::string pnr, day;
  int64_t usage = 0, occupation = 0, interruption = 0;
};

// The report of q's period (for the names, the plant and the order's totals) and the lines of the order
// q.apk/q.app/q.apl, by person and day.
int ServeRead_Order(const ServeSite& site, const ServeQuery& q, Report* r, std::vector<ServeOrderLine>* lines,
                    std::string* error);

// The person-day q.pnr/q.day: its timesheet line (the report of that one day) and explain's computation.
int ServeRead_Day(const ServeSite& site, const ServeQuery& q, Report* r, ExplainDay* x, std::string* error);

#endif  // QUINDREL_TOOLS_SERVE_SERVEREAD_H
