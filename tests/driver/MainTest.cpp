#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "db/DbDb.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/PgScratch.h"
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

// A record of the message log: Funktion, Message, ErrorCode.
struct Rec {
  std::string funktion, message, code;
};

// The log holds exactly these records, in this order.
void ExpectLog(const std::string& path, const std::vector<Rec>& want) {
  auto recs = TestRun_LogRecords(path);
  ASSERT_EQ(recs.size(), want.size()) << TestRun_ReadFile(path);
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE("record " + std::to_string(i));
    ExpectRecord(recs[i], want[i].funktion, want[i].message, want[i].code);
  }
}

// The start record of a run with these arguments.
Rec Start(const std::vector<std::string>& args) {
  std::string text = "P1:";
  const char* sep[5] = {" P2:", " P3:", " P4:", " P5", ""};
  for (int i = 0; i < 5; i++) text += (i < (int)args.size() ? args[i] : "") + sep[i];
  return {"main", text, "-999"};
}

Rec Summary(int personDays, int writesFailed) {
  return {"main", "Ende Personentage:" + std::to_string(personDays) + " Schreibfehler:" + std::to_string(writesFailed),
          std::to_string(writesFailed)};
}

// The canonical path of a folder that exists: what the batch, which reads its working directory, shows.
std::string Real(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? buf : path;
}

// A plant of two persons, one not taking part, over a week of calendar, computation switched on.
class BadInputTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!TestDb_ShortService(GetParam(), &login_, &service_)) GTEST_SKIP() << GetParam() << " is not configured";
    ASSERT_EQ(Db_Open((login_ + "/@" + service_).c_str()), kDbOk) << Db_LastOpenError();
    Fx_Kalender("20040228", "20040305");
    Fx_Nzp(1);
    Fx_Person("00001000", 0);  // a protocol row 7005, dated on the first day, in every run over it
    Fx_Person("00001001", 1);
    Db_Close();
    deploy_ = TestRun_Deploy(login_, "secret", service_);
  }
  void TearDown() override { Db_Close(); }
  TestResult Run(const std::vector<std::string>& args, bool strict) {
    remove(Log().c_str());
    std::vector<std::string> argv = {QUINDREL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return TestRun_Exec(argv, deploy_.workdir, strict ? std::vector<std::string>{"QUINDREL_STRICT_EXIT=1"}
                                                      : std::vector<std::string>{});
  }
  std::string Log() const { return deploy_.workdir + "/Msg/Quindrel.Txt"; }
  std::string login_, service_;
  TestDeploy deploy_;
};

// Arguments that compute nothing, or not what was meant: the log holds what it always held (the start,
// the records of the run, the summary), standard error names the argument, and the strict exit code is 2.
TEST_P(BadInputTest, WrongArgumentsAreSaidOnStandardErrorBesideTheUnchangedLog) {
  const std::string usage =
      "usage: quindrel FIRST_DAY LAST_DAY FIRST_PERSON LAST_PERSON RECORDER (quindrel --help)\n";
  const std::string notADay = "\" is not a day: write a real date as yyyymmdd, such as 20260301\n";
  const Rec refused = {"Write_Protokoll", "Err_PKeyIns", "-1861"};  // row 7005 dated on a day that is none
  // A failed write is said on standard error too, whatever the exit codes.
  const std::string failed = "quindrel: 1 write failed, the first (a value refused before its statement ran) with "
                             "status -1861; the message log Msg/Quindrel.Txt (" + Log() + ") says which\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool strict;
    int code;
    std::string err;
    std::vector<Rec> records;  // between the start and the summary
    int writesFailed;
  };
  const Case cases[] = {
      {"a good run", {"20040301", "20040302", "00001000", "00001999", "R"}, true, 0, "", {}, 0},
      {"month 13",
       {"20041301", "20041302", "00001000", "00001999", "R"},
       true,
       2,
       "quindrel: FIRST_DAY \"20041301" + notADay + "quindrel: LAST_DAY \"20041302" + notADay + failed,
       {refused},
       1},
      {"month 13, no strict exit code",
       {"20041301", "20041302", "00001000", "00001999", "R"},
       false,
       0,
       "quindrel: FIRST_DAY \"20041301" + notADay + "quindrel: LAST_DAY \"20041302" + notADay + failed,
       {refused},
       1},
      {"a day of seven digits",
       {"2004030", "20040302", "00001000", "00001999", "R"},
       true,
       2,
       "quindrel: FIRST_DAY \"2004030" + notADay + failed,
       {refused},
       1},
      {"the days reversed",
       {"20040302", "20040301", "00001000", "00001999", "R"},
       true,
       2,
       "quindrel: FIRST_DAY 20040302 is after LAST_DAY 20040301: no day lies between them\n",
       {},
       0},
      {"the persons reversed",
       {"20040301", "20040302", "00001999", "00001000", "R"},
       true,
       2,
       "quindrel: FIRST_PERSON \"00001999\" is above LAST_PERSON \"00001000\": no person lies between them\n",
       {},
       0},
      {"person numbers written short",
       {"20040301", "20040302", "1000", "1999", "R"},
       true,
       2,
       "quindrel: no person has a number from FIRST_PERSON \"1000\" to LAST_PERSON \"1999\" (person numbers are "
       "compared as text: write all eight characters, 00000001 rather than 1)\n",
       {},
       0},
      {"a range that holds nobody",
       {"20040301", "20040302", "00002000", "00002999", "R"},
       true,
       2,
       "quindrel: no person has a number from FIRST_PERSON \"00002000\" to LAST_PERSON \"00002999\"\n",
       {},
       0},
      {"four arguments",
       {"20040301", "20040302", "1", "2"},
       true,
       2,
       "quindrel: 4 arguments given, 5 expected; nothing is computed\n" + usage,
       {{"NZM_Ermitteln", "Anzahl Parameter <> 6", "5"}},
       0},
      {"one unknown argument, no strict exit code",
       {"foo"},
       false,
       0,
       "quindrel: 1 argument given, 5 expected; nothing is computed\n" + usage,
       {{"NZM_Ermitteln", "Anzahl Parameter <> 6", "2"}},
       0},
      {"the marker run, whose days are not used", {"x", "y", "00000000", "00000000", "R"}, true, 0, "", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestResult r = Run(c.args, c.strict);
    EXPECT_EQ(r.exitCode, c.code) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, r.err) << "nothing on standard output";
    std::vector<Rec> want = {Start(c.args)};
    want.insert(want.end(), c.records.begin(), c.records.end());
    want.push_back(Summary(0, c.writesFailed));
    ExpectLog(Log(), want);
  }
}

// A write refused before its statement (a marker names a day that does not exist, so the protocol row
// 7005 dated on it cannot be stored) counts as a failed write, and reaches the strict exit code 3.
TEST_P(BadInputTest, ARefusedWriteCountsAmongTheFailedWrites) {
  ASSERT_EQ(Db_Open((login_ + "/@" + service_).c_str()), kDbOk) << Db_LastOpenError();
  Fx_Mrk("NZM", "20041301", "00001000", "X");
  Db_Close();
  const std::vector<std::string> args = {"20040301", "20040301", "00000000", "00000000", "R"};
  TestResult r = Run(args, true);
  EXPECT_EQ(r.exitCode, 3) << r.out;
  EXPECT_EQ(r.out, "quindrel: 1 write failed, the first (a value refused before its statement ran) with status "
                   "-1861; the message log Msg/Quindrel.Txt (" + Log() + ") says which\n");
  ExpectLog(Log(), {Start(args), {"Write_Protokoll", "Err_PKeyIns", "-1861"}, Summary(0, 1)});
}

// The configuration's three values are handed on as they are: a login with "/" and a password with "@"
// connect (joined into login/password@service and split again, they named another database).
TEST_P(BadInputTest, ALoginWithASlashAndAPasswordWithAnAtConnect) {
  std::string login = "plant/batch";
  PGconn* admin = nullptr;
  std::string error;
  if (GetParam() == "postgresql") {
    // A role of that name, as the server's own login; the server of the tests trusts every login.
    login = "q/" + std::to_string(getpid());
    admin = PgScratch_Connect(getenv("QUINDREL_TEST_PG"), &error);
    ASSERT_NE(admin, nullptr) << error;
    PgScratch_Exec(admin, "drop role if exists \"" + login + "\"", &error);
    ASSERT_TRUE(PgScratch_Exec(admin, "create role \"" + login + "\" login superuser", &error)) << error;
  }
  deploy_ = TestRun_Deploy(login, "p@ss/w@rd", service_);
  const std::vector<std::string> args = {"20040301", "20040301", "00001001", "00001001", "R"};
  TestResult r = Run(args, true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "");
  ExpectLog(Log(), {Start(args), Summary(0, 0)});
  if (admin) {
    EXPECT_TRUE(PgScratch_Exec(admin, "drop role \"" + login + "\"", &error)) << error;
    PQfinish(admin);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, BadInputTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

TEST(MainConnectTest, HelpAndVersionAnswerWithoutConnecting) {
  TestDeploy d = TestRun_Deploy("u", "p", "x");
  remove((d.root + "/files/korvane.ini").c_str());  // a connect would fail
  TestResult help = TestRun_Exec({QUINDREL_BIN, "--help"}, d.workdir, {"QUINDREL_STRICT_EXIT=1"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  const std::string usage = "usage: quindrel FIRST_DAY LAST_DAY FIRST_PERSON LAST_PERSON RECORDER\n\n";
  EXPECT_EQ(help.out.substr(0, usage.size()), usage);
  EXPECT_NE(help.out.find("3 writes failed"), std::string::npos) << help.out;
  TestResult version = TestRun_Exec({QUINDREL_BIN, "--version"}, d.workdir);
  EXPECT_EQ(version.exitCode, 0);
  // The first line starts as it always did; then the commit and the database libraries.
  EXPECT_EQ(version.out.substr(0, 20), "quindrel 1.0 (commit") << version.out;
  EXPECT_NE(version.out.find("\nSQLite 3."), std::string::npos) << version.out;
  EXPECT_NE(version.out.find(", libpq "), std::string::npos) << version.out;
  EXPECT_NE(access((d.workdir + "/Msg").c_str(), F_OK), 0) << "no log was started";
}

// A failed connect: one record in the log, as ever, and on standard error what failed, the configuration
// file and the database tried, with no password anywhere.
TEST(MainConnectTest, AFailedConnectLogsOneRecordAndSaysWhatFailed) {
  struct Case {
    const char* name;
    std::string login, password, service;
    bool writeIni;
    std::vector<std::string> env;  // "{root}" stands for the deployment's folder
    std::string code;
    std::string err;  // "{root}" as above
    bool whole;       // err is all of standard error, not only its beginning
  };
  const std::string ini = "quindrel: configuration file ../../../../files/korvane.ini ({root}/files/korvane.ini); ";
  std::vector<Case> cases = {
      {"missing database file", "u", "p", "../../../../nothing.db", true, {}, "-12154",
       "quindrel: cannot connect: no database file ../../../../nothing.db ({root}/nothing.db) (status -12154)\n" + ini +
           "database SQLite file ../../../../nothing.db ({root}/nothing.db): cannot open SQLite database "
           "../../../../nothing.db: unable to open database file\n",
       true},
      {"not a database", "u", "p", "../../../../text.db", true, {}, "-12154",
       "quindrel: cannot connect: the file ../../../../text.db ({root}/text.db) is not an SQLite database (status "
       "-12154)\n" + ini + "database SQLite file ../../../../text.db ({root}/text.db): cannot set up SQLite database "
       "../../../../text.db: file is not a database\n",
       true},
      {"no tables", "u", "p", "../../../../empty.db", true, {}, "-942",
       "quindrel: cannot connect: the database lacks the table Kvs510Prv; quindrel-admin init adds what is missing "
       "(status -942)\n" + ini + "database SQLite file ../../../../empty.db ({root}/empty.db)\n",
       true},
      {"server refuses", "u", "p", "postgresql://127.0.0.1:1/x", true, {}, "-12154",
       "quindrel: cannot connect: no database server answers (status -12154)\n" + ini +
           "database PostgreSQL postgresql://127.0.0.1:1/x, user \"u\": connection to server at \"127.0.0.1\", port 1 "
           "failed: ",
       false},
      {"passwords in the service and the configuration", "", "hushhush1", "postgresql://u:topsecret@127.0.0.1:1/x",
       true, {}, "-12154",
       "quindrel: cannot connect: no database server answers (status -12154)\n" + ini +
           "database PostgreSQL postgresql://u:***@127.0.0.1:1/x: connection to server at",
       false},
      {"no configuration file", "", "", "", false, {}, "-12154",
       "quindrel: cannot connect: no configuration file ../../../../files/korvane.ini ({root}/files/korvane.ini)\n"
       "quindrel: the batch reads ../../../../files/korvane.ini below its working directory, or the file "
       "QUINDREL_INI names (quindrel-admin ini writes it)\n",
       true},
      {"QUINDREL_INI names no file", "", "", "", false, {"QUINDREL_INI={root}/nothing.ini"}, "-12154",
       "quindrel: cannot connect: no configuration file {root}/nothing.ini, named by QUINDREL_INI\n", true},
      {"no NET8", "u", "p", "", true, {}, "-12154",
       "quindrel: cannot connect: the configuration file ../../../../files/korvane.ini ({root}/files/korvane.ini) "
       "names no database (NET8 is missing or empty)\n",
       true},
  };
  PGconn* admin = nullptr;
  std::string error, role = "qnologin" + std::to_string(getpid());
  std::string login, service;
  if (TestDb_ShortService("postgresql", &login, &service)) {
    admin = PgScratch_Connect(getenv("QUINDREL_TEST_PG"), &error);
    ASSERT_NE(admin, nullptr) << error;
    PgScratch_Exec(admin, "drop role if exists " + role, &error);
    ASSERT_TRUE(PgScratch_Exec(admin, "create role " + role + " nologin", &error)) << error;
    std::string elsewhere = service.substr(0, service.rfind('/') + 1) + "qnosuchdb";
    cases.push_back({"login refused", role, "p", service, true, {}, "-12154",
                     "quindrel: cannot connect: the server refused the login of user \"" + role +
                         "\" (status -12154)\n" + ini + "database PostgreSQL " + service + ", user \"" + role +
                         "\": connection to server at",
                     false});
    cases.push_back({"no such database", login, "p", elsewhere, true, {}, "-12154",
                     "quindrel: cannot connect: the server has no such database (status -12154)\n", false});
  }
  auto fill = [](std::string s, const std::string& root) {
    for (size_t p; (p = s.find("{root}")) != std::string::npos;) s.replace(p, 6, root);
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDeploy d = TestRun_Deploy(c.login, c.password, c.writeIni ? c.service : "x");
    if (!c.writeIni) remove((d.root + "/files/korvane.ini").c_str());
    std::ofstream(d.root + "/text.db") << "not a database, just some text that fills more than a header\n";
    {
      DbStatus st;
      std::string err;
      ASSERT_TRUE(Db_OpenSqlite((d.root + "/empty.db").c_str(), true, &st, &err)) << err;
    }
    std::vector<std::string> env;
    for (const std::string& e : c.env) env.push_back(fill(e, d.root));
    TestResult r = TestRun_Exec({QUINDREL_BIN, "20040301", "20040301", "1", "2", "R"}, d.workdir, env);
    EXPECT_EQ(r.exitCode, 1);
    std::string want = fill(c.err, c.env.empty() ? Real(d.root) : d.root);
    if (c.whole) EXPECT_EQ(r.err, want);
    else EXPECT_EQ(r.err.substr(0, want.size()), want) << r.err;
    EXPECT_EQ(r.out, r.err) << "nothing on standard output";
    std::string log = d.workdir + "/Msg/Quindrel.Txt";
    ExpectLog(log, {{"dbConnect", "Fehlethafte Connect mit der DB ", c.code}});
    for (const char* secret : {"hushhush1", "topsecret"}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
      EXPECT_EQ(TestRun_ReadFile(log).find(secret), std::string::npos);
    }
  }
  if (admin) {
    EXPECT_TRUE(PgScratch_Exec(admin, "drop role " + role, &error)) << error;
    PQfinish(admin);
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
