// Work-list keys claimed by one pass at a time, and the deletion of exactly one entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "db/DbMlt.h"
#include "tests/support/TestDb.h"

namespace db_mel_key_test {

class DbMelKeyTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Each test runs once per backend named by the parameter, and the session is closed after it.
  void SetUp() override { TESTDB_OPEN_OR_SKIP(GetParam()); }
  void TearDown() override { Db_Close(); }
};

// Zeroes the record first, so every field not set here reads as 0 or the empty text; owner, person
// and day are fixed.
MltRec Entry(const char* stamp, int lfn, const char* code, const char* at) {
  MltRec e;
  memset(&e, 0, sizeof e);
  Db_Copy(e.MltErf, "Nza_MPA");
  Db_Copy(e.MltDat, stamp);
  e.MltLfn = lfn;
  Db_Copy(e.MltObj, code);
  Db_Copy(e.MltPnr, "00000001");
  Db_Copy(e.MltMdtDate, "20040301");
  Db_Copy(e.MltMdtTime, at);
  return e;
}

TEST_P(DbMelKeyTest, AKeyIsClaimedOnceUntilItIsFreed) {
  EXPECT_EQ(Mlt_KeyClaim("20040301120000"), kDbOk);
  EXPECT_EQ(Mlt_KeyClaim("20040301120000"), kDbDuplicate);
  EXPECT_EQ(Mlt_KeyClaim("20040301120001"), kDbOk);
  // A claim is no entry of any work list.
  int32_t counter = 0;
  // An empty list leaves the counter as given, so 0 staying 0 shows the claim stored no entry.
  Mlt_MaxLfn("20040301120000", "Nza_MPA", &counter);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(Mlt_KeyFree("20040301120000"), kDbOk);
  // A key already freed is no longer there to free.
  EXPECT_EQ(Mlt_KeyFree("20040301120000"), kDbNoData);
  EXPECT_EQ(Mlt_KeyClaim("20040301120000"), kDbOk);
}

TEST_P(DbMelKeyTest, EntryDelDeletesExactlyOneEntry) {
  const char* stamp = "20040301120000";
  // Both entries share stamp, number and code; only the event time tells them apart.
  MltRec early = Entry(stamp, 999, "GH", "070000"), late = Entry(stamp, 999, "GH", "120000");
  ASSERT_EQ(Mlt_PKeyIns(&early), kDbOk);
  ASSERT_EQ(Mlt_PKeyIns(&late), kDbOk);
  // The second insert of the same values also succeeds, so two identical rows stand beside early.
  ASSERT_EQ(Mlt_PKeyIns(&late), kDbOk);  // the same entry twice
  EXPECT_EQ(Mlt_EntryDel(&late), kDbOk);
  EXPECT_EQ(TestDb_Rows("select MltLfn, MltObj from Kvs561Mlt order by MltMdt"),
            (std::vector<std::string>{"999|GH", "999|GH"}));
  // The second copy of late goes now, and a third delete finds nothing.
  EXPECT_EQ(Mlt_EntryDel(&late), kDbOk);
  EXPECT_EQ(Mlt_EntryDel(&late), kDbNoData);
  MltRec other = Entry(stamp, 999, "KM", "070000");
  EXPECT_EQ(Mlt_EntryDel(&other), kDbNoData);  // the code is part of what names the entry
  EXPECT_EQ(TestDb_Rows("select count(*) from Kvs561Mlt"), std::vector<std::string>{"1"});
}

INSTANTIATE_TEST_SUITE_P(Backends, DbMelKeyTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace db_mel_key_test
