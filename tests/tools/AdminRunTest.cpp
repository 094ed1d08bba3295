// quindrel-admin run: the person range split into slices of about equal work, run by several batch
// processes at once or by several machines, must compute every person once and end as one plain run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestPlant.h"

namespace admin_run_test {

const char kFrom[] = "20261102";
const char kTo[] = "20261107";

TestResult Admin(const std::vector<std::string>& args, const std::string& dir,
                 const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = {QUINDREL_ADMIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return TestRun_Exec(argv, dir, env);
}

std::vector<std::string> RunArgs(std::vector<std::string> options) {
  std::vector<std::string> args = {"run", kFrom, kTo, "00000001", "99999999", "JOBS"};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find(' ', at);
    if (end == std::string::npos) end = s.size();
    if (end > at) out.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

TEST(AdminRunTest, WrongUsageExitsTwo) {
  const char* cases[] = {
      "20261102 20261107 00000001 99999999",
      "20261102 20261107 00000001 99999999 R extra",
      "2026110 20261107 00000001 99999999 R",
      "20261102 2026110x 00000001 99999999 R",
      "20261102 20261107 00000001 99999999 R --jobs",
      "20261102 20261107 00000001 99999999 R --jobs 0",
      "20261102 20261107 00000001 99999999 R --jobs 65",
      "20261102 20261107 00000001 99999999 R --jobs two",
      "20261102 20261107 00000001 99999999 R --jobs -2",
      "20261102 20261107 00000001 99999999 R --slice 0/2",
      "20261102 20261107 00000001 99999999 R --slice 3/2",
      "20261102 20261107 00000001 99999999 R --slice 1/0",
      "20261102 20261107 00000001 99999999 R --slice 2",
      "20261102 20261107 00000001 99999999 R --slice /2",
      "20261102 20261107 00000001 99999999 R --slice 1/2x",
      "20261102 20261107 00000001 99999999 R --slices 1/2",
      "20261102 20261107 00000000 00000000 R --jobs 2",
      "20261102 20261107 00000000 00000000 R --slice 1/2",
  };
  for (const char* c : cases) {
    std::vector<std::string> args = Split(c);
    args.insert(args.begin(), "run");
    TestResult r = Admin(args, "/");
    EXPECT_EQ(r.exitCode, 2) << c << ": " << r.out;
    EXPECT_NE(r.out.find("quindrel-admin run: "), std::string::npos) << c << ": " << r.out;
    EXPECT_NE(r.out.find("usage: quindrel-admin run"), std::string::npos) << c;
  }
}

// A worker's person range from a plan line "worker i/n: persons A to B, P persons, D person-days".
struct Planned {
  std::string first, last;
  long persons, days;
};

std::vector<Planned> Plan(const TestPlant& p, const std::vector<std::string>& options) {
  TestResult r = Admin(RunArgs(options), p.deploy.workdir);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::vector<Planned> out;
  size_t at = 0, end;
  while ((end = r.out.find('\n', at)) != std::string::npos) {
    std::string line = r.out.substr(at, end - at);
    at = end + 1;
    char first[16], last[16];
    Planned w{"", "", 0, 0};
    if (sscanf(line.c_str(), "worker %*d/%*d: persons %15s to %15s %ld persons, %ld person-days", first, last,
               &w.persons, &w.days) == 4) {
      w.first = first;
      w.last = std::string(last, strlen(last) - 1);  // the comma
      out.push_back(w);
    } else {
      EXPECT_EQ(line, "no person in this slice");
    }
  }
  return out;
}

// The demo plant made skewed: persons 1 to 3 keep a time model on every day, the others on the first
// day only. A split by persons would give the first slice of two nearly all the work.
bool SkewedPlant(const std::string& kind, TestPlant* p) {
  if (!TestPlant_Demo(kind, 12, 6, kFrom, 7, p)) return false;
  TestPlant_Open(*p);
  TestDb_Exec("delete from Kvs329Ztg where ZtgPnr>='00000004' and {d:ZtgVon}>'2026-11-02 23:59:59'");
  Db_Close();
  return true;
}

long PersonDays(const TestResult& r) {
  long days = -1;
  size_t at = r.out.find("run: ");
  if (at != std::string::npos) sscanf(r.out.c_str() + at, "run: %ld person-days computed", &days);
  return days;
}

TEST(AdminRunTest, SlicesCoverTheRangeOnceAndShareTheWorkOfASkewedPlant) {
  TestPlant p;
  ASSERT_TRUE(SkewedPlant("sqlite", &p));
  TestPlant_Open(p);
  std::vector<std::string> persons = TestDb_Rows("select PrvPnr from Kvs510Prv order by PrvPnr");
  Db_Close();
  ASSERT_EQ(persons.size(), 12u);
  // The work the batch finds: three persons of 6 days, eight of 1, and person 5, who takes no part.
  const long total = 3 * 6 + 8, heaviest = 6;

  for (int m : {1, 2, 3, 4, 7, 12, 15}) {
    // Machine by machine (--slice K/M), and the same split made by M workers of one machine.
    std::vector<Planned> slices;
    for (int k = 1; k <= m; k++)
      for (const Planned& w : Plan(p, {"--slice", std::to_string(k) + "/" + std::to_string(m), "--plan"}))
        slices.push_back(w);
    std::vector<Planned> jobs = Plan(p, {"--jobs", std::to_string(m), "--plan"});
    ASSERT_EQ(jobs.size(), slices.size()) << m;
    long days = 0;
    for (size_t i = 0; i < slices.size(); i++) {
      const Planned& s = slices[i];
      EXPECT_EQ(s.first, jobs[i].first) << m;
      EXPECT_EQ(s.last, jobs[i].last) << m;
      EXPECT_LE(s.days, (total + m - 1) / m + heaviest) << "slice " << i + 1 << " of " << m;
      EXPECT_LE(s.first, s.last);
      if (i > 0) {
        // In order, without overlap, and without a gap: a slice starts at the number after the last
        // person of the one before, so that a person added later between them is in one of them.
        std::string next = slices[i - 1].last;
        next[7]++;
        EXPECT_EQ(s.first, next) << m;
      }
      days += s.days;
    }
    EXPECT_EQ(days, total) << m;
    ASSERT_FALSE(slices.empty());
    EXPECT_EQ(slices.front().first, "00000001");
    EXPECT_EQ(slices.back().last, "99999999");
    for (const std::string& pnr : persons) {
      int in = 0;
      for (const Planned& s : slices) in += pnr >= s.first && pnr <= s.last;
      EXPECT_EQ(in, 1) << pnr << " in " << in << " of " << m << " slices";
    }
    if (m == 2) {
      EXPECT_LT(slices[0].persons, slices[1].persons) << "the heavy persons share a slice with fewer others";
    }
  }

  // Run slice by slice, the machines compute what the plan said, and together what one plain run does.
  ASSERT_EQ(TestRun_Exec(TestPlant_Args(kFrom, kTo, "00000001", "99999999", "JOBS"), p.deploy.workdir).exitCode, 0);
  const std::multiset<std::string> reference = TestPlant_ResultRows(p);
  ASSERT_TRUE(SkewedPlant("sqlite", &p));
  std::vector<Planned> plan;
  for (int k = 1; k <= 3; k++) {
    std::vector<Planned> mine = Plan(p, {"--slice", std::to_string(k) + "/3", "--plan"});
    ASSERT_EQ(mine.size(), 1u);
    TestResult r = Admin(RunArgs({"--slice", std::to_string(k) + "/3"}), p.deploy.workdir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(PersonDays(r), mine[0].days) << r.out;
  }
  EXPECT_EQ(TestPlant_Difference(reference, TestPlant_ResultRows(p)), "");
}

class AdminRunPlantTest : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { Db_Close(); }
};

// Every column of the result rows, protocol rows, markers and run-control row (the clock columns aside),
// each row as often as it stands: a person computed twice would leave its protocol row twice.
TEST_P(AdminRunPlantTest, WorkersGiveTheResultsOfOnePlainRun) {
  TestPlant p;
  if (!TestPlant_Demo(GetParam(), 12, 6, kFrom, 7, &p)) GTEST_SKIP() << GetParam() << " is not configured";
  TestResult plain = TestRun_Exec(TestPlant_Args(kFrom, kTo, "00000001", "99999999", "JOBS"), p.deploy.workdir,
                                  {"QUINDREL_SUMMARY=1"});
  ASSERT_EQ(plain.exitCode, 0);
  long plainDays = -1;
  ASSERT_EQ(sscanf(plain.out.c_str(), "quindrel: %ld person-days computed", &plainDays), 1) << plain.out;
  ASSERT_EQ(TestRun_Exec(TestPlant_Args(kFrom, kTo, "00000000", "00000000", "JOBS"), p.deploy.workdir).exitCode, 0);
  const std::multiset<std::string> reference = TestPlant_ResultRows(p);
  ASSERT_GT(reference.size(), 100u);

  // Each way: the commands of one run, one after another.
  const std::vector<std::vector<std::string>> ways = {
      {"--jobs 2"},
      {"--slice 1/2 --jobs 2", "--slice 2/2"},
  };
  for (const auto& way : ways) {
    ASSERT_TRUE(TestPlant_Demo(GetParam(), 12, 6, kFrom, 7, &p));
    long days = 0;
    for (const std::string& options : way) {
      // Workers that start in the same second find each other's claim on the run stamp: no failure.
      TestResult r = Admin(RunArgs(Split(options)), p.deploy.workdir, {"QUINDREL_STRICT_EXIT=1"});
      EXPECT_EQ(r.exitCode, 0) << options << ": " << r.out;
      EXPECT_NE(r.out.find(" 0 writes failed"), std::string::npos) << r.out;
      days += PersonDays(r);
    }
    EXPECT_EQ(days, plainDays) << way[0];
    TestResult markers = Admin({"run", kFrom, kTo, "00000000", "00000000", "JOBS"}, p.deploy.workdir);
    EXPECT_EQ(markers.exitCode, 0) << markers.out;
    EXPECT_NE(markers.out.find("1 worker, exit code 0"), std::string::npos) << markers.out;
    EXPECT_EQ(TestPlant_Difference(reference, TestPlant_ResultRows(p)), "") << way[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, AdminRunPlantTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

// A batch that shows a progress line and a summary and ends with the code given for its first person.
const char kFakeBatch[] =
    "#!/bin/sh\n"
    "printf '\\rpersons 1 of 1, person-days 5 of at most 12, 9.0 person-days/s, about 3 min left   \\n' >&2\n"
    "echo \"quindrel: 5 person-days computed, 2 writes failed\" >&2\n"
    "echo \"something else\" >&2\n"
    "echo \"spin ${QUINDREL_PG_SPIN_US-unset}\" >&2\n"
    "case \"$3\" in 00000001) code=$CODE1 ;; *) code=$CODE2 ;; esac\n"
    "[ \"$code\" = kill ] && kill -9 $$\n"
    "[ \"$code\" = wait ] && { touch \"started-$3\"; exec sleep 60; }\n"
    "[ \"$code\" = pause ] && { sleep 2; code=0; }\n"
    "exit $code\n";

TEST(AdminRunTest, TheWorstExitCodeOfTheWorkersEndsTheRun) {
  TestPlant p;
  ASSERT_TRUE(TestPlant_Demo("sqlite", 2, 6, kFrom, 7, &p));
  const std::string fake = p.deploy.root + "/fake-quindrel";
  std::ofstream(fake) << kFakeBatch;
  chmod(fake.c_str(), 0755);
  struct Case { const char* first; const char* second; int worst; };
  const Case cases[] = {
      {"0", "0", 0},    {"3", "0", 3},    {"0", "1", 1},   {"3", "1", 1},
      {"1", "3", 1},    {"kill", "3", 137}, {"1", "kill", 137}, {"0", "5", 5},
  };
  // A worker's line in the run's summary: its exit code, and for one that failed the first line it wrote
  // besides its progress and summary, and the signal that ended it.
  auto ending = [](const std::string& code) {
    if (code == "0") return std::string(", exit code 0\n");
    if (code == "kill") return std::string(", exit code 137 (signal 9: Killed); it said: something else\n");
    return ", exit code " + code + "; it said: something else\n";
  };
  for (const Case& c : cases) {
    TestResult r = Admin(RunArgs({"--jobs", "2"}), p.deploy.workdir,
                         {"QUINDREL_BATCH=" + fake, std::string("CODE1=") + c.first, std::string("CODE2=") + c.second});
    EXPECT_EQ(r.exitCode, c.worst) << c.first << " " << c.second << ": " << r.out;
    EXPECT_NE(r.out.find("worker 1/2, persons 00000001 to 00000001: 5 person-days computed, 2 writes failed" +
                         ending(c.first)),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("worker 2/2, persons 00000002 to 99999999: 5 person-days computed, 2 writes failed" +
                         ending(c.second)),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("run: 10 person-days computed, 4 writes failed, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", exit code " + std::to_string(c.worst) + "\n"), std::string::npos) << r.out;
    // What the workers say besides progress and summary is passed on, named by worker.
    EXPECT_NE(r.out.find("worker 2/2: something else\n"), std::string::npos) << r.out;
  }
  // On a terminal, one line for all workers: the person-days of both ranges, and the time left of the
  // slower one while they run (the workers show theirs and then take two seconds to end).
  const std::string cmd = std::string(QUINDREL_ADMIN) + " " + std::string("run ") + kFrom + " " + kTo +
                          " 00000001 99999999 JOBS --jobs 2";
  TestResult tty = TestRun_Exec({"/usr/bin/script", "-qec", cmd, "/dev/null"}, p.deploy.workdir,
                                {"QUINDREL_BATCH=" + fake, "CODE1=pause", "CODE2=pause"});
  EXPECT_EQ(tty.exitCode, 0) << tty.out;
  EXPECT_NE(tty.out.find("persons 2 of 2, person-days 10 of at most 24, "), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find(" person-days/s, about 3 min left, workers running 2 of 2"), std::string::npos) << tty.out;
  // Stopped by a scheduler: the workers are stopped too, and the run ends with what ended them.
  const std::string dir = p.deploy.workdir;
  int pid = TestRun_Start({QUINDREL_ADMIN, "run", kFrom, kTo, "00000001", "99999999", "JOBS", "--jobs", "2"}, dir,
                          {"QUINDREL_BATCH=" + fake, "CODE1=wait", "CODE2=wait"});
  for (int i = 0; i < 600 && !(access((dir + "/started-00000001").c_str(), F_OK) == 0 &&
                               access((dir + "/started-00000002").c_str(), F_OK) == 0);
       i++)
    usleep(50 * 1000);
  auto start = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  EXPECT_EQ(TestRun_Wait(pid), 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the workers were not stopped";

  // Workers that share the cores with their servers sleep at once on the PostgreSQL socket, unless told.
  TestResult told = Admin(RunArgs({"--jobs", "2"}), p.deploy.workdir,
                          {"QUINDREL_BATCH=" + fake, "CODE1=0", "CODE2=0", "QUINDREL_PG_SPIN_US=250"});
  EXPECT_NE(told.out.find("worker 1/2: spin 250\n"), std::string::npos) << told.out;
  EXPECT_NE(told.out.find("worker 2/2: spin 250\n"), std::string::npos) << told.out;
  if (sysconf(_SC_NPROCESSORS_ONLN) < 4) {
    TestResult shared = Admin(RunArgs({"--jobs", "2"}), p.deploy.workdir,
                              {"QUINDREL_BATCH=" + fake, "CODE1=0", "CODE2=0"});
    EXPECT_NE(shared.out.find("worker 1/2: spin 0\n"), std::string::npos) << shared.out;
    EXPECT_NE(shared.out.find("worker 2/2: spin 0\n"), std::string::npos) << shared.out;
  }

  TestResult missing = Admin(RunArgs({"--jobs", "2"}), p.deploy.workdir, {"QUINDREL_BATCH=/nonexistent/quindrel"});
  EXPECT_EQ(missing.exitCode, 127) << missing.out;
  EXPECT_NE(missing.out.find("cannot start /nonexistent/quindrel"), std::string::npos) << missing.out;
}

// No database to split by: exit code 1, like a batch that cannot connect, and the thing that is missing
// named: the configuration file and where it was looked for, its database entry, or the database.
TEST(AdminRunTest, WithoutItsDatabaseTheSplitSaysWhatIsMissing) {
  const std::string root = TestDb_TempDir();
  const std::string work = root + "/run/a/b/c";
  ASSERT_EQ(system(("mkdir -p " + work + " " + root + "/files").c_str()), 0);
  const std::string ini = root + "/files/korvane.ini";
  auto write = [&](const std::vector<std::string>& values) {
    TestResult r = TestRun_Exec({QUINDREL_ADMIN, "ini", values[0], values[1], values[2]}, "/");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::ofstream(ini, std::ios::binary) << r.out;
  };
  struct Case {
    std::vector<std::string> ini;  // the configuration's three values; none: no file
    std::vector<std::string> env;
    std::string said;
  };
  const Case cases[] = {
      {{}, {}, "quindrel-admin run: cannot read the configuration file ../../../../files/korvane.ini (relative "
               "to the working directory " + work + "): No such file or directory\n"},
      {{}, {"QUINDREL_INI=" + root + "/other.ini"},
       "quindrel-admin run: cannot read the configuration file " + root + "/other.ini: No such file or directory\n"},
      {{"u", "p", ""}, {}, "quindrel-admin run: the configuration file ../../../../files/korvane.ini names no "
                           "database (its NET8 entry is missing or empty)\n"},
      {{"u", "p", "../../../../missing.db"}, {}, "quindrel-admin run: cannot open the database that "
                                                 "../../../../files/korvane.ini names: "},
  };
  for (const Case& c : cases) {
    remove(ini.c_str());
    if (!c.ini.empty()) write(c.ini);
    TestResult r = Admin(RunArgs({"--jobs", "2"}), work, c.env);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(r.out.compare(0, c.said.size(), c.said), 0) << r.out;
    EXPECT_EQ(r.out.find("worker"), std::string::npos) << "no worker is started: " << r.out;
  }
}

}  // namespace admin_run_test
