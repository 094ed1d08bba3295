// The progress line: on a terminal while the batch runs, and nothing at all when standard error is a
// pipe or a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <string>

#include "db/DbDb.h"
#include "driver/Progress.h"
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
  // Every calendar day of the range for every person: the person-days of the run, at most.
  EXPECT_NE(asked.out.find(" of at most 18, "), std::string::npos) << asked.out;

  // script(1) gives the batch a terminal and copies what it shows.
  TestResult tty = TestRun_Exec({"/usr/bin/script", "-qec", cmd, "/dev/null"}, d.workdir);
  EXPECT_EQ(tty.exitCode, 0) << tty.out;
  EXPECT_NE(tty.out.find("persons 6 of"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("person-days/s"), std::string::npos) << tty.out;
}

// The line's clock, moved on by the test.
ProgressClock::time_point g_now;
ProgressClock::time_point Now() { return g_now; }

// The time left: what is still ahead of the person-days looked at, each taking what those before took.
// The line is shown at most every 200 ms.
TEST(ProgressTest, TheTimeLeftGoesByTheDaysLookedAt) {
  setenv("QUINDREL_PROGRESS", "1", 1);
  Progress_SetClock(Now);
  testing::internal::CaptureStderr();
  Progress_Start("persons", 4);
  g_now += std::chrono::milliseconds(150);
  Progress_UnitDays(5);  // 20 person-days in all; too soon for a line
  g_now += std::chrono::milliseconds(9850);
  Progress_Unit();  // a person who takes no part: all 5 days looked at, none computed
  g_now += std::chrono::seconds(10);
  Progress_Day();
  Progress_PersonDay();
  Progress_End();
  const std::string out = testing::internal::GetCapturedStderr();
  Progress_SetClock(nullptr);
  unsetenv("QUINDREL_PROGRESS");
  EXPECT_NE(out.find("\rpersons 0 of 4, person-days 0, 0.0 person-days/s   "), std::string::npos) << out;
  EXPECT_EQ(out.find("persons 0 of 4, person-days 0 of at most 20"), std::string::npos) << out;
  // 5 of 20 looked at after 10 s: three times as long again.
  EXPECT_NE(out.find("\rpersons 1 of 4, person-days 0 of at most 20, 0.0 person-days/s, about 30 s left   "),
            std::string::npos)
      << out;
  // The last line has no time left; 1 person-day in 20 s.
  std::string last = out.substr(out.rfind('\r'));
  EXPECT_EQ(last, "\rpersons 1 of 4, person-days 1 of at most 20, 0.1 person-days/s   \n") << last;
}

TEST(ProgressTest, TheTimeLeftInSecondsMinutesAndHours) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {-3, "0 s"},      {0, "0 s"},        {0.2, "1 s"},          {119, "119 s"},          {119.5, "2 min"},
      {120, "2 min"},   {121, "3 min"},    {7199, "120 min"},     {7200, "2 h 0 min"},     {7201, "2 h 1 min"},
      {10799, "3 h 0 min"}, {90061, "25 h 2 min"},
  };
  for (const auto& c : cases) {
    char text[32];
    Progress_FormatLeft(c.seconds, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.seconds;
  }
}

}  // namespace progress_test
