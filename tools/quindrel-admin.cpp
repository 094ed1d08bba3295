// quindrel-admin: the companion tool. Scrambles and unscrambles configuration values, writes a
// configuration file, creates the program's tables, fills a demo plant, runs the batch in slices, and
// reports on the results. This file is the command table and its dispatch; each command lives in its
// own file or folder of tools/.
#include <cstdio>
#include <cstring>
#include <memory>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "db/DbVersion.h"
#include "tools/AdminPick.h"
#include "tools/AdminReport.h"
#include "tools/AdminSummary.h"
#include "tools/Explain.h"
#include "tools/demo/AdminDemo.h"
#include "tools/run/AdminRun.h"
#include "tools/serve/AdminServe.h"
#include "tools/setup/AdminSetup.h"

namespace {

// One row of the command table. main matches argv[1] against name, prints usage and help when
// asked, checks the argument count against nargs, and then calls run.
struct Command {
  const char* name;
  const char* usage;
  // When help is null, which only demo uses, main prints the text from Admin_DemoHelp instead.
  const char* help;
  int nargs;  // -1: the command takes options after its one fixed argument
  // Receives only the arguments after the command name, so args[0] is the command's first
  // argument. Its return value becomes the process exit code.
  int (*run)(int argc, char** args);
};

// Wraps Admin_Summary so that the database is opened inside run. That open therefore happens after
// main has called Db_LeaveAsFound, which main does by comparing run against this function.
int Summary(int, char** args) {
  // args[0] always exists here, because main calls summary only with exactly one argument.
  std::unique_ptr<DbBackend> be = Admin_Open("summary", args[0], false);
  // A missing backend ends with exit code 1, unlike the 2 that main uses for wrong usage.
  if (!be) return 1;
  return Admin_Summary(be.get());
}

// The usage listing follows this order. main takes the first entry whose name equals argv[1], so
// names must stay distinct for each entry to be reachable.
const Command kCommands[] = {
    {"scramble", "scramble TEXT", "Prints TEXT in the scrambled digit form of the configuration file.", 1,
     Admin_Scramble},
    {"unscramble", "unscramble DIGITS", "Prints the plain text of a scrambled digit value.", 1, Admin_Unscramble},
    {"ini", Admin_IniUsage(),
     "Writes a complete korvane.ini for the batch into FILE, readable by its owner only (mode 0600), or\n"
     "prints it (a file it is redirected into is made mode 0600 too). NETSERVICE chooses the database: a\n"
     "PostgreSQL URI (postgresql://...) or libpq keyword/value string (host=... dbname=...), with LOGIN and\n"
     "PASSWORD as user and password; anything else is an SQLite file path relative to the batch's working\n"
     "directory (LOGIN and PASSWORD are then not checked). PASSWORD - reads the password from standard\n"
     "input, so that it does not stand in the process list. Each value holds at most 40 characters.",
     -1, Admin_Ini},
    {"init", "init DATABASE",
     "Creates every table and index of the program that is missing, in an SQLite file (created when\n"
     "missing) or a PostgreSQL database (a URI or keyword/value string), and the views Kvs590Nza_Steps and\n"
     "Kvs590Nza_Days: the step and day rows with each duration also in seconds (_s) and hours (_h), see\n"
     "docs/results.md. Running it twice changes nothing. On PostgreSQL it prints, on standard error, the\n"
     "statements that make a unique key again that was made before another index of its table.",
     1, Admin_Init},
    {"summary", "summary DATABASE",
     "Prints what the result tables hold: persons, person-days with results, step and day rows, protocol\n"
     "rows by number, markers left by kind, and work-list entries left. Then how the person-days add up:\n"
     "those computed (with a daily time model) with results and without (a day off, absent), those not\n"
     "computed (7004) and the persons not taking part (7005); what each protocol number and each kind of\n"
     "marker left means.",
     1, Summary},
    {"demo", "demo DATABASE [--persons N] [--days D] [--from yyyymmdd] [--seed S]", nullptr, -1, Admin_Demo},
    {"explain", "explain DATABASE PERSON DAY [--svg FILE] [--html FILE]",
     "Computes the person-day as the batch would, with the same code, on a private copy of the rows it\n"
     "reads (the database is only read: a standby or a read-only file serves), and prints the time model,\n"
     "the work list, every interval the state machine accounted and the rows it would write, each figure\n"
     "with its sum and the stored row's figure beside it (\"equal\" or \"differs\"). --svg writes a timeline\n"
     "of the day, --html one page with the picture and the text. Exit code 1 for a person or day that does\n"
     "not exist, a day outside the calendar or a person not taking part.",
     -1, Admin_Explain},
    {"report", "report DATABASE --from DAY --to DAY [--persons FIRST LAST] [--csv FILE] [--html FILE] [--margin MINUTES]",
     Admin_ReportHelp(), -1, Admin_Report},
    {"pick", "pick DATABASE [--any]", Admin_PickHelp(), -1, Admin_Pick},
    {"run", "run FIRST_DAY LAST_DAY FIRST_PERSON LAST_PERSON RECORDER [--jobs N] [--slice K/M] [--plan]",
     Admin_RunHelp(), -1, Admin_Run},
    {"serve", "serve DATABASE [--listen ADDRESS:PORT] [--token-file FILE] [--plant NAME]", Admin_ServeHelp(), -1,
     Admin_Serve},
};

// Lists each command's usage line in table order, then the DATABASE forms the commands share.
// Errors send it to standard error; help and --help send it to standard output.
void Usage(FILE* out) {
  fprintf(out, "usage: quindrel-admin COMMAND [ARGS] | --version\n\ncommands:\n");
  for (const Command& c : kCommands) fprintf(out, "  %s\n", c.usage);
  fprintf(out,
          "\nDATABASE is an SQLite file, a PostgreSQL URI or keyword/value string, or ini: for the database of\n"
          "the batch's configuration file with its login and password (../../../../files/korvane.ini, or the\n"
          "file QUINDREL_INI names; ini:PATH names another), so that no password stands on a command line.\n"
          "A PostgreSQL password may also come from libpq: PGPASSWORD, ~/.pgpass, service=NAME.\n"
          "\n'quindrel-admin COMMAND --help' describes a command.\n");
}

// main checks argv[1] with this, and every argument after a command name, so both spellings work
// in either place.
bool IsHelp(const char* a) { return strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0; }

}  // namespace

int main(int argc, char** argv) {
  // Called with no command, the program exits with 2, the same code as wrong arguments or an
  // unknown command.
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  // --version counts only as the first argument; after a command name it is passed on to the
  // command.
  if (strcmp(argv[1], "--version") == 0) {
    printf("quindrel-admin 1.0 (commit %s)\n%s\n", Db_BuildCommit(), Db_LibraryVersions().c_str());
    return 0;
  }
  if (IsHelp(argv[1]) || strcmp(argv[1], "help") == 0) {
    Usage(stdout);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (strcmp(argv[1], c.name) != 0) continue;
    // Any later --help or -h wins over running, wherever it stands. For example, "explain db 42
    // --help" prints the help and exits 0 without opening the database.
    for (int i = 2; i < argc; i++) {
      if (IsHelp(argv[i])) {
        printf("usage: quindrel-admin %s\n\n%s\n", c.usage, c.help ? c.help : Admin_DemoHelp());
        return 0;
      }
    }
    // With a fixed count, scramble with argc 3 passes (3 - 2 == 1) and with argc 4 fails. With -1,
    // only at least one argument is required, and the command checks the rest itself.
    if (c.nargs < 0 ? argc < 3 : argc - 2 != c.nargs) {
      fprintf(stderr, "quindrel-admin %s: wrong arguments\nusage: quindrel-admin %s\n", c.name, c.usage);
      return 2;
    }
    // explain and summary change nothing, not even an SQLite file's journal mode
    if (c.run == Admin_Explain || c.run == Summary) Db_LeaveAsFound();
    // argv + 2 skips the program and command names; argc - 2 counts what is left.
    return c.run(argc - 2, argv + 2);
  }
  // Reached only when no table entry's name matched argv[1].
  fprintf(stderr, "quindrel-admin: unknown command '%s'\n", argv[1]);
  Usage(stderr);
  return 2;
}
