// quindrel-admin report: the command, which reads a period (ReportRead.cpp), finds the shares lost to the
// ten-step limit (ReportLost.cpp) and writes the forms asked for (ReportText.cpp, ReportCsv.cpp,
// ReportHtml.cpp).
#include "tools/AdminReport.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "runtime/Civil.h"
#include "report/Xlsx.h"
#include "runtime/FileOut.h"

namespace {

// Printed by Usage after the one-line reason.
const char kUsage[] =
    "usage: quindrel-admin report DATABASE --from DAY --to DAY [--persons FIRST LAST] [--cost-centre K] "
    "[--plant NAME] [--csv FILE] [--xlsx FILE] [--html FILE] [--margin MINUTES]\n";

// Takes exactly eight digits, a month from 1 to 12 and a day within Civil_MonthDays for that month
// and year: "20261131" fails because 31 exceeds November's days, and "2026-1-1" because of its
// length.
bool IsDay(const std::string& d) {
  if (d.size() != 8 || d.find_first_not_of("0123456789") != std::string::npos) return false;
  const int y = atoi(d.substr(0, 4).c_str()), m = atoi(d.substr(4, 2).c_str()), dd = atoi(d.substr(6, 2).c_str());
  return y >= 1 && m >= 1 && m <= 12 && dd >= 1 && dd <= Civil_MonthDays(m, y);
}

// Returns 2 so that a caller can hand the result straight back as the exit code of wrong usage.
int Usage(const std::string& why) {
  fprintf(stderr, "quindrel-admin report: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// Persons or a cost centre that select no person of the personnel table: most often numbers written
// without their leading zeros, which compare as text.
int NoPerson(const ReportOptions& o) {
  std::string what;
  // Names only the selection options that were given; with both, the text reads "--persons A B
  // with --cost-centre K".
  if (!o.pnrFirst.empty() || !o.pnrLast.empty()) what = "--persons " + o.pnrFirst + " " + o.pnrLast;
  if (!o.costCentre.empty()) what += (what.empty() ? "" : " with ") + std::string("--cost-centre ") + o.costCentre;
  fprintf(stderr,
          "quindrel-admin report: %s selects no person of the personnel table (person numbers are compared as "
          "text, with their leading zeros: 00000001, not 1)\n",
          what.c_str());
  return 2;
}

}  // namespace

const char* Admin_ReportHelp() {
  return "Reads the result tables for the person-days DAY to DAY (yyyymmdd) and prints a timesheet per person\n"
         "and day (attendance, target, difference, breaks, usage, occupation, with totals; h:mm), the orders\n"
         "by operation and workplace with their usage, occupation, interruption and persons, and the\n"
         "exceptions, each with what to do: protocol rows 7003 (on working days), 7004, 7005, 5005, shares\n"
         "lost to the ten-step limit with the seconds lost, steps never ended, step rows without attendance,\n"
         "clockings cut to the target window by more than MINUTES (30), and recalculation markers not yet\n"
         "run. --persons takes the persons FIRST to LAST (compared as text), --cost-centre those of cost\n"
         "centre K; either selecting no person of the personnel table is wrong usage (exit 2). --plant names the\n"
         "plant in the title (default: the database's name). --csv FILE writes the timesheet to FILE and the\n"
         "orders and exceptions beside it (FILE-orders.csv, FILE-exceptions.csv; RFC 4180, h:mm, decimal hours\n"
         "and seconds per figure); --xlsx FILE one workbook with a sheet per table (durations as [h]:mm, the\n"
         "difference as decimal hours, numbers of persons and orders as text); --html FILE one page that\n"
         "prints on A4.\n"
         "It never writes: the database is opened for reading only, a standby or a read-only file serves. To\n"
         "find the shares lost to the ten-step limit it computes a person-day again where more than ten steps\n"
         "may have been open at once, as explain does, on a private copy of that day's rows.";
}

namespace {

// Output paths from --csv, --html and --xlsx; an empty path means that form is not written.
struct ReportFiles {
  std::string csv, html, xlsx;
};

// Reads the command's arguments into r->opt, *csv, *html and the positional ones into *pos. Returns -1,
// or the exit code of wrong usage (2, said on standard error).
int ParseArgs(int argc, char** argv, Report* rep, ReportFiles* files, std::vector<const char*>* positional) {
  Report& r = *rep;
  std::vector<const char*>& pos = *positional;
  for (int i = 0; i < argc; i++) {
    const std::string a = argv[i];
    // True when the n-th argument after the option exists and is non-empty, so "--from" followed
    // by "" is refused as missing.
    auto value = [&](int n) { return i + n < argc && *argv[i + n]; };
    if (a == "--from" || a == "--to" || a == "--csv" || a == "--html" || a == "--xlsx" || a == "--margin" ||
        a == "--cost-centre" || a == "--plant") {
      if (!value(1)) return Usage(a + " needs a value");
      // The pre-increment makes the loop skip the value, so a value that starts with "--" is taken
      // as the value, not as an option.
      const std::string v = argv[++i];
      if (a == "--from") r.opt.from = v;
      else if (a == "--to") r.opt.to = v;
      else if (a == "--csv") files->csv = v;
      else if (a == "--html") files->html = v;
      else if (a == "--xlsx") files->xlsx = v;
      else if (a == "--cost-centre") r.opt.costCentre = v;
      else if (a == "--plant") r.opt.plant = v;
      else {
        char* end = nullptr;
        long m = strtol(v.c_str(), &end, 10);
        // A non-empty value with trailing text, such as "30x", leaves end on the 'x' and is
        // refused, as is anything outside 0 to 1440.
        if (*end || m < 0 || m > 1440) return Usage("--margin takes minutes from 0 to 1440");
        r.opt.marginMin = (int)m;
      }
    } else if (a == "--persons") {
      if (!value(1) || !value(2)) return Usage("--persons needs FIRST and LAST");
      r.opt.pnrFirst = argv[i + 1];
      r.opt.pnrLast = argv[i + 2];
      i += 2;
      // Both numbers are consumed before the length check; longer ones are refused because person
      // numbers compare as text of at most eight characters.
      if (r.opt.pnrFirst.size() > 8 || r.opt.pnrLast.size() > 8) return Usage("person numbers have up to 8 characters");
    } else if (a.compare(0, 2, "--") == 0) {
      return Usage("unknown option " + a);
    } else {
      pos.push_back(argv[i]);
    }
  }
  // -1 because every exit code, 0 and 2 included, is non-negative and must stay distinguishable
  // from "no error".
  return -1;
}

}  // namespace

int Admin_Report(int argc, char** argv) {
  Report r;
  ReportFiles out;
  std::vector<const char*> pos;
  const int wrong = ParseArgs(argc, argv, &r, &out, &pos);
  if (wrong >= 0) return wrong;
  // Exactly one positional argument is allowed: the database.
  if (pos.size() != 1) return Usage("wrong arguments");
  if (!IsDay(r.opt.from) || !IsDay(r.opt.to)) return Usage("--from and --to take days yyyymmdd");
  // A plain string comparison orders the days correctly because IsDay has made both fixed-width
  // yyyymmdd, e.g. "20261102" < "20261111".
  if (r.opt.from > r.opt.to) return Usage("--from is after --to");

  DbStatus st = kDbOk;
  std::string error;
  std::unique_ptr<DbBackend> be = Db_OpenServiceReadOnly(pos[0], &st, &error);
  if (!be) {
    fprintf(stderr, "quindrel-admin report: %s (status %d)\n", error.c_str(), st);
    return 1;
  }
  r.database = Db_ServiceShown(pos[0]);
  if (Report_Read(be.get(), &r, &error)) {
    fprintf(stderr, "quindrel-admin report: %s\n", error.c_str());
    return 1;
  }
  // An empty selection is wrong usage (exit 2) only when a person range or cost centre was given;
  // with neither, the report is simply empty.
  if (r.persons.empty() && (!r.opt.pnrFirst.empty() || !r.opt.pnrLast.empty() || !r.opt.costCentre.empty()))
    return NoPerson(r.opt);
  // The shares lost to the ten-step limit are computed again on a private copy of each candidate's rows,
  // read through the same read-only session: a standby serves as well as the primary.
  if (!r.candidates.empty() && Report_LostShares(be.get(), &r, &error)) {
    fprintf(stderr, "quindrel-admin report: %s\n", error.c_str());
    return 1;
  }
  // The session is closed here, before any output, so everything below is produced from r alone.
  be.reset();
  // The text form always goes to standard output, whichever files are also requested.
  fputs(Report_Text(r).c_str(), stdout);
  struct Out {
    std::string path, text;
  };
  std::vector<Out> files;
  if (!out.csv.empty()) {
    files.push_back({out.csv, Report_CsvTimesheet(r)});
    files.push_back({Report_CsvBeside(out.csv, "orders"), Report_CsvOrders(r)});
    files.push_back({Report_CsvBeside(out.csv, "exceptions"), Report_CsvExceptions(r)});
  }
  if (!out.html.empty()) files.push_back({out.html, Report_Html(r)});
  // Files are written in the order they were queued: timesheet, orders, exceptions, then HTML; the
  // first failure returns 1, and files already written stay on disk.
  for (const Out& f : files) {
    if (FileOut_Write(f.path, f.text, kFileOutUsualMode, &error) != 0) {
      fprintf(stderr, "quindrel-admin report: %s\n", error.c_str());
      return 1;
    }
  }
  // The workbook comes last, written only after every CSV and HTML file has succeeded.
  if (!out.xlsx.empty() && Xlsx_Write(out.xlsx, Report_Sheets(r), &error) != 0) {
    fprintf(stderr, "quindrel-admin report: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
