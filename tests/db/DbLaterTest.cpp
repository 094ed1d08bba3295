// Writes sent without waiting for their answers (Db_Later): every status arrives, once, in the order the
// statements were issued, before the answer of any later statement and before any later message-log
// record; a failed write leaves nothing, and the writes sent after it are stored.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "runtime/Msg.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestRun.h"

namespace db_later_test {

DbStmt kIns = DB_STMT("Test_LaterIns", "insert into Kvs591Nzp (NzpAkz, NzpGvn, NzpGbi, NzpAus, NzpAdt) "
                                       "values ($1, $2, $3, $4, {sysdate})");
DbStmt kUpd = DB_STMT("Test_LaterUpd", "update Kvs591Nzp set NzpAus=$1 where NzpAkz=$2");
DbStmt kSel = DB_STMT("Test_LaterSel", "select NzpAkz, NzpAus from Kvs591Nzp order by NzpAkz");

DbStatus Insert(int akz, const char* aus) {
  DbArg a[] = {DbArgInt(akz), DbArgText("2004-01-01 00:00:00"), DbArgText("2030-12-31 00:00:00"),
               DbArgText(aus)};
  return Db_Write(kIns, a, 4);
}

DbStatus Update(int akz, const char* aus) {
  DbArg a[] = {DbArgText(aus), DbArgInt(akz)};
  return Db_Write(kUpd, a, 2);
}

std::vector<std::string> Stored() {
  std::vector<std::string> out;
  std::unique_ptr<DbRows> rows;
  EXPECT_EQ(Db_Query(kSel, nullptr, 0, &rows), kDbOk);
  while (rows && rows->Next()) out.push_back(std::to_string(rows->Int(0)) + rows->Text(1));
  return out;
}

class DbLaterTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    TESTDB_OPEN_OR_SKIP(GetParam());
    TestDb_Exec("CREATE UNIQUE INDEX IF NOT EXISTS test_nzp_akz ON Kvs591Nzp (NzpAkz)");
    log_ = TestDb_TempDir() + "/Msg/Quindrel.Txt";
    Msg_Init(kMsgFehler, log_.c_str());
  }
  void TearDown() override { Db_Close(); }

  // Sends op without waiting; its status is appended to got_ as "name:status".
  void Later(const std::string& name, std::function<DbStatus()> op) {
    Db_Later(op, [this, name](DbStatus st) { got_.push_back(name + ":" + std::to_string(st)); });
  }

  // The log's records as "Funktion|ErrorCode".
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    for (const auto& rec : TestRun_LogRecords(log_)) {
      std::string f, c;
      for (const std::string& line : rec) {
        if (line.compare(0, 13, "Funktion___: ") == 0) f = line.substr(13);
        if (line.compare(0, 13, "ErrorCode__: ") == 0) c = line.substr(13);
      }
      out.push_back(f + "|" + c);
    }
    return out;
  }

  std::vector<std::string> got_;
  std::string log_;
};

TEST_P(DbLaterTest, StatusesArriveInTheOrderOfTheStatementsAndAFailureSpoilsNoLaterWrite) {
  const long failedBefore = Db_GetCounts().writesFailed;
  Later("a", [] { return Insert(1, "A"); });
  Later("dup", [] { return Insert(1, "B"); });
  Later("b", [] { return Insert(2, "C"); });
  Later("none", [] { return Update(99, "X"); });
  Later("c", [] { return Update(2, "D"); });
  // A status the operation gives without running a statement comes after those of the writes before it.
  Later("unsent", [] { return kDbBadStamp; });
  Later("d", [] { return Insert(3, "E"); });
  Db_Flush();
  const std::string dup = std::to_string(kDbDuplicate), none = std::to_string(kDbNoData),
                    bad = std::to_string(kDbBadStamp);
  EXPECT_EQ(got_, (std::vector<std::string>{"a:0", "dup:" + dup, "b:0", "none:" + none, "c:0", "unsent:" + bad,
                                            "d:0"}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1A", "2D", "3E"}));
  // The duplicate and the write refused before its statement; no row changed is no failure.
  EXPECT_EQ(Db_GetCounts().writesFailed - failedBefore, 2);
  Db_Flush();
  EXPECT_EQ(got_.size(), 7u);  // each status once
}

TEST_P(DbLaterTest, AnswersComeBeforeTheAnswerOfALaterStatement) {
  Later("dup-to-be", [] { return Insert(5, "A"); });
  Later("dup", [] { return Insert(5, "B"); });
  // A read: the writes before it are answered when it returns, and it sees what they stored.
  EXPECT_EQ(Stored(), std::vector<std::string>{"5A"});
  EXPECT_EQ(got_, (std::vector<std::string>{"dup-to-be:0", "dup:" + std::to_string(kDbDuplicate)}));
  // A write that waits for its own answer: the one sent before it is answered first.
  Later("upd", [] { return Update(5, "C"); });
  EXPECT_EQ(Insert(6, "D"), kDbOk);
  EXPECT_EQ(got_.back(), "upd:0");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"5C", "6D"}));
}

TEST_P(DbLaterTest, TheLogKeepsTheOrderOfTheStatements) {
  Db_Later([] { return Insert(7, "A"); }, nullptr);
  Db_Later([] { return Insert(7, "B"); },
           [](DbStatus st) { Msg_Fehler("first", "the duplicate sent first", st); });
  // Written while the duplicate's answer may still be on its way: it must come after its record.
  Msg_Fehler("second", "written after it", 0);
  Db_Later([] { return Insert(7, "C"); },
           [](DbStatus st) { Msg_Fehler("third", "the duplicate sent last", st); });
  Db_Close();  // the session ends with every answer handed on
  const std::string dup = std::to_string(kDbDuplicate);
  EXPECT_EQ(Log(), (std::vector<std::string>{"first|" + dup, "second|0", "third|" + dup}));
}

INSTANTIATE_TEST_SUITE_P(Backends, DbLaterTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace db_later_test
