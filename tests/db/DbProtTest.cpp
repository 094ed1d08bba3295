// Protocol writer, on a fixture database of each configured backend.
#include "db/DbDb.h"
#include "db/DbErr.h"
#include "db/DbProt.h"
#include "runtime/Msg.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestFault.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>


namespace dbprot_test {

// Reads a file's whole content as raw bytes. A file that was never created comes back as an empty
// string, which the tests take to mean that nothing was logged.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// std::getline yields no field after a trailing '|', so one empty field is added back. For
// example, "a||" gives "a" and "" from getline, then a third "" here. This keeps every row of
// kSelect at twelve fields even when its last column is empty.
std::vector<std::string> Split(const std::string& row) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(row);
  while (std::getline(in, field, '|')) out.push_back(field);
  if (!row.empty() && row.back() == '|') out.push_back("");
  return out;
}

// An empty text may come back as NULL.
std::string Text(const std::string& field) { return field == "<NULL>" ? "" : field; }

ErrRec Row7004() {
  ErrRec rec;
  memset(&rec, 0, sizeof rec);
  snprintf(rec.ErrEdt, sizeof rec.ErrEdt, "%8s%6s", "20040301", "000001");
  snprintf(rec.ErrPnr, sizeof rec.ErrPnr, "%s", "00004711");
  rec.ErrFnr = 7004;
  return rec;
}

// The column order fixes the field indices the tests read: 0 is ErrErf, 1 ErrEdt, 7 ErrFnr, 11
// ErrObj. Sorting by ErrFnr puts the 5005 row before the 7004 row.
const char kSelect[] =
    "SELECT ErrErf, ErrEdt, ErrBer, ErrPnr, ErrApl, ErrApk, ErrApp, ErrFnr, ErrBnr, ErrPgm, ErrFun, ErrObj "
    "FROM Kvs554Err ORDER BY ErrFnr";

// Each test gets its own temporary log at level 7. Prot_SetErf("") clears the global recorder text
// that an earlier test may have set. TearDown removes the directory with the error_code overload,
// so a failed removal does not throw.
class ProtTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    dir_ = TestDb_TempDir();
    ASSERT_FALSE(dir_.empty());
    log_ = dir_ + "/Msg/Quindrel.Txt";
    Msg_Init(7, log_.c_str());
    Prot_SetErf("");
  }
  void TearDown() override {
    Db_Close();
    Msg_Init(0, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_, log_;
};

TEST_P(ProtTest, WritesTheRowWithItsFixedFields) {
  TESTDB_OPEN_OR_SKIP(GetParam());
  ErrRec rec = Row7004();
  snprintf(rec.ErrPgm, sizeof rec.ErrPgm, "%s", "caller");  // overwritten, whatever the caller put there
  snprintf(rec.ErrBer, sizeof rec.ErrBer, "%s", "XYZ");
  Write_Protokoll(&rec);
  EXPECT_STREQ(rec.ErrPgm, "Nza_MPA");
  EXPECT_STREQ(rec.ErrErf, "");  // no pass has set the recorder text yet
  EXPECT_STREQ(rec.ErrBer, "BDE");
  EXPECT_STREQ(rec.ErrFun, "NZM");

  // The recorder text is set between the two writes, so only the second row carries "LAUF1" and
  // the first keeps an empty ErrErf.
  Prot_SetErf("LAUF1");
  ErrRec step = Row7004();
  step.ErrFnr = 5005;
  snprintf(step.ErrApl, sizeof step.ErrApl, "%s", "APL01");
  snprintf(step.ErrApk, sizeof step.ErrApk, "%s", "AUFTRAG-1");
  snprintf(step.ErrApp, sizeof step.ErrApp, "%s", "0010");
  Write_Protokoll(&step);

  std::vector<std::string> rows = TestDb_Rows(kSelect);
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> a = Split(rows[0]), b = Split(rows[1]);  // 5005, then 7004
  ASSERT_EQ(a.size(), 12u) << rows[0];
  ASSERT_EQ(b.size(), 12u) << rows[1];
  char stamp[15];
  // The stored time comes back as backend text. Db_IsoToStamp turns it into the 14-character stamp
  // that Row7004 wrote.
  Db_IsoToStamp(b[1].c_str(), stamp);
  EXPECT_EQ(Text(b[0]), "");
  EXPECT_STREQ(stamp, "20040301000001");
  EXPECT_EQ(b[2], "BDE");
  EXPECT_EQ(b[3], "00004711");
  EXPECT_EQ(Text(b[4]), "");
  EXPECT_EQ(Text(b[5]), "");
  EXPECT_EQ(Text(b[6]), "");
  EXPECT_EQ(b[7], "7004");
  EXPECT_EQ(b[8], "0");
  EXPECT_EQ(b[9], "Nza_MPA");
  EXPECT_EQ(b[10], "NZM");
  EXPECT_EQ(Text(b[11]), "");

  EXPECT_EQ(a[0], "LAUF1");
  EXPECT_EQ(a[2], "BDE");
  EXPECT_EQ(a[3], "00004711");
  EXPECT_EQ(a[4], "APL01");
  EXPECT_EQ(a[5], "AUFTRAG-1");
  EXPECT_EQ(a[6], "0010");
  EXPECT_EQ(a[7], "5005");
  EXPECT_EQ(a[9], "Nza_MPA");
  EXPECT_EQ(a[10], "NZM");
  EXPECT_EQ(ReadFile(log_), "");  // no failure, no message
}

TEST_P(ProtTest, NineCharacterRecorderTextKeepsEight) {
  TESTDB_OPEN_OR_SKIP(GetParam());
  Prot_SetErf("ABCDEFGHIJK");
  EXPECT_STREQ(ProtErf, "ABCDEFGHI");  // P5 holds at most 9
  ErrRec rec = Row7004();
  Write_Protokoll(&rec);
  EXPECT_STREQ(rec.ErrErf, "ABCDEFGH");
  std::vector<std::string> rows = TestDb_Rows("SELECT ErrErf FROM Kvs554Err");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "ABCDEFGH");
}

TEST_P(ProtTest, FailedInsertIsLogged) {
  TESTDB_OPEN_OR_SKIP(GetParam());
  // TestFault_Install makes the protocol insert fail with kDbNoTable. TestFault_Hits equal to 1
  // shows the fault was hit once.
  TestFault_Install({{"Err_", kDbNoTable}});  // as if the protocol table were missing
  ErrRec rec = Row7004();
  Write_Protokoll(&rec);  // the row is lost, the caller is not told
  EXPECT_EQ(TestFault_Hits(), 1);
  std::string text = ReadFile(log_);
  EXPECT_NE(text.find("MsgArt_____: FMSG \r\nMessage____: Err_PKeyIns\r\nFunktion___: Write_Protokoll\r\n"
                      "ErrorCode__: " + std::to_string(kDbNoTable) + "\r\n"),
            std::string::npos)
      << text;
  // The search starts at position 1, so a '\xFE' at the very start is allowed; any later one fails
  // the check.
  EXPECT_EQ(text.find('\xFE', 1), std::string::npos) << "exactly one record";
}

INSTANTIATE_TEST_SUITE_P(Backends, ProtTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

// The setter needs no session and no log: it cuts at nine characters, and nullptr leaves an empty
// text.
TEST(ProtErfTest, SetterCutsToNine) {
  Prot_SetErf("123456789");
  EXPECT_STREQ(ProtErf, "123456789");
  Prot_SetErf("1234567890");
  EXPECT_STREQ(ProtErf, "123456789");
  Prot_SetErf(nullptr);
  EXPECT_STREQ(ProtErf, "");
}

// This test has no fixture, so it sets up and removes its own log. Db_Close makes sure no session
// is open. The expected log text ends at "ErrorCode__: -", so it checks only that the code is
// negative.
TEST(ProtErfTest, NoSessionIsLogged) {
  std::string dir = TestDb_TempDir();
  ASSERT_FALSE(dir.empty());
  std::string log = dir + "/Msg/Quindrel.Txt";
  Msg_Init(7, log.c_str());
  Db_Close();
  ErrRec rec = Row7004();
  Write_Protokoll(&rec);
  std::string text = ReadFile(log);
  EXPECT_NE(text.find("Message____: Err_PKeyIns\r\nFunktion___: Write_Protokoll\r\nErrorCode__: -"),
            std::string::npos)
      << text;
  Msg_Init(0, nullptr);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace dbprot_test
