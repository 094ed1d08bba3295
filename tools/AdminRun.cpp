// quindrel-admin run: splits a parameter run's person range into slices of about equal work and runs a
// batch process per slice, showing their progress as one line.
#include "tools/AdminRun.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "driver/Progress.h"
#include "runtime/Ini.h"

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

struct Options {
  const char* arg[5];  // the batch's five arguments as given
  char firstPerson[9], lastPerson[9];  // cut to eight characters, as the batch cuts them
  int jobs = 1;
  int slice = 0, slices = 0;  // --slice K/M; 0 without
  bool plan = false;
};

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
int Parse(int argc, char** argv, Options* o) {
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
int ReadWork(const Options& o, std::vector<RunPerson>* persons) {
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

// ---------------------------------------------------------------------------------------------------
// The workers

// How bad a worker's exit code is: a worker that did not end on its own (a signal, or a program that
// could not be started) is worst, one that computed nothing (1, no connect) worse than one that stopped
// with days left (4, its connection given up), that worse than one whose writes failed (3; both with
// QUINDREL_STRICT_EXIT), and 0 is good. The run ends with the code of the worst worker.
int Badness(int code) {
  switch (code) {
    case 0: return 0;
    case 3: return 1;
    case 4: return 2;
    case 1: return 3;
    default: return 4;
  }
}

struct Worker {
  RunSlice slice;
  int number = 0;     // 1..jobs
  pid_t pid = -1;
  int fd = -1;        // its standard error
  std::string pending;
  bool ended = false;
  int code = 0;       // exit code; 128 + the signal that ended it
  int signal = 0;     // the signal that ended it; 0 when it exited
  long units = 0, total = -1, days = 0;  // its progress line
  long runDays = -1;                     // the person-days of its range ("of at most"); -1 until shown
  double left = -1;                      // seconds left by its own reckoning; -1 until shown
  long computed = -1, failed = 0;        // its summary; -1 until it gave one
  std::string said;                      // the first other line it wrote: why it failed, when it did
};

volatile sig_atomic_t g_signal = 0;
void OnSignal(int sig) { g_signal = sig; }

// The batch program: QUINDREL_BATCH, or the quindrel beside this program.
std::string BatchPath() {
  const char* env = getenv("QUINDREL_BATCH");
  if (env && *env) return env;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "quindrel";
  self[n] = '\0';
  std::string dir(self);
  return dir.substr(0, dir.rfind('/') + 1) + "quindrel";
}

// Watching the PostgreSQL socket for an answer saves a wake-up only while the batch and its server
// have a core each; with more workers than that it takes the CPU time the servers need. Workers that
// share the cores so sleep at once, unless QUINDREL_PG_SPIN_US says otherwise.
bool WatchSocket(int workers) {
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores < 1 || 2L * workers <= cores;
}

bool Start(Worker* w, const std::string& batch, const Options& o, bool watchSocket) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    setenv("QUINDREL_PROGRESS", "1", 1);
    setenv("QUINDREL_SUMMARY", "1", 1);
    if (!watchSocket) setenv("QUINDREL_PG_SPIN_US", "0", 0);
    std::vector<const char*> args = {batch.c_str(), o.arg[0], o.arg[1], w->slice.first.c_str(),
                                     w->slice.last.c_str(), o.arg[4], nullptr};
    execv(batch.c_str(), const_cast<char* const*>(args.data()));
    fprintf(stderr, "quindrel-admin run: cannot start %s: %s\n", batch.c_str(), strerror(errno));
    _exit(127);
  }
  close(fds[1]);
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  w->pid = pid;
  w->fd = fds[0];
  return true;
}

// The tail of a progress line: the person-days of the range and the time left, as far as shown.
void ProgressTail(Worker* w, const char* text) {
  if (const char* of = strstr(text, " of at most ")) w->runDays = strtol(of + 12, nullptr, 10);
  const char* about = strstr(text, ", about ");
  if (!about) {
    w->left = -1;
    return;
  }
  long a = 0, b = 0;
  char unit[4] = "";
  int n = sscanf(about, ", about %ld %3s %ld", &a, unit, &b);  // "N s", "N min", "H h M min"
  if (n >= 2 && strcmp(unit, "s") == 0)
    w->left = (double)a;
  else if (n >= 2 && strcmp(unit, "min") == 0)
    w->left = a * 60.0;
  else if (n == 3 && strcmp(unit, "h") == 0)
    w->left = a * 3600.0 + b * 60.0;
}

// One piece of a worker's standard error, between two line ends or carriage returns: its progress
// line, its summary, or anything else, which goes on to this program's standard error.
void Piece(Worker* w, const std::string& text, int jobs) {
  long units = 0, total = 0, days = 0, computed = 0, failed = 0;
  char what[16];
  if (sscanf(text.c_str(), "%15s %ld of %ld, person-days %ld", what, &units, &total, &days) == 4) {
    w->units = units;
    w->total = total;
    w->days = days;
    ProgressTail(w, text.c_str());
  } else if (sscanf(text.c_str(), "%15s %ld, person-days %ld", what, &units, &days) == 3) {
    w->units = units;
    w->days = days;
    ProgressTail(w, text.c_str());
  } else if (sscanf(text.c_str(), "quindrel: %ld person-days computed, %ld writes failed", &computed, &failed) == 2) {
    w->computed = computed;
    w->failed = failed;
  } else if (text.find_first_not_of(' ') != std::string::npos) {
    // The batch says why it failed in its first such line; the run's summary repeats it.
    if (w->said.empty()) w->said = text.substr(0, 300);
    fprintf(stderr, "%sworker %d/%d: %s\n", isatty(2) ? "\r" : "", w->number, jobs, text.c_str());
  }
}

void Read(Worker* w, int jobs) {
  char buf[4096];
  ssize_t n = read(w->fd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    if (!w->pending.empty()) Piece(w, w->pending, jobs);
    w->pending.clear();
    close(w->fd);
    w->fd = -1;
    return;
  }
  w->pending.append(buf, (size_t)n);
  size_t start = 0, end;
  while ((end = w->pending.find_first_of("\r\n", start)) != std::string::npos) {
    Piece(w, w->pending.substr(start, end - start), jobs);
    start = end + 1;
  }
  w->pending.erase(0, start);
}

using Clock = std::chrono::steady_clock;

void ShowProgress(const std::vector<Worker>& ws, Clock::time_point start, bool final) {
  long units = 0, total = 0, days = 0, runDays = 0;
  int running = 0;
  bool totals = true, allDays = true;
  double left = 0;  // the run ends with its slowest worker
  for (const Worker& w : ws) {
    units += w.units;
    days += w.days;
    if (w.total < 0) totals = false;
    total += w.total;
    if (w.runDays < 0 && !w.ended) allDays = false;
    if (w.runDays > 0) runDays += w.runDays;
    if (!w.ended) {
      running++;
      if (w.left < 0) left = -1;
      if (left >= 0 && w.left > left) left = w.left;
    }
  }
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  char of[32] = "", ofDays[40] = "", leftText[48] = "";
  if (totals) snprintf(of, sizeof of, " of %ld", total);
  if (allDays && runDays > 0) snprintf(ofDays, sizeof ofDays, " of at most %ld", runDays);
  if (!final && running > 0 && left >= 0) {
    char text[32];
    Progress_FormatLeft(left, text, sizeof text);
    snprintf(leftText, sizeof leftText, ", about %s left", text);
  }
  fprintf(stderr, "\rpersons %ld%s, person-days %ld%s, %.1f person-days/s%s, workers running %d of %zu   ", units,
          of, days, ofDays, secs > 0 ? days / secs : 0.0, leftText, running, ws.size());
  if (final) fputc('\n', stderr);
  fflush(stderr);
}

// Runs a worker per slice, waits for all, prints the combined summary; returns the worst exit code.
int RunWorkers(const std::vector<RunSlice>& slices, const Options& o) {
  const std::string batch = BatchPath();
  std::vector<Worker> ws;
  for (const RunSlice& s : slices) {
    Worker w;
    w.slice = s;
    w.number = (int)ws.size() + 1;
    ws.push_back(w);
  }
  const int jobs = (int)ws.size();
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);

  const Clock::time_point start = Clock::now();
  for (Worker& w : ws) {
    if (!Start(&w, batch, o, WatchSocket(jobs))) {
      fprintf(stderr, "quindrel-admin run: cannot start worker %d: %s\n", w.number, strerror(errno));
      w.ended = true;
      w.code = 127;
    }
  }
  const bool tty = isatty(2) != 0;
  Clock::time_point shown = start - std::chrono::seconds(1);
  for (;;) {
    // Stopped by a scheduler or by hand: the workers are stopped alike, and the run waits for them.
    if (int sig = g_signal) {
      g_signal = 0;
      for (Worker& w : ws)
        if (!w.ended && w.pid > 0) kill(w.pid, sig);
    }
    std::vector<pollfd> fds;
    std::vector<Worker*> of;
    for (Worker& w : ws) {
      if (w.fd < 0) continue;
      fds.push_back(pollfd{w.fd, POLLIN, 0});
      of.push_back(&w);
    }
    bool open = !fds.empty();
    if (!open) {
      usleep(20 * 1000);  // every worker closed its output: only their ends are awaited
    } else if (poll(fds.data(), fds.size(), 200) > 0) {
      for (size_t i = 0; i < fds.size(); i++)
        if (fds[i].revents) Read(of[i], jobs);
    }
    bool running = false;
    for (Worker& w : ws) {
      if (w.ended) continue;
      int status = 0;
      pid_t r = waitpid(w.pid, &status, WNOHANG);
      if (r == w.pid) {
        w.ended = true;
        w.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        w.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else if (r < 0 && errno != EINTR) {
        w.ended = true;
        w.code = 127;
      } else {
        running = true;
      }
    }
    if (tty && Clock::now() - shown >= std::chrono::milliseconds(200)) {
      shown = Clock::now();
      ShowProgress(ws, start, false);
    }
    if (!running && !open) break;
  }
  if (tty) ShowProgress(ws, start, true);

  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  long computed = 0, failed = 0;
  int worst = 0;
  for (const Worker& w : ws) {
    printf("worker %d/%d, persons %s to %s: ", w.number, jobs, w.slice.first.c_str(), w.slice.last.c_str());
    if (w.computed >= 0)
      printf("%ld person-days computed, %ld writes failed", w.computed, w.failed);
    else
      printf("no summary");
    printf(", exit code %d", w.code);
    // Why a worker failed, as it said on its standard error, or the signal that ended it.
    if (w.signal) printf(" (signal %d: %s)", w.signal, strsignal(w.signal));
    if (w.code != 0 && !w.said.empty())
      printf("; it said: %s", w.said.c_str());
    printf("\n");
    if (w.computed > 0) computed += w.computed;
    failed += w.failed;
    if (Badness(w.code) > Badness(worst)) worst = w.code;
  }
  printf("run: %ld person-days computed, %ld writes failed, %.2f s, %.1f person-days/s, %d worker%s, exit code %d\n",
         computed, failed, secs, secs > 0 ? computed / secs : 0.0, jobs, jobs == 1 ? "" : "s", worst);
  fflush(stdout);
  return worst;
}

}  // namespace

// The smallest person number after pnr, when it is a printable one: the next text of eight characters.
// "" when pnr is shorter or ends in the last printable character.
static std::string NextNumber(const std::string& pnr) {
  if (pnr.size() != 8 || (unsigned char)pnr[7] < 0x20 || (unsigned char)pnr[7] >= 0x7e) return "";
  std::string next = pnr;
  next[7]++;
  return next;
}

std::vector<RunSlice> Run_Split(const std::vector<RunPerson>& persons, const std::string& first,
                                const std::string& last, int parts) {
  std::vector<RunSlice> out((size_t)parts, RunSlice{"", "", 0, 0});
  long long total = 0;
  for (const RunPerson& p : persons) total += p.days > 0 ? p.days : 0;
  const bool counted = total == 0;  // no work known: every person weighs alike
  if (counted) total = (long long)persons.size();
  long long before = 0;
  for (const RunPerson& p : persons) {
    long long w = counted ? 1 : (p.days > 0 ? p.days : 0);
    // The slice in which the middle of the person's work falls: (before + w/2) / (total/parts).
    long long k = (2 * before + w) * parts / (2 * total);
    if (k >= parts) k = parts - 1;
    RunSlice& s = out[(size_t)k];
    if (s.persons == 0) s.first = p.pnr;
    s.last = p.pnr;
    s.persons++;
    s.days += p.days > 0 ? p.days : 0;
    before += w;
  }
  // The outer slices reach to the range's ends, and each other one starts right after the one before,
  // so that together they cover the range whole: a person added after the split (between two slices'
  // persons) falls into one slice, whichever machine split when. Where the next number is no plain
  // text, a slice starts at its first person.
  const RunSlice* prev = nullptr;
  for (RunSlice& s : out) {
    if (!s.persons) continue;
    if (!prev) {
      s.first = first;
    } else {
      std::string next = NextNumber(prev->last);
      if (!next.empty()) s.first = next;
    }
    prev = &s;
  }
  for (auto s = out.rbegin(); s != out.rend(); ++s)
    if (s->persons) {
      s->last = last;
      break;
    }
  return out;
}

int Admin_Run(int argc, char** argv) {
  Options o;
  if (int code = Parse(argc, argv, &o)) return code;
  std::vector<RunSlice> slices;
  if (o.jobs == 1 && o.slices == 0 && !o.plan) {
    // One worker over the whole range: nothing to split, the batch's own run (the marker run too).
    slices.push_back(RunSlice{o.firstPerson, o.lastPerson, 0, 0});
    return RunWorkers(slices, o);
  }
  std::vector<RunPerson> persons;
  if (int code = ReadWork(o, &persons)) return code;
  RunSlice mine{o.firstPerson, o.lastPerson, (long)persons.size(), 0};
  if (persons.empty() && o.slice <= 1 && !o.plan) {
    // A range without persons: one worker runs it as the plain batch would, run status and all.
    slices.push_back(mine);
    return RunWorkers(slices, o);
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
  return RunWorkers(slices, o);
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
