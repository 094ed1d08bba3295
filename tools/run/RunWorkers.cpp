// quindrel-admin run: a batch process per slice, its standard error read for its progress and summary,
// and every worker awaited.
#include "tools/run/RunWorkers.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/run/RunProgress.h"

namespace {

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

bool Start(RunWorker* w, const std::string& batch, const RunOptions& o, bool watchSocket) {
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
void ProgressTail(RunWorker* w, const char* text) {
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
void Piece(RunWorker* w, const std::string& text, int jobs) {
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

void Read(RunWorker* w, int jobs) {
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

}  // namespace

// Runs a worker per slice, waits for all, prints the combined summary; returns the worst exit code.
int Run_Workers(const std::vector<RunSlice>& slices, const RunOptions& o) {
  const std::string batch = BatchPath();
  std::vector<RunWorker> ws;
  for (const RunSlice& s : slices) {
    RunWorker w;
    w.slice = s;
    w.number = (int)ws.size() + 1;
    ws.push_back(w);
  }
  const int jobs = (int)ws.size();
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);

  const RunClock::time_point start = RunClock::now();
  for (RunWorker& w : ws) {
    if (!Start(&w, batch, o, WatchSocket(jobs))) {
      fprintf(stderr, "quindrel-admin run: cannot start worker %d: %s\n", w.number, strerror(errno));
      w.ended = true;
      w.code = 127;
    }
  }
  const bool tty = isatty(2) != 0;
  RunClock::time_point shown = start - std::chrono::seconds(1);
  for (;;) {
    // Stopped by a scheduler or by hand: the workers are stopped alike, and the run waits for them.
    if (int sig = g_signal) {
      g_signal = 0;
      for (RunWorker& w : ws)
        if (!w.ended && w.pid > 0) kill(w.pid, sig);
    }
    std::vector<pollfd> fds;
    std::vector<RunWorker*> of;
    for (RunWorker& w : ws) {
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
    for (RunWorker& w : ws) {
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
    if (tty && RunClock::now() - shown >= std::chrono::milliseconds(200)) {
      shown = RunClock::now();
      Run_ShowProgress(ws, start, false);
    }
    if (!running && !open) break;
  }
  if (tty) Run_ShowProgress(ws, start, true);

  const double secs = std::chrono::duration<double>(RunClock::now() - start).count();
  return Run_Summary(ws, secs);
}
