// The progress line: on a terminal while the batch runs, and nothing at all when standard error is a
// pipe or a file.
#include <gtest/gtest.h>

#include <string>

#include "db/DbDb.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestRun.h"

namespace progress_test {

TEST(ProgressTest, ShownOnATerminalOnly) {
  std::string login, service;
  ASSERT_TRUE(TestDb_ShortService("sqlite", &login, &service));
  Db_Close();
  TestResult demo = TestRun_Exec({QUINDREL_ADMIN, "demo", service, "--persons", "6", "--days", "3", "--from",
                                  "20261102"},
                                 "/");
  ASSERT_EQ(demo.exitCode, 0) << demo.out;
  TestDeploy d = TestRun_Deploy(login, "", service);
  const std::string cmd = std::string(QUINDREL_BIN) + " 20261102 20261104 00000001 99999999 TTY";

  TestResult piped = TestRun_Exec({"/bin/sh", "-c", cmd}, d.workdir);
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.out, "");
  // The companion tool asks for the line on a pipe, to show its workers' lines as one.
  TestResult asked = TestRun_Exec({"/bin/sh", "-c", cmd}, d.workdir, {"QUINDREL_PROGRESS=1"});
  EXPECT_EQ(asked.exitCode, 0);
  EXPECT_NE(asked.out.find("\rpersons 6 of 6, person-days "), std::string::npos) << asked.out;

  // script(1) gives the batch a terminal and copies what it shows.
  TestResult tty = TestRun_Exec({"/usr/bin/script", "-qec", cmd, "/dev/null"}, d.workdir);
  EXPECT_EQ(tty.exitCode, 0) << tty.out;
  EXPECT_NE(tty.out.find("persons 6 of"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("person-days/s"), std::string::npos) << tty.out;
}

}  // namespace progress_test
