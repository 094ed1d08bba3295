// quindrel-admin serve: the report's tables as HTML with links to the pages behind each line.
#ifndef QUINDREL_TOOLS_SERVE_SERVETABLES_H
#define QUINDREL_TOOLS_SERVE_SERVETABLES_H

#include <string>

#include "tools/AdminReport.h"
#include "tools/ReportFormat.h"
#include "tools/serve/ServeSite.h"

// The timesheet: a heading line per person (linked to their page), each day linked to its person-day,
// person totals and, with more than one person, the total of all. q gives the links their period.
std::string ServeTables_Timesheet(const Report& r, const ServeQuery& q);

// The orders, each linked to its page.
std::string ServeTables_Orders(const Report& r, const ServeQuery& q);

// The exceptions, each with its person-day linked, and what to do.
std::string ServeTables_Exceptions(const Report& r, const ServeQuery& q);

// A row of figures: label cell (HTML), then attendance to occupation of t.
std::string ServeTables_Figures(const std::string& labelHtml, const ReportTotals& t, const char* cls,
                                const std::string& mark);

#endif  // QUINDREL_TOOLS_SERVE_SERVETABLES_H
