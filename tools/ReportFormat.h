// The report's output forms share these: its title and notes, the totals of a run of days, h:mm and
// ISO days. Internal to the report's files.
#ifndef QUINDREL_TOOLS_REPORTFORMAT_H
#define QUINDREL_TOOLS_REPORTFORMAT_H

#include <cstdint>
#include <set>
#include <string>

#include "tools/AdminReport.h"

// The sums of a run of timesheet lines, in seconds.
struct ReportTotals {
  int64_t attendance = 0, target = 0, breaks = 0, usage = 0, occupation = 0, difference = 0;
  void Add(const ReportDay& d) {
    attendance += d.attendance;
    target += d.target;
    breaks += d.breaks;
    usage += d.usage;
    occupation += d.occupation;
    difference += d.Difference();
  }
};

// printf into a string of at most 511 characters.
std::string Report_Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// "yyyy-mm-dd" of a day yyyymmdd; another text as it stands.
std::string Report_IsoDay(const std::string& ymd);

// The weekday of a day yyyymmdd, "Mon" to "Sun"; "" for another text.
std::string Report_Weekday(const std::string& ymd);

// "yyyy-mm-dd Www" of a day yyyymmdd, the weekday beside the date ("2026-10-02 Fri").
std::string Report_DayShown(const std::string& ymd);

// The persons of an order, separated by blanks.
std::string Report_Persons(const std::set<std::string>& persons);

// "Report of PLANT, FROM to TO[, persons FIRST to LAST][, cost centre K]", the days with their weekdays.
// The database it was read from is no part of it: Report_Source says that.
std::string Report_Title(const Report& r);

// "Read from DATABASE" (the password masked).
std::string Report_Source(const Report& r);

// "NAME, cost centre K" of a person of r->persons; "" for a person without a personnel row.
std::string Report_PersonWords(const Report& r, const std::string& pnr);

// The notes under the title and under the exceptions, as every form prints them.
extern const char kReportNotes[];
extern const char kReportExceptionNotes[];

#endif  // QUINDREL_TOOLS_REPORTFORMAT_H
