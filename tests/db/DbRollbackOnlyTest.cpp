// The rollback-only session: a computation's writes are seen by its own reads, and nothing of them
// stays: the SQLite file is the same byte for byte, the PostgreSQL tables row for row.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "tests/support/TestDb.h"

namespace db_rollback_only_test {

DbStmt kIns = DB_STMT("Test_RoIns", "insert into Kvs591Nzp (NzpAkz, NzpGvn, NzpGbi, NzpAus, NzpAdt) "
                                    "values ($1, '2004-01-01 00:00:00', '2030-12-31 00:00:00', $2, {sysdate})");
DbStmt kUpd = DB_STMT("Test_RoUpd", "update Kvs591Nzp set NzpAus=$1 where NzpAkz=$2");
DbStmt kDel = DB_STMT("Test_RoDel", "delete from Kvs591Nzp where NzpAkz=$1");
DbStmt kSel = DB_STMT("Test_RoSel", "select NzpAkz, NzpAus from Kvs591Nzp order by NzpAkz");
DbStmt kBadRead = DB_STMT("Test_RoBad", "select NzpAkz from Test_NoSuchTable where NzpAkz=$1");

DbStatus Insert(int akz, const char* aus) {
  DbArg a[] = {DbArgInt(akz), DbArgText(aus)};
  return Db_Write(kIns, a, 2);
}

std::string Rows() {
  std::unique_ptr<DbRows> r;
  if (Db_Query(kSel, nullptr, 0, &r) != kDbOk) return "<failed>";
  std::string out;
  while (r->Next()) out += std::to_string(r->Int(0)) + "=" + r->Text(1) + " ";
  return out;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every row of the table the test writes, clock column included, as the database holds it.
std::vector<std::string> AllRows() {
  return TestDb_Rows("select NzpAkz, NzpGvn, NzpGbi, NzpAus, NzpAdt from Kvs591Nzp order by NzpAkz");
}

class DbRollbackOnlyTest : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { Db_Close(); }
};

TEST_P(DbRollbackOnlyTest, WritesAreSeenInsideAndNothingStays) {
  std::string service = TestDb_Fresh(GetParam());
  if (service.empty()) GTEST_SKIP() << GetParam() << " is not configured";
  ASSERT_EQ(Db_Open(("/@" + service).c_str()), kDbOk);
  TestDb_Exec("CREATE UNIQUE INDEX IF NOT EXISTS test_ro_akz ON Kvs591Nzp (NzpAkz)");
  ASSERT_EQ(Insert(1, "A"), kDbOk);
  ASSERT_EQ(Insert(2, "B"), kDbOk);
  Db_Close();
  const bool sqlite = GetParam() == "sqlite";
  const std::string bytes = sqlite ? FileBytes(service) : "";
  ASSERT_EQ(Db_Open(("/@" + service).c_str()), kDbOk);
  const std::vector<std::string> before = AllRows();

  ASSERT_EQ(Db_RollbackOnlyBegin(), kDbOk);
  EXPECT_EQ(Db_RollbackOnlyBegin(), kDbOther);  // once at a time
  EXPECT_EQ(Insert(3, "C"), kDbOk);
  EXPECT_EQ(Insert(3, "D"), kDbDuplicate);  // rolled back to its savepoint; the transaction goes on
  DbArg u[] = {DbArgText("X"), DbArgInt(1)};
  EXPECT_EQ(Db_Write(kUpd, u, 2), kDbOk);
  DbArg none[] = {DbArgText("X"), DbArgInt(99)};
  EXPECT_EQ(Db_Write(kUpd, none, 2), kDbNoData);
  DbArg d[] = {DbArgInt(2)};
  EXPECT_EQ(Db_Write(kDel, d, 1), kDbOk);
  // A read the database refuses leaves the transaction usable (PostgreSQL would abort it otherwise).
  std::unique_ptr<DbRows> r;
  DbArg bad[] = {DbArgInt(1)};
  EXPECT_LT(Db_Query(kBadRead, bad, 1, &r), 0);
  dbCommit();  // commits nothing while the mode is on
  Db_Tidy("Kvs591Nzp");
  EXPECT_EQ(Rows(), "1=X 3=C ");

  Db_RollbackOnlyEnd();
  EXPECT_EQ(Rows(), "1=A 2=B ");
  EXPECT_EQ(AllRows(), before);
  // The mode again on the same session.
  ASSERT_EQ(Db_RollbackOnlyBegin(), kDbOk);
  EXPECT_EQ(Insert(4, "E"), kDbOk);
  EXPECT_EQ(Rows(), "1=A 2=B 4=E ");
  Db_RollbackOnlyEnd();
  EXPECT_EQ(AllRows(), before);
  Db_Close();
  if (sqlite) {
    EXPECT_TRUE(FileBytes(service) == bytes) << "the SQLite file changed";
  }
}

TEST_P(DbRollbackOnlyTest, ClosingInsideTheModeKeepsNothingEither) {
  std::string service = TestDb_Fresh(GetParam());
  if (service.empty()) GTEST_SKIP() << GetParam() << " is not configured";
  ASSERT_EQ(Db_Open(("/@" + service).c_str()), kDbOk);
  ASSERT_EQ(Db_RollbackOnlyBegin(), kDbOk);
  EXPECT_EQ(Insert(7, "Z"), kDbOk);
  Db_Close();
  Db_RollbackOnlyEnd();  // harmless now
  ASSERT_EQ(Db_Open(("/@" + service).c_str()), kDbOk);
  EXPECT_EQ(Rows(), "");
  EXPECT_EQ(Insert(8, "Y"), kDbOk);  // and a new session writes as ever
  EXPECT_EQ(Rows(), "8=Y ");
}

INSTANTIATE_TEST_SUITE_P(Backends, DbRollbackOnlyTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace db_rollback_only_test
