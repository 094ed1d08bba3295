#include "driver/Main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "db/DbVersion.h"
#include "driver/NzmLauf.h"
#include "driver/Params.h"
#include "driver/Progress.h"
#include "runtime/Civil.h"
#include "runtime/Msg.h"

namespace {

const char kVersion[] = "quindrel 1.0";
const char kUsage[] = "usage: quindrel FIRST_DAY LAST_DAY FIRST_PERSON LAST_PERSON RECORDER";

// Copies an argument into a run parameter of n characters, cutting a longer one.
void TakeArg(char* dst, const char* arg, size_t n) {
  strncpy(dst, arg, n);
  dst[n] = '\0';
}

// An environment variable that is set to anything but "" or "0".
bool EnvOn(const char* name) {
  const char* v = getenv(name);
  return v && *v && strcmp(v, "0") != 0;
}

// The last record of every run that connected: a scheduler reads the failed writes from it, and from
// the exit code when it asked for a strict one. The count stays in ErrorCode's 32 bits.
void LaufEnde(long personDays, long writesFailed) {
  char text[96];
  snprintf(text, sizeof text, "Ende Personentage:%ld Schreibfehler:%ld", personDays, writesFailed);
  Msg_Fehler("main", text, writesFailed > INT_MAX ? INT_MAX : (int32_t)writesFailed);
  if (isatty(2) || EnvOn("QUINDREL_SUMMARY"))
    fprintf(stderr, "quindrel: %ld person-days computed, %ld writes failed\n", personDays, writesFailed);
}

void Help() {
  printf("%s\n\n"
         "Computes the usage times of every person from FIRST_PERSON to LAST_PERSON on every calendar day\n"
         "from FIRST_DAY to LAST_DAY. Days are written yyyymmdd. Person numbers (up to eight characters) are\n"
         "compared as text: write them as they are stored, 00000001 rather than 1. RECORDER (up to nine\n"
         "characters) marks the rows written. The persons 00000000 00000000 choose the marker run, which\n"
         "computes the person-days named by recalculation markers (the days are then not used).\n\n"
         "The database is named in ../../../../files/korvane.ini below the working directory, or in the file\n"
         "QUINDREL_INI names (quindrel-admin ini writes it). Failures are written to Msg/Quindrel.Txt below\n"
         "the working directory; a failed connect and wrong arguments are also said on standard error.\n\n"
         "Exit codes: 0 the run is done; 1 no connection to the database. With QUINDREL_STRICT_EXIT=1 also:\n"
         "2 wrong arguments (nothing, or not what was meant, was computed); 3 writes failed; 4 the connection\n"
         "was lost and not made again within QUINDREL_RECONNECT_WAIT_S seconds (the run stopped early).\n",
         kUsage);
}

// ---------------------------------------------------------------------------------------------------
// A failed connect, said on standard error: cron mails what a job writes there, and the message log
// holds only the status, which is the same for a missing configuration file and a missing database.

// Whitespace runs (libpq's messages span lines, indented with tabs) as single blanks, none at the ends.
std::string OneLine(const std::string& s) {
  std::string out;
  for (char c : s) {
    bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A path as the operator finds it: relative ones below the working directory, "." and ".." taken out
// by their names (a link in the path is not followed).
std::string Absolute(const std::string& path) {
  std::string whole = path;
  if (path.empty() || path[0] != '/') {
    std::vector<char> cwd(4096);
    if (!getcwd(cwd.data(), cwd.size())) return path;
    whole = std::string(cwd.data()) + "/" + path;
  }
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= whole.size()) {
    size_t slash = whole.find('/', at);
    if (slash == std::string::npos) slash = whole.size();
    std::string part = whole.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The path as the batch used it, and where that is when it is relative.
std::string Shown(const std::string& path) {
  std::string abs = Absolute(path);
  return abs == path ? path : path + " (" + abs + ")";
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Failed writes and persons left to another run are said on standard error whatever the exit codes:
// cron mails what a job writes there, and an exit code of 0 alone hides them.
void Trouble(long writesFailed) {
  if (writesFailed > 0) {
    const DbFailedWrite f = Db_FirstFailedWrite();
    fprintf(stderr, "quindrel: %ld write%s failed, the first %s with status %d; the message log %s says which\n",
            writesFailed, writesFailed == 1 ? "" : "s",
            f.name && *f.name ? f.name : "(a value refused before its statement ran)", f.status,
            Shown(Msg_FileName()).c_str());
  }
  const std::vector<std::string>& left = Nzm_PersonsLeft();
  if (!left.empty()) {
    std::string names;
    for (size_t i = 0; i < left.size() && i < 20; i++) names += (i ? " " : "") + left[i];
    if (left.size() > 20) names += " ...";
    fprintf(stderr, "quindrel: %zu person%s left to another run that held them: %s\n", left.size(),
            left.size() == 1 ? "" : "s", names.c_str());
  }
}

void ConnectFailed(DbStatus st) {
  const DbConnectTry& t = Db_LastConnect();
  // The database was reached and refused for what the operator must mend: one line, with what to do.
  if (!t.refusal.empty()) {
    fprintf(stderr, "quindrel: cannot run: %s (status %d)\n", OneLine(t.refusal).c_str(), st);
    return;
  }
  const bool named = getenv("QUINDREL_INI") && *getenv("QUINDREL_INI");
  if (!t.iniFound) {
    fprintf(stderr, "quindrel: cannot connect: no configuration file %s%s\n", Shown(t.ini).c_str(),
            named ? ", named by QUINDREL_INI" : "");
    if (!named)
      fprintf(stderr,
              "quindrel: the batch reads ../../../../files/korvane.ini below its working directory, or the file "
              "QUINDREL_INI names (quindrel-admin ini writes it)\n");
    return;
  }
  if (t.service.empty()) {
    fprintf(stderr,
            "quindrel: cannot connect: the configuration file %s names no database (NET8 is missing or empty)\n",
            Shown(t.ini).c_str());
    return;
  }
  const bool pg = Db_IsPgService(t.service.c_str());
  std::string file = t.service.compare(0, 7, "sqlite:") == 0 ? t.service.substr(7) : t.service;
  std::string what;
  if (t.opened) {
    what = t.error;
    if (t.error.compare(0, 18, "the database lacks") == 0) what += "; quindrel-admin init adds what is missing";
  } else if (!pg) {
    struct stat sb;
    if (stat(file.c_str(), &sb) != 0) what = "no database file " + Shown(file);
    else if (Has(t.error, "not a database")) what = "the file " + Shown(file) + " is not an SQLite database";
    else what = "the database file " + Shown(file) + " cannot be opened";
  } else if (st == kDbLogin || Has(t.error, "password") || Has(t.error, "pg_hba.conf") ||
             Has(t.error, "not permitted to log in") || (Has(t.error, "role \"") && Has(t.error, "does not exist"))) {
    what = "the server refused the login" + (t.login.empty() ? std::string() : " of user \"" + t.login + "\"");
  } else if (Has(t.error, "database \"") && Has(t.error, "does not exist")) {
    what = "the server has no such database";
  } else if (!Has(t.error, "FATAL")) {
    what = "no database server answers";  // refused, unreachable, unknown host: nothing that speaks
  } else {
    what = "the server refused the connection";
  }
  fprintf(stderr, "quindrel: cannot connect: %s (status %d)\n", OneLine(what).c_str(), st);
  std::string tried = pg ? "PostgreSQL " + t.service + (t.login.empty() ? "" : ", user \"" + t.login + "\"")
                         : "SQLite file " + Shown(file);
  std::string error = t.opened ? "" : ": " + OneLine(t.error);
  fprintf(stderr, "quindrel: configuration file %s; database %s%s\n", Shown(t.ini).c_str(), tried.c_str(),
          error.c_str());
}

// ---------------------------------------------------------------------------------------------------
// Arguments that compute nothing, or not what was meant: the run goes on as ever (its records are what
// they always were), and standard error says which argument and what it takes.

// Exactly eight digits naming a day of the years 1 to 9999.
bool RealDay(const char* s) {
  if (strlen(s) != 8) return false;
  for (int i = 0; i < 8; i++)
    if (s[i] < '0' || s[i] > '9') return false;
  int y = atoi(std::string(s, 4).c_str()), m = atoi(std::string(s + 4, 2).c_str()), d = atoi(s + 6);
  return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= Civil_MonthDays(m, y);
}

// A person number written shorter than it is stored: all digits, fewer than eight.
bool ShortNumber(const char* s) {
  size_t n = strlen(s);
  return n > 0 && n < 8 && strspn(s, "0123456789") == n;
}

std::string TextHint(const char* first, const char* last) {
  if (!ShortNumber(first) && !ShortNumber(last)) return "";
  return " (person numbers are compared as text: write all eight characters, 00000001 rather than 1)";
}

// Says on standard error what is wrong with the days and the person range of a parameter run. True when
// something is.
bool ArgumentsWrong(char** argv) {
  bool wrong = false;
  const char* names[2] = {"FIRST_DAY", "LAST_DAY"};
  for (int i = 0; i < 2; i++) {
    if (RealDay(argv[i + 1])) continue;
    fprintf(stderr, "quindrel: %s \"%s\" is not a day: write a real date as yyyymmdd, such as 20260301\n",
            names[i], argv[i + 1]);
    wrong = true;
  }
  if (!wrong && strcmp(argv[1], argv[2]) > 0) {
    fprintf(stderr, "quindrel: FIRST_DAY %s is after LAST_DAY %s: no day lies between them\n", argv[1], argv[2]);
    wrong = true;
  }
  if (strcmp(P3, P4) > 0) {
    fprintf(stderr, "quindrel: FIRST_PERSON \"%s\" is above LAST_PERSON \"%s\": no person lies between them%s\n",
            P3, P4, TextHint(P3, P4).c_str());
    wrong = true;
  }
  return wrong;
}

// The run's arguments as its first log record. Slots not passed show as empty texts; the buffer bounds
// the text whatever the arguments' lengths.
void LogArguments(int argc, char** argv) {
  const char* a[5];
  for (int i = 0; i < 5; i++) a[i] = i + 1 < argc ? argv[i + 1] : "";
  char start[250];
  snprintf(start, sizeof start, "P1:%s P2:%s P3:%s P4:%s P5%s", a[0], a[1], a[2], a[3], a[4]);
  Msg_Fehler("main", start, -999);
}

// Whether the session gave up on a lost connection, said on standard error: a run that stopped with days
// left is no run that ended, and whoever started it learns so, cron too.
bool ConnectionLost() {
  if (!Db_ConnectionGivenUp()) return false;
  fprintf(stderr,
          "quindrel: the connection to the database was lost and no server that takes writes answered within "
          "%d s (QUINDREL_RECONNECT_WAIT_S): the run stopped with days not computed; run it again over the same "
          "range (%s)\n",
          Db_ReconnectWaitSeconds(), OneLine(Db_Session()->LastError()).c_str());
  return true;
}

// The strict exit code of a run that connected. Exit code 0 stays the default: callers rely on it. A
// scheduler that wants to act on wrong arguments or failed writes asks for codes of their own. Wrong
// arguments come first: the writes that failed in such a run (a protocol row dated on a day that does
// not exist) are their consequence.
int StrictCode(bool wrong, bool lost, long writesFailed) {
  if (wrong) return kMainArguments;
  if (lost) return kMainConnectionLost;
  // A person left to another run is not computed: for a scheduler as much a failure as a lost write.
  if (writesFailed > 0 || !Nzm_PersonsLeft().empty()) return kMainWritesFailed;
  return 0;
}

}  // namespace

int Main_Run(int argc, char** argv) {
  // Asked by a person at a terminal: no database, no log record.
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    Help();
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    // The first line starts as it always did: scripts read the version from it.
    printf("%s (commit %s)\n%s\n", kVersion, Db_BuildCommit(), Db_LibraryVersions().c_str());
    return 0;
  }
  const bool strict = EnvOn("QUINDREL_STRICT_EXIT");
  Params_Clear();
  Msg_Init(kMsgData | kMsgText | kMsgFehler, "Msg/Quindrel.Txt");
  const long daysBefore = Progress_PersonDays();
  const long failedBefore = Db_GetCounts().writesFailed - Nzm_ClaimsHeld();

  DbStatus st = dbConnect();
  if (st != kDbOk) {
    Msg_Fehler("dbConnect", "Fehlethafte Connect mit der DB ", st);
    // A database without an index that running safely rests on is refused; the operator learns which.
    if (strstr(Db_LastOpenError(), "the index ")) Msg_Fehler("dbConnect", Db_LastOpenError(), st);
    ConnectFailed(st);
    return 1;  // a run that never reached the database is a failure for whoever started it
  }

  LogArguments(argc, argv);

  if (argc != 6) {
    Msg_Fehler("NZM_Ermitteln", "Anzahl Parameter <> 6", argc);
    dbCommit();
    LaufEnde(0, 0);
    fprintf(stderr, "quindrel: %d argument%s given, 5 expected; nothing is computed\n%s (quindrel --help)\n",
            argc - 1, argc == 2 ? "" : "s", kUsage);
    return strict ? kMainArguments : 0;
  }

  TakeArg(P1, argv[1], 8);
  TakeArg(P2, argv[2], 8);
  TakeArg(P3, argv[3], 8);
  TakeArg(P4, argv[4], 8);
  TakeArg(P5, argv[5], 9);

  const long passesBefore = Nzm_ParameterPasses();
  const long personsBefore = Nzm_ParameterPersons();
  const bool marker = strcmp(P3, "00000000") == 0 && strcmp(P4, "00000000") == 0;
  // The marker run takes its days and persons from the markers: its arguments cannot be wrong.
  bool wrong = !marker && ArgumentsWrong(argv);
  if (marker)
    Nzm_MerkerLauf();
  else
    Nzm_ParameterLauf();

  dbCommit();
  const DbCounts c = Db_GetCounts();
  const long writesFailed = c.writesFailed - Nzm_ClaimsHeld() - failedBefore;
  // A pass ran (the run-control row let it) and its person cursor delivered nobody.
  if (!wrong && Nzm_ParameterPasses() > passesBefore && Nzm_ParameterPersons() == personsBefore) {
    fprintf(stderr, "quindrel: no person has a number from FIRST_PERSON \"%s\" to LAST_PERSON \"%s\"%s\n", P3, P4,
            TextHint(P3, P4).c_str());
    wrong = true;
  }
  LaufEnde(Progress_PersonDays() - daysBefore, writesFailed);
  Trouble(writesFailed);
  const bool lost = ConnectionLost();
  if (getenv("QUINDREL_STATS")) {
    // For the benchmark: what the run asked of the database.
    fprintf(stderr, "quindrel: person-days %ld, writes %ld, single-row reads %ld, cursors %ld, round trips awaited %ld\n",
            Progress_PersonDays(), c.writes, c.reads, c.cursors, Db_PgWaits());
  }
  return strict ? StrictCode(wrong, lost, writesFailed) : 0;
}
