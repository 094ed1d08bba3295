// quindrel-admin report: what the result tables hold for a period, for the people who read it: a
// timesheet per person and day, the orders with their times and persons, and the exceptions that want
// someone's attention, as text, CSV and a printable HTML page. It reads and never writes.
#ifndef QUINDREL_TOOLS_ADMINREPORT_H
#define QUINDREL_TOOLS_ADMINREPORT_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "read/Plant.h"
#include "report/Xlsx.h"

struct ReportOptions {
  std::string from, to;            // the period's first and last person-day, yyyymmdd
  std::string pnrFirst, pnrLast;   // the persons, compared as text; both empty: every person
  std::string costCentre;          // only the persons of this cost centre (PrvKst); empty: any
  std::string plant;               // the plant's name for the title; empty: the database's name
  int marginMin = 30;              // a clocking cut to the target window by more than this is an exception
};

// One person-day of the timesheet. Seconds throughout.
struct ReportDay {
  std::string pnr, day;  // day yyyymmdd: the person-day, which a night shift's day row may start after
  bool dayRow = false;   // the person-day has a day row; else: step rows only, or absent (target only)
  bool absent = false;   // no day row and no step row: a working day without attendance (7003)
  int64_t attendance = 0, target = 0, breaks = 0;  // NzaIst, NzaSol, NzaPau of the day row
  int64_t usage = 0, occupation = 0;               // the person-day's step rows, both families
  int stepRows = 0;
  int64_t Difference() const { return attendance - breaks - target; }  // worked time against the target
};

// One order, operation and workplace over the period, from the step rows.
struct ReportOrder {
  std::string apk, app, apl;
  int64_t usage = 0, occupation = 0, interruption = 0;  // seconds, both families
  std::set<std::string> persons;
};

// Something in the period that wants attention, in words.
struct ReportException {
  std::string pnr, day;  // day yyyymmdd
  std::string kind;      // "protocol", "ten-step limit", "never ended", "clocking cut", "no attendance", "marker"
  int code = 0;          // the protocol number (7003, 7004, 7005, 5005), else 0
  int64_t seconds = -1;  // the seconds it concerns (lost, cut), -1 when none
  std::string what, todo;
};

struct Report {
  ReportOptions opt;
  std::string database;  // as it may be shown: no password
  std::string plant;     // the name the title gives the plant
  // The persons of the personnel table the options select, by number: name and cost centre. A person
  // with rows but no personnel row is selected by the range alone, and shown without a name.
  std::map<std::string, PersonRow> persons;
  std::vector<ReportDay> days;         // by person, then day
  std::vector<ReportOrder> orders;     // by order, operation, workplace
  std::vector<ReportException> exceptions;  // by person, day, kind
  // Person-days (person, yyyymmdd) with step rows where the recorded steps and shop-floor states leave
  // more than ten steps open at some moment: only these can have lost shares to the ten-step limit.
  std::vector<std::pair<std::string, std::string>> candidates;
  long recomputed = 0;   // of these, computed again (rolled back) to find the shares lost
};

// Whether the options' person range takes pnr (compared as text; no range takes every person).
bool Report_InRange(const ReportOptions& o, const std::string& pnr);

// Reads the report for r->opt from be, which should be open for reading only, and finds the
// candidates. Returns 0, or 1 with *error saying which read failed (r is then incomplete). Shares lost
// to the ten-step limit are left out: Report_LostShares adds them.
int Report_Read(DbBackend* be, Report* r, std::string* error);

// Computes every candidate of r again with the batch's own code, apart from the plant's database
// (Explain_ComputeApart: its rows read from source, open for reading only, into a private copy), and adds
// an exception for each that lost shares, with the seconds lost; a candidate that could not be computed
// gets an exception saying why. No session may be open. Returns 0. Nothing is written to the source and
// nothing reaches the message log file.
int Report_LostShares(DbBackend* source, Report* r, std::string* error);

// h:mm of seconds, rounded to the nearest minute, with a sign when negative ("-0:15").
std::string Report_Hmm(int64_t seconds);

// The report as text, as three CSV files (RFC 4180, header row, CRLF) and as one HTML page for A4.
std::string Report_Text(const Report& r);
std::string Report_CsvTimesheet(const Report& r);
std::string Report_CsvOrders(const Report& r);
std::string Report_CsvExceptions(const Report& r);
std::string Report_Html(const Report& r);

// The report as one workbook: the sheets "Timesheet", "Orders" and "Exceptions", durations as [h]:mm,
// the difference (which may be negative) as decimal hours, person numbers and orders as text.
std::vector<XlsxSheet> Report_Sheets(const Report& r);

// The names of the orders' and exceptions' CSV files beside FILE: "-orders" and "-exceptions" before
// its extension (report.csv: report-orders.csv, report-exceptions.csv).
std::string Report_CsvBeside(const std::string& file, const char* part);

// quindrel-admin report DATABASE --from DAY --to DAY [--persons FIRST LAST] [--cost-centre K] [--plant NAME]
// [--csv FILE] [--xlsx FILE] [--html FILE] [--margin MINUTES]; argv[0] is the database. Returns the exit
// code: 0, 1 (database), 2 (wrong usage, or persons or cost centre that select no person).
int Admin_Report(int argc, char** argv);
const char* Admin_ReportHelp();

#endif  // QUINDREL_TOOLS_ADMINREPORT_H
