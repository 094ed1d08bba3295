// quindrel-admin run: its arguments, the work of the range's persons read from the database, and the
// slices handed to the workers (RunWorkers.cpp).
#include "tools/run/AdminRun.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "runtime/Ini.h"
#include "tools/run/RunSplit.h"
#include "tools/run/RunWorkers.h"

namespace {

const int kMaxJobs = 64;
const int kMaxSlices = 10000;

// The work of every person of the range: the person-days with a time model, counted as the day check
// finds them (an assignment of the day, a version of its rule valid by then, the day in the calendar),
// for persons who take part; a person who does not take part costs one protocol row and counts 0.
DbStmt kRunWork = DB_STMT(
    "Run_Work",
    "select PrvPnr, case when PrvPzm=1 and ({d:PrvGvo}<={today} or PrvGvo is null) then (select count(distinct "
    "{ymd:ZtgVon}) from Kvs329Ztg, KvSystem.Kvs133Bak where ZtgPnr=PrvPnr and {d:ZtgVon}>=$3 and {d:ZtgVon}<=$4 "
    "and {d:BakDtm}>=$3 and {d:BakDtm}<=$4 and {ymd:BakDtm}={ymd:ZtgVon} and exists (select 1 from Kvs140Azv "
    "where AzvNum=ZtgAzt and {ymd:AzvGvo}<={ymd:ZtgVon})) else 0 end from Kvs510Prv where PrvPnr>=$1 and "
    "PrvPnr<=$2");


int Usage(const char* why) {
  fprintf(stderr, "quindrel-admin run: %s\nusage: quindrel-admin run %s\n", why,
          "FIRST_DAY LAST_DAY FIRST_PERSON LAST_PERSON RECORDER [--jobs N] [--slice K/M] [--plan]");
  return 2;
}

// A whole number from lo to hi, the whole text.
bool Number(const char* s, long lo, long hi, long* v) {
  if (!*s || *s == '-' || *s == '+') return false;
  char* end = nullptr;
  errno = 0;
  long n = strtol(s, &end, 10);
  if (*end || errno || n < lo || n > hi) return false;
  *v = n;
  return true;
}

bool IsDay(const char* s) {
  if (strlen(s) != 8) return false;
  for (const char* p = s; *p; p++)
    if (*p < '0' || *p > '9') return false;
  return true;
}

void Cut(char* dst, const char* src, size_t n) {
  strncpy(dst, src, n);
  dst[n] = '\0';
}

// Parses the command's arguments; returns 0 or the usage exit code (said why on standard error).
int Parse(int argc, char** argv, RunOptions* o) {
  int pos = 0;
  for (int i = 0; i < argc; i++) {
    const char* a = argv[i];
    if (strcmp(a, "--jobs") == 0 || strcmp(a, "--slice") == 0) {
      if (i + 1 >= argc) return Usage((std::string(a) + " needs a value").c_str());
      const char* v = argv[++i];
      if (a[2] == 'j') {
        long n = 0;
        if (!Number(v, 1, kMaxJobs, &n)) return Usage("--jobs takes a number from 1 to 64");
        o->jobs = (int)n;
      } else {
        const char* slash = strchr(v, '/');
        long k = 0, m = 0;
        std::string ks = slash ? std::string(v, slash) : "";
        if (!slash || !Number(ks.c_str(), 1, kMaxSlices, &k) || !Number(slash + 1, 1, kMaxSlices, &m) || k > m)
          return Usage("--slice takes K/M, 1 <= K <= M <= 10000");
        o->slice = (int)k;
        o->slices = (int)m;
      }
    } else if (strcmp(a, "--plan") == 0) {
      o->plan = true;
    } else if (a[0] == '-' && a[1] == '-') {
      return Usage((std::string("unknown option ") + a).c_str());
    } else {
      if (pos == 5) return Usage("more than five arguments");
      o->arg[pos++] = a;
    }
  }
  if (pos != 5) return Usage("the batch's five arguments are needed");
  if (!IsDay(o->arg[0]) || !IsDay(o->arg[1])) return Usage("days are written yyyymmdd");
  Cut(o->firstPerson, o->arg[2], 8);
  Cut(o->lastPerson, o->arg[3], 8);
  // The marker run works off markers wherever their persons lie: it has no range to split.
  bool marker = strcmp(o->firstPerson, "00000000") == 0 && strcmp(o->lastPerson, "00000000") == 0;
  if (marker && (o->jobs > 1 || o->slices > 0 || o->plan))
    return Usage("the marker run (persons 00000000 to 00000000) is not split; run it without --jobs and --slice");
  return 0;
}

// Reads the work of every person of the range from the database the batch uses (its configuration
// file, from the same working directory). Returns 0, or 1 when the database could not be read.
int ReadWork(const RunOptions& o, std::vector<RunPerson>* persons) {
  // What is missing is named: the configuration file (and where it was looked for), its database entry,
  // or the database it names.
  const char* ini = Ini_Path();
  if (FILE* f = fopen(ini, "r")) {
    fclose(f);
  } else {
    int err = errno;
    char cwd[4096] = "";
    std::string where;
    if (ini[0] != '/' && getcwd(cwd, sizeof cwd)) where = std::string(" (relative to the working directory ") + cwd + ")";
    fprintf(stderr, "quindrel-admin run: cannot read the configuration file %s%s: %s\n", ini, where.c_str(),
            strerror(err));
    return 1;
  }
  char login[kIniConnectLen], password[kIniConnectLen], service[kIniConnectLen];
  Ini_GetConnectData(login, password, service);
  if (!*service) {
    fprintf(stderr, "quindrel-admin run: the configuration file %s names no database (its NET8 entry is missing or empty)\n",
            ini);
    return 1;
  }
  DbStatus st = kDbOk;
  std::string error;
  std::unique_ptr<DbBackend> be = Db_OpenService(service, login, password, false, &st, &error);
  if (!be) {
    fprintf(stderr, "quindrel-admin run: cannot open the database that %s names: %s (status %d)\n", ini,
            error.c_str(), st);
    return 1;
  }
  char from[20], to[20];
  snprintf(from, sizeof from, "%.4s-%.2s-%.2s 00:00:00", o.arg[0], o.arg[0] + 4, o.arg[0] + 6);
  snprintf(to, sizeof to, "%.4s-%.2s-%.2s 23:59:59", o.arg[1], o.arg[1] + 4, o.arg[1] + 6);
  DbArg a[] = {DbArgText(o.firstPerson), DbArgText(o.lastPerson), DbArgText(from), DbArgText(to)};
  std::unique_ptr<DbRows> rows;
  st = be->Query(kRunWork, a, 4, &rows);
  if (st) {
    fprintf(stderr, "quindrel-admin run: the persons' work: %s (status %d)\n", be->LastError().c_str(), st);
    return 1;
  }
  while (rows->Next()) persons->push_back(RunPerson{rows->Text(0), (long)rows->Int(1)});
  // Byte by byte, as both databases order the person numbers: every machine gets the same order.
  std::sort(persons->begin(), persons->end(),
            [](const RunPerson& x, const RunPerson& y) { return strcmp(x.pnr.c_str(), y.pnr.c_str()) < 0; });
  return 0;
}

}  // namespace

int Admin_Run(int argc, char** argv) {
  RunOptions o;
  if (int code = Parse(argc, argv, &o)) return code;
  std::vector<RunSlice> slices;
  if (o.jobs == 1 && o.slices == 0 && !o.plan) {
    // One worker over the whole range: nothing to split, the batch's own run (the marker run too).
    slices.push_back(RunSlice{o.firstPerson, o.lastPerson, 0, 0});
    return Run_Workers(slices, o);
  }
  std::vector<RunPerson> persons;
  if (int code = ReadWork(o, &persons)) return code;
  RunSlice mine{o.firstPerson, o.lastPerson, (long)persons.size(), 0};
  if (persons.empty() && o.slice <= 1 && !o.plan) {
    // A range without persons: one worker runs it as the plain batch would, run status and all.
    slices.push_back(mine);
    return Run_Workers(slices, o);
  }
  if (o.slices > 0) {
    // This machine's slice of the range; its persons are then split among the workers.
    mine = Run_Split(persons, o.firstPerson, o.lastPerson, o.slices)[(size_t)o.slice - 1];
    std::vector<RunPerson> in;
    for (const RunPerson& p : persons)
      if (mine.persons && strcmp(p.pnr.c_str(), mine.first.c_str()) >= 0 && strcmp(p.pnr.c_str(), mine.last.c_str()) <= 0)
        in.push_back(p);
    persons.swap(in);
  }
  for (const RunSlice& s : Run_Split(persons, mine.first, mine.last, o.jobs))
    if (s.persons) slices.push_back(s);
  if (o.plan) {
    for (size_t i = 0; i < slices.size(); i++)
      printf("worker %zu/%zu: persons %s to %s, %ld persons, %ld person-days\n", i + 1, slices.size(),
             slices[i].first.c_str(), slices[i].last.c_str(), slices[i].persons, slices[i].days);
    if (slices.empty()) printf("no person in this slice\n");
    return 0;
  }
  if (slices.empty()) {
    printf("run: no person in slice %d/%d, nothing to compute, exit code 0\n", o.slice, o.slices);
    return 0;
  }
  return Run_Workers(slices, o);
}

const char* Admin_RunHelp() {
  return "Runs the batch (quindrel, beside this program, or the program named by QUINDREL_BATCH) in the\n"
         "working directory, with its configuration, over the persons FIRST_PERSON to LAST_PERSON and the\n"
         "days FIRST_DAY to LAST_DAY (yyyymmdd).\n"
         "  --jobs N      N worker processes at once (1 to 64, default 1), each over a slice of the persons\n"
         "                of about equal work: the person-days with a time model, read from the database.\n"
         "  --slice K/M   only the K-th of M slices of the range, so that M machines started with 1/M to\n"
         "                M/M compute every person once; every machine computes the same slices from the\n"
         "                same data. With --jobs, the slice is split among the workers.\n"
         "  --plan        prints the workers' person ranges and work, and runs nothing.\n"
         "Shows one progress line for all workers on a terminal, prints each worker's summary (for a worker\n"
         "that failed, the first line it wrote on standard error, or the signal that ended it) and the\n"
         "total, and ends with the worst exit code of the workers: a worker ended by a signal (128 + the\n"
         "signal) or not started (127), then 1 (no connect), then 4 (connection given up), then 3 (writes\n"
         "failed), then 0. Wrong usage\n"
         "ends with 2; a database that cannot be read for the split with 1. The marker run (persons\n"
         "00000000 to 00000000) runs as one worker only.";
}
