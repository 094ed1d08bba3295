// The batch through a server's failover: a PostgreSQL primary with a synchronous streaming standby on
// loopback, the batch connected through a service naming both hosts (target_session_attrs=read-write),
// the primary stopped (fast and immediate) in the middle of a run or just after one ended, the standby
// promoted. A run that ended 0 must have lost no row; one the failover cut must finish on the promoted
// server as one clean run, or end with a failure code after which a rerun does. report and explain read
// the standby as they read the primary.
//
// A stress test of its own servers (each trial a fresh pair made from one template): scripts/test.sh
// --deep runs it, ctest does not. QUINDREL_FAILOVER_TRIALS (8) and QUINDREL_FAILOVER_SECONDS (240) bound
// it: no trial starts past the time, and every kind of fault comes in the first four.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/DbDb.h"
#include "tests/support/PgScratch.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestPlant.h"
#include "tests/support/TestRun.h"

namespace failover_test {

const char kFrom[] = "20261102";
const char kTo[] = "20261113";
const int kPersons = 16;
const int kDays = 12;

using Clock = std::chrono::steady_clock;

int EnvInt(const char* name, int fallback) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : fallback;
}

// A shell command, as the servers' owner when the test runs as root (the server refuses root).
int Sh(const std::string& cmd) {
  std::string line = geteuid() == 0 ? "runuser -u postgres -- bash -c '" + cmd + "'" : "bash -c '" + cmd + "'";
  return system(line.c_str());
}

std::string PgBin() {
  FILE* f = popen("ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1", "r");
  char buf[256] = "";
  if (f) {
    if (!fgets(buf, sizeof buf, f)) buf[0] = '\0';
    pclose(f);
  }
  std::string s = buf;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// A loopback port nothing answers on, below the ports the system hands to outgoing connections (the
// tests' own among them), which a server could not bind while one holds it.
int FreePort(std::mt19937& rng, const std::set<int>& taken) {
  int low = 32768, high = 60999;
  if (FILE* f = fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (fscanf(f, "%d %d", &low, &high) != 2) low = 32768;
    fclose(f);
  }
  const bool below = low > 12000;
  for (;;) {
    int port = below ? std::uniform_int_distribution<int>(10000, low - 1)(rng)
                     : std::uniform_int_distribution<int>(high + 1, 65000)(rng);
    if (taken.count(port)) continue;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool used = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (!used) return port;
  }
}

// One value from a server, "" when it cannot be asked.
std::string Value(int port, const std::string& sql) {
  std::string error;
  std::string base = "host=127.0.0.1 port=" + std::to_string(port) + " user=postgres dbname=plant connect_timeout=5";
  PGconn* c = PgScratch_Connect(base.c_str(), &error);
  if (!c) return "";
  std::string v = PgScratch_Value(c, sql);
  PQfinish(c);
  return v;
}

// Polls until the query gives "t"; false after two minutes, which a loaded machine does not come near.
bool Until(int port, const std::string& sql) {
  for (auto end = Clock::now() + std::chrono::minutes(2); Clock::now() < end;) {
    if (Value(port, sql) == "t") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class FailoverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bin_ = PgBin();
    const char* given = getenv("QUINDREL_FAILOVER_DIR");
    // A folder of its own that the servers' owner can reach (the tests' temporary root is the runner's
    // alone).
    if (given && *given) {
      dir_ = given;
    } else {
      std::string templ = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/quindrel-failover-XXXXXX";
      std::vector<char> buf(templ.begin(), templ.end());
      buf.push_back('\0');
      dir_ = mkdtemp(buf.data()) ? buf.data() : "/nonexistent";
      owned_ = true;
    }
    const bool reachable = geteuid() != 0 || system(("chown postgres: " + dir_).c_str()) == 0;
    primaryPort_ = FreePort(rng_, {});
    standbyPort_ = FreePort(rng_, {primaryPort_});
    Services();
    setenv("PGSERVICEFILE", (dir_ + "/pg_service.conf").c_str(), 1);

    // The template: a primary's data folder holding the demo plant, copied for every pair.
    ok_ = reachable && !bin_.empty() &&
          Sh(bin_ + "/initdb -D " + dir_ + "/template -U postgres --auth=trust -E UTF8 --locale=C >" + dir_ +
             "/initdb.log 2>&1") == 0;
    std::ofstream(dir_ + "/template/postgresql.auto.conf", std::ios::app)
        << "listen_addresses = '127.0.0.1'\nfsync = off\nmax_connections = 40\n"
        << "unix_socket_directories = '" << dir_ << "'\n";
    ok_ = ok_ && Start("template", &primaryPort_, standbyPort_) &&
          Sh(bin_ + "/createdb -h 127.0.0.1 -p " + std::to_string(primaryPort_) + " -U postgres plant") == 0;
    if (ok_) {
      TestResult r = TestRun_Exec({QUINDREL_ADMIN, "demo", "service=primary", "--persons", std::to_string(kPersons),
                                   "--days", std::to_string(kDays), "--from", kFrom, "--seed", "11"},
                                  "/");
      ok_ = r.exitCode == 0;
      if (!ok_) std::cerr << r.out;
    }
    ok_ = Stop("template", "fast") && ok_;
  }

  static void TearDownTestSuite() {
    for (const char* d : {"template", "primary", "standby"}) Stop(d, "immediate");
    if (owned_ && system(("rm -rf " + dir_).c_str()) != 0) std::cerr << "could not remove " << dir_ << "\n";
  }

  void SetUp() override {
    if (!ok_) FAIL() << "the template cluster could not be made (" << dir_ << "/initdb.log)";
    plant_.kind = "postgresql";
    plant_.service = "service=plant";
    plant_.deploy = TestRun_Deploy("", "", plant_.service);
  }

  // The batch's service names both hosts and keeps to the one that takes writes; the tools' services
  // name one server each, or the standby first without the rule.
  static void Services() {
    const std::string hosts = "host=127.0.0.1,127.0.0.1\nuser=postgres\ndbname=plant\nconnect_timeout=5\n";
    const std::string p = std::to_string(primaryPort_), s = std::to_string(standbyPort_);
    std::ofstream(dir_ + "/pg_service.conf")
        << "[plant]\n" << hosts << "port=" << p << "," << s << "\ntarget_session_attrs=read-write\n"
        << "[standbyfirst]\n" << hosts << "port=" << s << "," << p << "\n"
        << "[primary]\nhost=127.0.0.1\nport=" << p << "\nuser=postgres\ndbname=plant\n"
        << "[standby]\nhost=127.0.0.1\nport=" << s << "\nuser=postgres\ndbname=plant\n";
  }

  // Starts a server on *port; a port another program took meanwhile is exchanged for a free one (the
  // services follow), up to five times.
  static bool Start(const std::string& data, int* port, int other) {
    for (int tries = 0; tries < 5; tries++) {
      if (Sh(bin_ + "/pg_ctl -D " + dir_ + "/" + data + " -l " + dir_ + "/" + data + ".log -w -t 120 start -o \"-p " +
             std::to_string(*port) + "\" >/dev/null") == 0)
        return true;
      *port = FreePort(rng_, {other});
      Services();
    }
    Sh("tail -n 20 " + dir_ + "/" + data + ".log >&2");  // why, before the folder goes
    return false;
  }

  static bool Stop(const std::string& data, const std::string& mode) {
    return Sh("[ ! -f " + dir_ + "/" + data + "/postmaster.pid ] || " + bin_ + "/pg_ctl -D " + dir_ + "/" + data +
              " -m " + mode + " -w -t 120 stop >/dev/null") == 0;
  }

  // A fresh pair: the template as the primary, a standby made from it with pg_basebackup -R, and the
  // primary waiting for it on every commit.
  static bool Pair() {
    Stop("primary", "immediate");
    Stop("standby", "immediate");
    const std::string d = dir_ + "/";
    if (Sh("rm -rf " + d + "primary " + d + "standby && cp -a " + d + "template " + d + "primary") != 0) return false;
    // Every commit waits until the standby has the commit on its disk.
    std::ofstream(d + "primary/postgresql.auto.conf", std::ios::app) << "synchronous_standby_names = '*'\n";
    if (!Start("primary", &primaryPort_, standbyPort_)) return false;
    if (Sh(bin_ + "/pg_basebackup -h 127.0.0.1 -p " + std::to_string(primaryPort_) + " -U postgres -D " + d +
           "standby -R -X stream >/dev/null 2>&1") != 0)
      return false;
    // Promoted, it has no standby to wait for.
    std::ofstream(d + "standby/postgresql.auto.conf", std::ios::app) << "synchronous_standby_names = ''\n";
    return Start("standby", &standbyPort_, primaryPort_) &&
           Until(primaryPort_, "select count(*) = 1 from pg_stat_replication where sync_state = 'sync'");
  }

  // The primary stopped in the given mode, the standby promoted: the failover.
  bool Failover(const std::string& mode, int pauseMs) {
    bool stopped = Stop("primary", mode);
    faults_++;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));  // the batch meets no server that writes
    bool promoted = Sh(bin_ + "/pg_ctl -D " + dir_ + "/standby -w -t 120 promote >/dev/null") == 0;
    return stopped && promoted && Until(standbyPort_, "select not pg_is_in_recovery()");
  }

  TestResult Run(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = {"QUINDREL_STRICT_EXIT=1", "QUINDREL_SUMMARY=1", "QUINDREL_RECONNECT_WAIT_S=120"};
    env.insert(env.end(), extra.begin(), extra.end());
    return TestRun_Exec(TestPlant_Args(kFrom, kTo, "00000001", "99999999", "FAIL"), plant_.deploy.workdir, env);
  }

  // The reference's rows the plant lacks.
  static long Missing(const std::multiset<std::string>& want, const std::multiset<std::string>& got) {
    long n = 0;
    for (auto r = want.begin(); r != want.end(); r = want.upper_bound(*r))
      if (got.count(*r) < want.count(*r)) n += want.count(*r) - got.count(*r);
    return n;
  }

  static std::string bin_, dir_;
  static int primaryPort_, standbyPort_;
  static std::mt19937 rng_;
  static bool ok_;
  static bool owned_;  // the folder was made here, and is removed here
  static long faults_;
  TestPlant plant_;
};

std::string FailoverTest::bin_, FailoverTest::dir_;
int FailoverTest::primaryPort_, FailoverTest::standbyPort_;
std::mt19937 FailoverTest::rng_(std::random_device{}());
bool FailoverTest::ok_;
bool FailoverTest::owned_;
long FailoverTest::faults_;

TEST_F(FailoverTest, RunsThroughAFailoverLoseNoRowAndEndAsOneCleanRun) {
  ASSERT_TRUE(Pair());
  auto t0 = Clock::now();
  TestResult clean = Run();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  ASSERT_EQ(clean.exitCode, 0) << clean.out;
  const std::multiset<std::string> reference = TestPlant_ResultRows(plant_);
  ASSERT_GT(reference.size(), 300u);

  // The tools against the standby, once it has replayed everything, as against the primary.
  const std::string lsn = Value(primaryPort_, "select pg_current_wal_lsn()");
  ASSERT_TRUE(Until(standbyPort_, "select pg_last_wal_replay_lsn() >= '" + lsn + "'"));
  const std::vector<std::string> report = {"report", "", "--from", kFrom, "--to", kTo};
  auto tool = [&](std::vector<std::string> argv, const char* service) {
    argv[1] = service;
    argv.insert(argv.begin(), QUINDREL_ADMIN);
    return TestRun_Exec(argv, "/");
  };
  // The report and explain only read: the standby alone serves them as the primary does, the report's
  // shares lost to the ten-step limit (it has such a day) computed again on a private copy of the rows.
  TestResult onPrimary = tool(report, "service=primary");
  ASSERT_EQ(onPrimary.exitCode, 0) << onPrimary.out;
  EXPECT_NE(onPrimary.out.find("ten-step limit"), std::string::npos);
  // The report after the line that names the service it read.
  auto body = [](const std::string& out) { return out.substr(out.find('\n', out.find("\nRead from ") + 1)); };
  for (const char* service : {"service=standbyfirst", "service=standby"}) {
    TestResult onStandby = tool(report, service);
    EXPECT_EQ(onStandby.exitCode, 0) << service << ": " << onStandby.err;
    EXPECT_EQ(body(onStandby.out), body(onPrimary.out)) << service;
  }
  const std::vector<std::string> explain = {"explain", "", "00000003", "20261104"};
  TestResult page = tool(explain, "service=primary");
  ASSERT_EQ(page.exitCode, 0) << page.out;
  EXPECT_NE(page.out.find("Work list ("), std::string::npos) << page.out;
  EXPECT_EQ(page.out.find("Work list (0 entries)"), std::string::npos) << page.out;
  for (const char* service : {"service=standbyfirst", "service=standby"}) {
    TestResult onStandby = tool(explain, service);
    EXPECT_EQ(onStandby.exitCode, 0) << service << ": " << onStandby.err;
    EXPECT_EQ(onStandby.out, page.out) << service;
  }

  const int trials = EnvInt("QUINDREL_FAILOVER_TRIALS", 8);
  const auto deadline = t0 + std::chrono::seconds(EnvInt("QUINDREL_FAILOVER_SECONDS", 240));
  unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  long lost = 0, finished = 0, failed = 0, cut = 0, stopped = 0, after = 0, done = 0;
  for (int trial = 0; trial < trials && (trial < 4 || Clock::now() < deadline); trial++, done++) {
    const std::string mode = trial % 2 ? "immediate" : "fast";
    const bool midRun = trial % 4 < 2;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial) + ", " + mode +
                 (midRun ? ", mid-run" : ", after the run"));
    ASSERT_TRUE(Pair());
    TestResult r;
    if (midRun) {
      long at = std::uniform_int_distribution<long>(took / 20, took * 9 / 10)(rng);
      std::thread run([&] { r = Run(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(at));
      bool ok = Failover(mode, std::uniform_int_distribution<int>(200, 2000)(rng));
      run.join();
      ASSERT_TRUE(ok);
    } else {
      r = Run();
      ASSERT_TRUE(Failover(mode, 200));
      after++;
    }
    std::multiset<std::string> rows = TestPlant_ResultRows(plant_);
    if (r.exitCode == 0) {
      finished++;
      // Every row of a run that ended 0 is on the promoted server, and no other.
      lost += Missing(reference, rows);
      EXPECT_EQ(TestPlant_Difference(reference, rows), "") << r.out;
      continue;
    }
    failed++;
    (r.exitCode == 4 ? stopped : cut)++;
    // Cut short: it says so by its code, never 0, and a rerun on the promoted server repairs everything
    // (a protocol row of a person who takes no part is written by every run: rows are compared once).
    EXPECT_TRUE(r.exitCode == 3 || r.exitCode == 4) << r.out;
    TestResult again = Run();
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(TestPlant_Difference(std::set<std::string>(reference.begin(), reference.end()),
                                   TestPlant_Results(plant_)),
              "")
        << r.out << again.out;
  }
  std::cout << "failover: " << done << " trials, " << faults_ << " faults injected (primary stopped, standby "
            << "promoted; " << after << " just after a run), " << finished << " runs ended 0, " << failed
            << " ended with a failure code and were run again (" << cut << " finished with writes lost: 3; " << stopped
            << " gave up: 4), " << lost << " rows lost\n";
  EXPECT_EQ(lost, 0);
}

}  // namespace failover_test
