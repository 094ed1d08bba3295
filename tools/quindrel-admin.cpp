// quindrel-admin: the companion tool. Scrambles and unscrambles configuration values, writes a
// configuration file, creates the program's tables, fills a demo plant, runs the batch in slices, and
// reports on the results.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "db/DbSchema.h"
#include "runtime/Crypt.h"
#include "runtime/FileOut.h"
#include "runtime/Ini.h"
#include "tools/demo/AdminDemo.h"
#include "tools/Explain.h"
#include "tools/AdminReport.h"
#include "tools/run/AdminRun.h"
#include "tools/AdminSummary.h"

// Opens DATABASE for command cmd (see Db_OpenService: "ini:" takes the database and its credentials
// from the configuration file); says why on standard error when it cannot.
static std::unique_ptr<DbBackend> Open(const char* cmd, const char* db, bool create) {
  DbStatus st = kDbOk;
  std::string error;
  std::unique_ptr<DbBackend> be = Db_OpenService(db, "", "", create, &st, &error);
  if (!be) fprintf(stderr, "quindrel-admin %s: %s (status %d)\n", cmd, error.c_str(), st);
  return be;
}

namespace {

const char kKeyText[] = "QUOLBAX";

struct Command {
  const char* name;
  const char* usage;
  const char* help;
  int nargs;  // -1: the command takes options after its one fixed argument
  int (*run)(int argc, char** args);
};

int Scramble(int, char** args) {
  std::vector<char> digits(Crypt_EncodedSize(strlen(args[0])) + 1);
  Crypt_Encode(args[0], digits.data(), kKeyText);
  printf("%s\n", digits.data());
  return 0;
}

int Unscramble(int, char** args) {
  for (const char* p = args[0]; *p; p++) {
    if (*p < '0' || *p > '9') {
      fprintf(stderr, "quindrel-admin unscramble: not a digit text: %s\n", args[0]);
      return 2;
    }
  }
  std::vector<char> text(strlen(args[0]) / 5 + 1);
  Crypt_Decode(args[0], text.data(), kKeyText);
  printf("%s\n", text.data());
  return 0;
}

const char kIniUsage[] = "ini LOGIN PASSWORD NETSERVICE [FILE]";

int Ini(int argc, char** args) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "quindrel-admin ini: wrong arguments\nusage: quindrel-admin %s\n", kIniUsage);
    return 2;
  }
  // "-": the password is read from standard input, so that it never stands in the process list.
  std::string password = args[1];
  if (password == "-") {
    char line[256];
    password = fgets(line, sizeof line, stdin) ? line : "";
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
  }
  const char* values[3] = {args[0], password.c_str(), args[2]};
  for (int i = 0; i < 3; i++) {
    if (strlen(values[i]) > kIniMaxValue) {
      fprintf(stderr,
              "quindrel-admin ini: %s has %zu characters; the configuration file holds at most %d.\n"
              "For PostgreSQL give the user as LOGIN and a short service such as "
              "\"host=/run/postgresql dbname=quindrel\" or \"service=quindrel\" (pg_service.conf).\n",
              i == 0 ? "LOGIN" : i == 1 ? "PASSWORD" : "NETSERVICE", strlen(values[i]), (int)kIniMaxValue);
      return 2;
    }
  }
  char out[4096];
  int n = Ini_FormatConnectData(values[0], values[1], values[2], out, sizeof out);
  if (n < 0) {
    fprintf(stderr, "quindrel-admin ini: the values do not fit a configuration file\n");
    return 1;
  }
  // Scrambled is not secret (see the README): the file is its owner's alone, whoever else has an
  // account on the machine.
  if (argc == 4) {
    const char* path = args[3];
    std::string error;
    if (FileOut_Write(path, std::string(out, (size_t)n), 0600, &error) != 0) {
      fprintf(stderr, "quindrel-admin ini: %s\n", error.c_str());
      return 1;
    }
    printf("Wrote %s, mode 0600: only its owner can read it.\n", path);
    return 0;
  }
  fwrite(out, 1, (size_t)n, stdout);
  if (fflush(stdout) != 0) return 1;
  struct stat sb;
  if (fstat(1, &sb) == 0 && S_ISREG(sb.st_mode)) {
    // Redirected into a file, which the shell made with the umask's mode (often readable by all).
    if (fchmod(1, 0600) == 0)
      fprintf(stderr, "quindrel-admin ini: the file written is now mode 0600: only its owner can read it\n");
    else
      fprintf(stderr, "quindrel-admin ini: cannot make the file written mode 0600 (%s): others may read it\n",
              strerror(errno));
  }
  return 0;
}

int Init(int, char** args) {
  std::unique_ptr<DbBackend> be = Open("init", args[0], true);
  if (!be) return 1;
  printf("Tables ready in %s (%s).\n", Db_ServiceShown(args[0]).c_str(), be->Kind());
  // Advice, not a failure: the batch runs as it is, only slower with every year of history.
  for (const std::string& remake : Db_KeysToRemake(be.get()))
    fprintf(stderr,
            "quindrel-admin init: a key index was made before another index of its table, so PostgreSQL\n"
            "reads rows by their key through the other index, slower with every year of history. Make the\n"
            "key again, once, while no batch runs:\n%s\n",
            remake.c_str());
  return 0;
}

int Summary(int, char** args) {
  std::unique_ptr<DbBackend> be = Open("summary", args[0], false);
  if (!be) return 1;
  return Admin_Summary(be.get());
}

const Command kCommands[] = {
    {"scramble", "scramble TEXT", "Prints TEXT in the scrambled digit form of the configuration file.", 1,
     Scramble},
    {"unscramble", "unscramble DIGITS", "Prints the plain text of a scrambled digit value.", 1, Unscramble},
    {"ini", kIniUsage,
     "Writes a complete korvane.ini for the batch into FILE, readable by its owner only (mode 0600), or\n"
     "prints it (a file it is redirected into is made mode 0600 too). NETSERVICE chooses the database: a\n"
     "PostgreSQL URI (postgresql://...) or libpq keyword/value string (host=... dbname=...), with LOGIN and\n"
     "PASSWORD as user and password; anything else is an SQLite file path relative to the batch's working\n"
     "directory (LOGIN and PASSWORD are then not checked). PASSWORD - reads the password from standard\n"
     "input, so that it does not stand in the process list. Each value holds at most 40 characters.",
     -1, Ini},
    {"init", "init DATABASE",
     "Creates every table and index of the program that is missing, in an SQLite file (created when\n"
     "missing) or a PostgreSQL database (a URI or keyword/value string), and the views Kvs590Nza_Steps and\n"
     "Kvs590Nza_Days: the step and day rows with each duration also in seconds (_s) and hours (_h), see\n"
     "docs/results.md. Running it twice changes nothing. On PostgreSQL it prints, on standard error, the\n"
     "statements that make a unique key again that was made before another index of its table.",
     1, Init},
    {"summary", "summary DATABASE",
     "Prints what the result tables hold: persons, person-days with results, step and day rows, protocol\n"
     "rows by number, markers left by kind, and work-list entries left. Then how the person-days add up:\n"
     "those computed (with a daily time model) with results and without (a day off, absent), those not\n"
     "computed (7004) and the persons not taking part (7005); what each protocol number and each kind of\n"
     "marker left means.",
     1, Summary},
    {"demo", "demo DATABASE [--persons N] [--days D] [--from yyyymmdd] [--seed S]", nullptr, -1, Admin_Demo},
    {"explain", "explain DATABASE PERSON DAY [--svg FILE] [--html FILE]",
     "Computes the person-day as the batch would, with the same code, inside a transaction that is rolled\n"
     "back (the database stays unchanged), and prints the time model, the work list, every interval the\n"
     "state machine accounted and the rows it would write, each figure with its sum and the stored row's\n"
     "figure beside it (\"equal\" or \"differs\"). --svg writes a timeline of the day, --html one page with\n"
     "the picture and the text. Exit code 1 for a person or day that does not exist, a day outside the\n"
     "calendar or a person not taking part.",
     -1, Admin_Explain},
    {"report", "report DATABASE --from DAY --to DAY [--persons FIRST LAST] [--csv FILE] [--html FILE] [--margin MINUTES]",
     Admin_ReportHelp(), -1, Admin_Report},
    {"run", "run FIRST_DAY LAST_DAY FIRST_PERSON LAST_PERSON RECORDER [--jobs N] [--slice K/M] [--plan]",
     Admin_RunHelp(), -1, Admin_Run},
};

void Usage(FILE* out) {
  fprintf(out, "usage: quindrel-admin COMMAND [ARGS]\n\ncommands:\n");
  for (const Command& c : kCommands) fprintf(out, "  %s\n", c.usage);
  fprintf(out,
          "\nDATABASE is an SQLite file, a PostgreSQL URI or keyword/value string, or ini: for the database of\n"
          "the batch's configuration file with its login and password (../../../../files/korvane.ini, or the\n"
          "file QUINDREL_INI names; ini:PATH names another), so that no password stands on a command line.\n"
          "A PostgreSQL password may also come from libpq: PGPASSWORD, ~/.pgpass, service=NAME.\n"
          "\n'quindrel-admin COMMAND --help' describes a command.\n");
}

bool IsHelp(const char* a) { return strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  if (IsHelp(argv[1]) || strcmp(argv[1], "help") == 0) {
    Usage(stdout);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (strcmp(argv[1], c.name) != 0) continue;
    for (int i = 2; i < argc; i++) {
      if (IsHelp(argv[i])) {
        printf("usage: quindrel-admin %s\n\n%s\n", c.usage, c.help ? c.help : Admin_DemoHelp());
        return 0;
      }
    }
    if (c.nargs < 0 ? argc < 3 : argc - 2 != c.nargs) {
      fprintf(stderr, "quindrel-admin %s: wrong arguments\nusage: quindrel-admin %s\n", c.name, c.usage);
      return 2;
    }
    // explain and summary change nothing, not even an SQLite file's journal mode
    if (c.run == Admin_Explain || c.run == Summary) Db_LeaveAsFound();
    return c.run(argc - 2, argv + 2);
  }
  fprintf(stderr, "quindrel-admin: unknown command '%s'\n", argv[1]);
  Usage(stderr);
  return 2;
}
