// Test support for the real programs: a deployment folder laid out as the batch expects it, and a way
// to run a program in it and read what it left.
#ifndef QUINDREL_TESTS_SUPPORT_TESTRUN_H
#define QUINDREL_TESTS_SUPPORT_TESTRUN_H

#include <string>
#include <vector>

struct TestDeploy {
  std::string root;     // holds files/korvane.ini
  std::string workdir;  // root/run/a/b/c: four levels below root, the batch's working directory
};

// Lays out a deployment whose korvane.ini names login, password and service (written by the companion
// tool, so it is exactly what a user gets). An SQLite file given by its absolute path is named through a
// link in the deployment, relative to the working directory. Fails the test when the tool fails.
TestDeploy TestRun_Deploy(const std::string& login, const std::string& password, const std::string& service);

struct TestResult {
  int exitCode;     // -1 when the program did not exit normally
  std::string out;  // standard output and standard error, joined in the order they came
  std::string err;  // standard error alone
};

// Runs argv[0] with the arguments in dir, with the environment of the test plus env ("NAME=value").
TestResult TestRun_Exec(const std::vector<std::string>& argv, const std::string& dir,
                        const std::vector<std::string>& env = {});

// Starts argv[0] like TestRun_Exec without waiting; its output goes to /dev/null. Returns the pid.
int TestRun_Start(const std::vector<std::string>& argv, const std::string& dir,
                  const std::vector<std::string>& env = {});

// Waits for a started program; its exit code, or -1 when it did not exit normally (killed).
int TestRun_Wait(int pid);

// The records of a message log file: each record's lines without their CR LF, the 0xFE line dropped.
std::vector<std::vector<std::string>> TestRun_LogRecords(const std::string& path);

// The whole content of a file ("" when missing).
std::string TestRun_ReadFile(const std::string& path);

#endif  // QUINDREL_TESTS_SUPPORT_TESTRUN_H
