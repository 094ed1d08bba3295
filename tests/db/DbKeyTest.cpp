// The key flag of the column descriptions makes the key operations' conditions and values: a column
// added to a description, before the key and between its columns, still finds and binds the right row.
// And the tools' inserts made from the descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "db/DbSchema.h"
#include "db/DbTable.h"
#include "tests/support/TestDb.h"

namespace db_key_test {

struct KeyRec {
  char KeyNot[6];  // the column added in the wider description
  char KeyPnr[9];
  double KeyVal;
  int32_t KeyLfd;
  char KeyDtmDate[9];
  char KeyDtmTime[7];
};

const DbColumn kBaseCols[] = {
    DB_KEY(DB_TEXT(KeyRec, KeyPnr, 8)),
    DB_REAL(KeyRec, KeyVal),
    DB_KEY(DB_INT(KeyRec, KeyLfd)),
    DB_KEY_RANGE(DB_DATETIME(KeyRec, KeyDtm)),
};
const DbColumn kWiderCols[] = {
    DB_TEXT(KeyRec, KeyNot, 5),
    DB_KEY(DB_TEXT(KeyRec, KeyPnr, 8)),
    DB_REAL(KeyRec, KeyVal),
    DB_KEY(DB_INT(KeyRec, KeyLfd)),
    DB_CLOCK(KeyDat),
    DB_KEY_RANGE(DB_DATETIME(KeyRec, KeyDtm)),
};
const DbTableDesc kBase = DB_TABLE("Kvs999Key", KeyRec, kBaseCols, nullptr);
const DbTableDesc kWider = DB_TABLE("Kvs999Key", KeyRec, kWiderCols, nullptr);

// The key operations of a table unit, made from a description as the units make theirs.
struct Ops {
  DbCols all;
  std::string ins, upd, read, del;
  DbStmt sIns, sUpd, sRead, sDel;
  explicit Ops(const DbTableDesc& t)
      : all(Db_Cols(t)),
        ins(Db_InsertText(all)),
        upd("update Kvs999Key set " + Db_UpdateSetList(all) + " where " + Db_KeyWhere(t, all.count + 1, &all)),
        read("select " + Db_ColumnList(all) + " from Kvs999Key where " + Db_KeyWhere(t, 1)),
        del("delete from Kvs999Key where " + Db_KeyWhere(t, 1)),
        sIns(DB_STMT("Key_Ins", ins.c_str())),
        sUpd(DB_STMT("Key_Upd", upd.c_str())),
        sRead(DB_STMT("Key_Read", read.c_str())),
        sDel(DB_STMT("Key_Del", del.c_str())) {}

  DbStatus Ins(const KeyRec& r) {
    DbValues v;
    DbStatus st = Db_BindRow(all, &r, &v);
    return st ? st : Db_Write(sIns, v.a, v.n);
  }
  DbStatus Upd(const KeyRec& r) {
    DbValues v;
    DbStatus st = Db_BindRow(all, &r, &v);
    if (st == kDbOk) st = Db_BindKey(*all.t, &r, &v, &all);
    return st ? st : Db_Write(sUpd, v.a, v.n);
  }
  DbStatus Read(KeyRec* r) {
    DbValues v;
    std::unique_ptr<DbRows> rows;
    DbStatus st = Db_BindKey(*all.t, r, &v);
    if (st == kDbOk) st = Db_Query(sRead, v.a, v.n, &rows);
    if (st == kDbOk && !rows->Next()) st = kDbNoData;
    return st ? st : Db_FetchRow(all, rows.get(), r, "Key_Read");
  }
  DbStatus Del(const KeyRec& r) {
    DbValues v;
    DbStatus st = Db_BindKey(*all.t, &r, &v);
    return st ? st : Db_Write(sDel, v.a, v.n);
  }
};

KeyRec Row(int lfd, const char* time, double val) {
  KeyRec r;
  memset(&r, 0, sizeof r);
  Db_Copy(r.KeyNot, "n");
  Db_Copy(r.KeyPnr, "00000007");
  r.KeyLfd = lfd;
  Db_Copy(r.KeyDtmDate, "20240229");
  Db_Copy(r.KeyDtmTime, time);
  r.KeyVal = val;
  return r;
}

class DbKeyTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    TESTDB_OPEN_OR_SKIP(GetParam());
    bool pg = GetParam() == "postgresql";
    std::string cols;
    for (const DbColumn& c : kWiderCols) cols += (cols.empty() ? "" : ", ") + std::string(c.name) + " " + Db_SqlType(c, pg);
    TestDb_Exec("CREATE TABLE Kvs999Key (" + cols + ")");
  }
  void TearDown() override { Db_Close(); }
};

TEST_P(DbKeyTest, TheKeyFindsItsRowWhateverColumnsTheDescriptionAdds) {
  for (const DbTableDesc* t : {&kBase, &kWider}) {
    SCOPED_TRACE(t == &kBase ? "base" : "wider");
    TestDb_Exec("delete from Kvs999Key");
    Ops ops(*t);
    // Rows that differ in one part of the key each: the second of the start, and the number.
    KeyRec a = Row(1, "063000", 1.5), b = Row(1, "063001", 2.5), c = Row(2, "063000", 3.5);
    for (const KeyRec* r : {&a, &b, &c}) ASSERT_EQ(ops.Ins(*r), kDbOk);
    b.KeyVal = 9.25;
    EXPECT_EQ(ops.Upd(b), kDbOk);
    KeyRec got = Row(1, "063001", 0);
    ASSERT_EQ(ops.Read(&got), kDbOk);
    EXPECT_EQ(got.KeyVal, 9.25);
    EXPECT_EQ(ops.Del(a), kDbOk);
    EXPECT_EQ(ops.Del(a), kDbNoData);
    // A start whose time part lacks its width, or that is no moment, names no row.
    for (const char* time : {"6300", "066000", "063060"}) {
      KeyRec odd = Row(2, time, 0);
      EXPECT_EQ(ops.Read(&odd), kDbNoData) << time;
      EXPECT_EQ(ops.Del(odd), kDbNoData) << time;
    }
    EXPECT_EQ(TestDb_Rows("select KeyLfd, KeyVal from Kvs999Key order by KeyLfd, KeyVal"),
              (std::vector<std::string>{"1|9.25", "2|3.5"}));
  }
  // The update matches the key on the placeholders its set list binds them with; the start to the second
  // follows as one moment, so that the key's unique index is searched on every column.
  Ops wider(kWider);
  EXPECT_EQ(wider.upd,
            "update Kvs999Key set KeyNot=$1,KeyPnr=$2,KeyVal=$3,KeyLfd=$4,KeyDat={sysdate},KeyDtm=$5 where "
            "KeyPnr=$2 and KeyLfd=$4 and {d:KeyDtm}=$6");
}

TEST_P(DbKeyTest, InsertValuesNamesColumnsOfTheDescriptionOnly) {
  EXPECT_EQ(Db_InsertValues(Db_Session(), "Kvs563Mrk",
                            {{"MrkBnr", DbArgInt(3)}, {"MrkKng", DbArgText("NZM")}, {"MrkPnr", DbArgText("00000007")}}),
            kDbOk);
  // The columns in any order; the clock column from the clock; every other column NULL.
  EXPECT_EQ(TestDb_Rows("select MrkKng, MrkPnr, MrkBnr, MrkApl, MrkEsb, MrkDat is null from Kvs563Mrk"),
            (std::vector<std::string>{"NZM|00000007|3|<NULL>|<NULL>|" + std::string(GetParam() == "postgresql" ? "f" : "0")}));
  struct Case {
    const char* table;
    std::vector<DbColumnValue> values;
  } cases[] = {
      {"Kvs563Mrk", {{"MrkNix", DbArgInt(1)}}},
      {"Kvs563Mrk", {{"MrkDat", DbArgText("2024-01-01 00:00:00")}}},
      {"Kvs563Mrk", {{"MrkBnr", DbArgInt(1)}, {"MrkBnr", DbArgInt(2)}}},
      {"Kvs999Nix", {{"MrkBnr", DbArgInt(1)}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Db_InsertValues(Db_Session(), c.table, c.values), kDbNoTable) << c.table;
  EXPECT_EQ(TestDb_Rows("select count(*) from Kvs563Mrk"), std::vector<std::string>{"1"});
}

INSTANTIATE_TEST_SUITE_P(Backends, DbKeyTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace db_key_test
