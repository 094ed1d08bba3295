#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestRun.h"

namespace main_test {

// The value of a record line "Name___: value".
std::string Field(const std::vector<std::string>& rec, const char* name) {
  for (const std::string& line : rec)
    if (line.compare(0, strlen(name), name) == 0) return line.substr(13);
  return "<missing " + std::string(name) + ">";
}

void ExpectRecord(const std::vector<std::string>& rec, const std::string& funktion, const std::string& message,
                  const std::string& code) {
  ASSERT_EQ(rec.size(), 6u);
  EXPECT_TRUE(std::regex_match(rec[0], std::regex("System-Date: [0-3][0-9]\\.[01][0-9]\\.[0-9][0-9]"))) << rec[0];
  EXPECT_TRUE(std::regex_match(rec[1], std::regex("System-Time: [0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << rec[1];
  EXPECT_EQ(rec[2], "MsgArt_____: FMSG ");
  EXPECT_EQ(Field(rec, "Message____:"), message);
  EXPECT_EQ(Field(rec, "Funktion___:"), funktion);
  EXPECT_EQ(Field(rec, "ErrorCode__:"), code);
}

class MainTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string login, service;
    if (!TestDb_ShortService(GetParam(), &login, &service)) GTEST_SKIP() << GetParam() << " is not configured";
    Db_Close();
    // An SQLite path in the configuration is relative to the batch's working directory.
    deploy_ = TestRun_Deploy(login, "secret", service);
  }
  std::string Log() const { return deploy_.workdir + "/Msg/Quindrel.Txt"; }
  TestDeploy deploy_;
};

TEST_P(MainTest, FiveArgumentsConnectLogTheStartAndExitZero) {
  TestResult r = TestRun_Exec({QUINDREL_BIN, "20040301", "20040302", "99999998", "99999999", "REC"},
                              deploy_.workdir);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  auto recs = TestRun_LogRecords(Log());  // the Msg folder did not exist: it is created
  ASSERT_GE(recs.size(), 2u);
  ExpectRecord(recs[0], "main", "P1:20040301 P2:20040302 P3:99999998 P4:99999999 P5REC", "-999");
  ExpectRecord(recs.back(), "main", "Ende Personentage:0 Schreibfehler:0", "0");
  EXPECT_EQ(r.out, "") << "standard error is no terminal, and no summary was asked for";
}

TEST_P(MainTest, AWrongArgumentCountLogsItsRecordAndTheSummaryAndComputesNothing) {
  struct Case { std::vector<std::string> args; std::string start; std::string code; };
  const Case cases[] = {
      {{"20040301", "20040302", "1", "2"}, "P1:20040301 P2:20040302 P3:1 P4:2 P5", "5"},
      {{"a", "b", "c", "d", "e", "f"}, "P1:a P2:b P3:c P4:d P5e", "7"},
      {{}, "P1: P2: P3: P4: P5", "1"},
  };
  for (const Case& c : cases) {
    remove(Log().c_str());
    std::vector<std::string> argv = {QUINDREL_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TestResult r = TestRun_Exec(argv, deploy_.workdir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    auto recs = TestRun_LogRecords(Log());
    ASSERT_EQ(recs.size(), 3u) << c.code;
    ExpectRecord(recs[0], "main", c.start, "-999");
    ExpectRecord(recs[1], "NZM_Ermitteln", "Anzahl Parameter <> 6", c.code);
    ExpectRecord(recs[2], "main", "Ende Personentage:0 Schreibfehler:0", "0");
  }
}

TEST_P(MainTest, ArgumentsOfAnyLengthKeepTheStartTextBounded) {
  std::string huge(100000, 'x');
  TestResult r = TestRun_Exec({QUINDREL_BIN, huge, huge, huge, huge, huge}, deploy_.workdir);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  auto recs = TestRun_LogRecords(Log());
  ASSERT_GE(recs.size(), 1u);
  std::string msg = Field(recs[0], "Message____:");
  EXPECT_EQ(msg.compare(0, 4, "P1:x"), 0);
  EXPECT_LT(msg.size(), 250u);
}

INSTANTIATE_TEST_SUITE_P(Backends, MainTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

TEST(MainConnectTest, AFailedConnectLogsOneRecordAndEndsTheRun) {
  struct Case { const char* name; std::string service; bool writeIni; std::string code; };
  std::string dir = TestDb_TempDir();
  const Case cases[] = {
      {"missing database file", "../../../../nothing.db", true, "-12154"},
      {"server refuses", "postgresql://127.0.0.1:1/x", true, "-12154"},
      {"no configuration file", "", false, "-12154"},
  };
  for (const Case& c : cases) {
    TestDeploy d = TestRun_Deploy("u", "p", c.writeIni ? c.service : "x");
    if (!c.writeIni) remove((d.root + "/files/korvane.ini").c_str());
    TestResult r = TestRun_Exec({QUINDREL_BIN, "20040301", "20040301", "1", "2", "R"}, d.workdir);
    EXPECT_NE(r.exitCode, 0) << c.name;
    auto recs = TestRun_LogRecords(d.workdir + "/Msg/Quindrel.Txt");
    ASSERT_EQ(recs.size(), 1u) << c.name;
    ExpectRecord(recs[0], "dbConnect", "Fehlethafte Connect mit der DB ", c.code);
  }
}

TEST(MainConnectTest, QuindrelIniNamesAnotherConfigurationFile) {
  std::string service = TestDb_Fresh("sqlite");
  ASSERT_FALSE(service.empty());
  TestDeploy d = TestRun_Deploy("u", "p", service);
  std::string moved = d.root + "/elsewhere.ini";
  ASSERT_EQ(rename((d.root + "/files/korvane.ini").c_str(), moved.c_str()), 0);
  TestResult r = TestRun_Exec({QUINDREL_BIN, "20040301", "20040301", "1", "2", "R"}, d.workdir,
                              {"QUINDREL_INI=" + moved});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  auto recs = TestRun_LogRecords(d.workdir + "/Msg/Quindrel.Txt");
  ASSERT_GE(recs.size(), 1u);
  EXPECT_EQ(Field(recs[0], "Funktion___:"), "main");
}

}  // namespace main_test
