// Test support for runs of the real batch over a whole plant: a demo plant in a fresh database with a
// deployment that names it, the planner's statistics present or absent, and the result tables read
// back for comparison.
#ifndef QUINDREL_TESTS_SUPPORT_TESTPLANT_H
#define QUINDREL_TESTS_SUPPORT_TESTPLANT_H

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TestRun.h"

struct TestPlant {
  std::string kind;     // "sqlite" or "postgresql"
  std::string login;    // the configuration's LOGIN
  std::string service;  // the configuration's NET8: a path relative to deploy.workdir, or a URI
  TestDeploy deploy;
};

// A fresh database of the kind filled by `quindrel-admin demo` with persons x days from day `from`,
// and a deployment whose configuration names it. False when the kind is not configured; fails the test
// when the demo fails.
bool TestPlant_Demo(const std::string& kind, int persons, int days, const char* from, int seed, TestPlant* p);

// Opens the test process's session on the plant's database; fails the test when it cannot.
void TestPlant_Open(const TestPlant& p);

// Writes the planner's statistics of every table (ANALYZE), or removes them all, as if the tables had
// never been analysed. On PostgreSQL the removal needs a superuser; false when it was refused.
bool TestPlant_Statistics(const TestPlant& p, bool present);

// Runs fn while another connection runs ANALYZE over the plant's database again and again, as an
// administrator may at any time.
void TestPlant_AnalyzeWhile(const TestPlant& p, const std::function<void()>& fn);

// The batch's argument vector over the plant.
std::vector<std::string> TestPlant_Args(const char* firstDay, const char* lastDay, const char* firstPerson,
                                        const char* lastPerson, const char* recorder);

// The result tables without their clock columns, as a set of rows: step and day rows, protocol rows,
// markers and the run-control row. A protocol row that two runs both wrote counts once.
std::set<std::string> TestPlant_Results(const TestPlant& p);

// The same rows, each as often as the tables hold it: a row written twice shows twice.
std::multiset<std::string> TestPlant_ResultRows(const TestPlant& p);

// The rows only one side has (or has more often), a few of each, for a readable failure; empty when the
// two are equal.
std::string TestPlant_Difference(const std::set<std::string>& want, const std::set<std::string>& got);
std::string TestPlant_Difference(const std::multiset<std::string>& want, const std::multiset<std::string>& got);

#endif  // QUINDREL_TESTS_SUPPORT_TESTPLANT_H
