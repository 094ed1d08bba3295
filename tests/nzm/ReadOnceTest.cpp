// The read-once caches of the calendar, order headers, break models and personal frames: a cached read
// delivers what the database delivers, a changed row is seen once the time limit has passed, a value that
// must be reported is read and reported every time, and a cache holds a bounded number of keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/DbBak.h"
#include "db/DbCache.h"
#include "db/DbDb.h"
#include "db/DbTag.h"
#include "db/Dbstd.h"
#include "tests/nzm/MltTestDb.h"

namespace read_once_test {

const char kPnr[] = "00000815";

// One read of each kind, as "status|fields" for the comparison of cached and uncached reads.
std::string Calendar(const char* day, int n) {
  BakRec r;
  memset(&r, 0, sizeof r);
  DbStatus st = Bak_Offset_Read(day, n, &r);
  return std::to_string(st) + "|" + r.BakDtm + "|" + std::to_string(r.BakWch) + "|" + std::to_string(r.BakJtg);
}

std::string Range(const char* from, const char* to) {
  std::string out = std::to_string(Bak_Range_Open(from, to));
  BakRec r;
  memset(&r, 0, sizeof r);
  DbStatus st;
  while ((st = Bak_Range_Read(&r)) == kDbOk) out += std::string("|") + r.BakDtm;
  return out + "|" + std::to_string(st) + "|" + std::to_string(Bak_Range_Close());
}

std::string Order(const char* apk) {
  ApkRec r;
  memset(&r, 0, sizeof r);
  Db_Copy(r.ApkApk, apk);
  DbStatus st = Apk_PKeyReadk(&r);
  return std::to_string(st) + "|" + r.ApkApk + "|" + r.ApkBz1 + "|" + r.ApkTnr;
}

std::string Model(const char* num) {
  std::string out = std::to_string(Pse_PKey_Open(num));
  PseRec r;
  memset(&r, 0, sizeof r);
  DbStatus st;
  while ((st = Pse_PKey_Read(&r)) == kDbOk)
    out += "|" + std::to_string(r.PseLfd) + ":" + std::to_string(r.PseVon) + "-" + std::to_string(r.PseBis);
  return out + "|" + std::to_string(st) + "|" + std::to_string(Pse_PKey_Close());
}

std::string Frame(const char* pnr, const char* day) {
  GazRec r;
  memset(&r, 0, sizeof r);
  Db_Copy(r.GazPnr, pnr);
  Db_Copy(r.GazDtm, day);
  r.GazSol = -7;  // a read that finds no row leaves it
  DbStatus st = Gaz_PKeyRead(&r);
  return std::to_string(st) + "|" + r.GazPnr + "|" + r.GazDtm + "|" + std::to_string(r.GazMav) + "|" +
         std::to_string(r.GazNob) + "|" + std::to_string(r.GazSol);
}

long Statements() {
  DbCounts c = Db_GetCounts();
  return c.reads + c.cursors;
}

class ReadOnceTest : public MltDbTest {
 protected:
  void TearDown() override {
    Db_CacheSetSeconds(120);
    Db_CacheSetClock(nullptr);
    MltDbTest::TearDown();
  }
};

TEST_P(ReadOnceTest, CachedReadsDeliverWhatTheDatabaseDelivers) {
  Fx_Kalender("20260925", "20261105", {"20261003"});
  TestDb_Exec("insert into Kvs501Apk (ApkApk, ApkBz1, ApkTnr) values ('ORD1', 'first order', 'T-1')");
  Fx_Pse("P1", 2, 720, 750);
  Fx_Pse("P1", 1, 600, 615);
  Fx_Gaz(kPnr, "20261001", 300, 1300, 400, 900);
  Fx_Gaz(kPnr, "20261002", 301, 1301, 401, 901);
  // Two frames on one day (their times differ), one in the last second of a day, one on the day before
  // the first read and one beyond a month of days.
  TestDb_Exec("insert into Kvs322Gaz (GazPnr, GazDtm, GazMav) values ('" + std::string(kPnr) +
              "', '2026-10-04 08:00:00', 1), ('" + kPnr + "', '2026-10-04 09:00:00', 2), ('" + kPnr +
              "', '2026-10-05 23:59:59', 3), ('" + kPnr + "', '2026-09-30 00:00:00', 4), ('" + kPnr +
              "', '2026-11-20 00:00:00', 5)");
  Fx_Gaz("00000816", "20261001", 10, 20, 30, 40);
  auto all = [] {
    std::vector<std::string> out;
    for (const char* day : {"20261001", "20261002", "20261003", "20261004", "20261005", "20260930", "20261120",
                            "20261031", "2026100", "", "20261301"}) {
      out.push_back(Frame(kPnr, day));
      out.push_back(Calendar(day, 1));
      out.push_back(Calendar(day, -1));
    }
    out.push_back(Frame("00000816", "20261001"));
    out.push_back(Frame("00000817", "20261001"));
    for (const char* apk : {"ORD1", "ORD2", "", "ORD1"}) out.push_back(Order(apk));
    for (const char* num : {"P1", "P2", "P1"}) out.push_back(Model(num));
    out.push_back(Range("20261001", "20261010"));
    out.push_back(Range("20261001", "20261010"));
    out.push_back(Range("20261010", "20261001"));
    return out;
  };
  Db_CacheSetSeconds(0);  // nothing kept: every read reaches the database
  const long before = Statements();
  const std::vector<std::string> direct = all();
  const long uncached = Statements() - before;
  Db_CacheSetSeconds(120);
  const std::vector<std::string> first = all();
  const long cached = Statements() - before - uncached;
  EXPECT_EQ(first, direct);
  EXPECT_LT(cached, uncached);
  // The same reads again: everything comes from the caches but the frames of the three days that name
  // no date, which are read one by one.
  const long again = Statements();
  EXPECT_EQ(all(), direct);
  EXPECT_EQ(Statements() - again, 3);
}

static DbStmt kBakUpd = DB_STMT("Test_BakUpd", "update KvSystem.Kvs133Bak set BakWch=$1 where {d:BakDtm}=$2");

// The caches' clock, moved on by the test.
DbCacheClock::time_point g_now;
DbCacheClock::time_point Now() { return g_now; }

TEST_P(ReadOnceTest, ARowAnotherProgramChangesIsSeenOnceTheTimeLimitHasPassed) {
  Fx_Kalender("20261001", "20261010");
  Db_CacheSetSeconds(120);
  Db_CacheSetClock(Now);
  g_now = DbCacheClock::time_point(std::chrono::hours(1));
  EXPECT_EQ(Calendar("20261001", 1), "0|20261002|40|275");
  // Written the way another program writes it: the batch's caches do not learn of it.
  DbArg a[] = {DbArgInt(41), DbArgText("2026-10-02 00:00:00")};
  ASSERT_EQ(Db_Write(kBakUpd, a, 2), kDbOk);
  g_now += std::chrono::seconds(120) - std::chrono::milliseconds(1);
  EXPECT_EQ(Calendar("20261001", 1), "0|20261002|40|275");  // within the limit: the kept row
  g_now += std::chrono::milliseconds(1);
  EXPECT_EQ(Calendar("20261001", 1), "0|20261002|41|275");
  // Read again, the row is kept anew from then on.
  DbArg b[] = {DbArgInt(42), a[1]};
  ASSERT_EQ(Db_Write(kBakUpd, b, 2), kDbOk);
  g_now += std::chrono::seconds(120) - std::chrono::milliseconds(1);
  EXPECT_EQ(Calendar("20261001", 1), "0|20261002|41|275");
}

TEST_P(ReadOnceTest, AValueThatMustBeReportedIsReadAndReportedEveryTime) {
  if (GetParam() == "postgresql") GTEST_SKIP() << "an integer column of PostgreSQL holds no such value";
  Fx_Kalender("20261001", "20261010");
  TestDb_Exec("update KvSystem.Kvs133Bak set BakWch=9000000000 where BakJtg=276");
  const long before = Statements();
  const std::string bad = std::to_string(kDbBadNumber);
  EXPECT_EQ(Calendar("20261001", 2).substr(0, bad.size() + 1), bad + "|");
  EXPECT_EQ(Calendar("20261001", 2).substr(0, bad.size() + 1), bad + "|");
  EXPECT_EQ(Statements() - before, 2);
  EXPECT_EQ(Meldungen(), (std::vector<std::string>{"Bak_Offset_Read|BakWch|" + bad, "Bak_Offset_Read|BakWch|" + bad}));
  // A range with that day in it is not kept either.
  Range("20261001", "20261005");
  Range("20261001", "20261005");
  EXPECT_EQ(Meldungen().size(), 4u);
}

TEST(DbCacheTest, HoldsABoundedNumberOfKeysAndNothingWithoutTime) {
  DbCache<int> c;
  for (int i = 0; i < 3 * static_cast<int>(kDbCacheEntries); i++) {
    c.Put(std::to_string(i), i);
    ASSERT_LE(c.Size(), kDbCacheEntries);
  }
  const int last = 3 * static_cast<int>(kDbCacheEntries) - 1;
  ASSERT_NE(c.Get(std::to_string(last)), nullptr);
  EXPECT_EQ(*c.Get(std::to_string(last)), last);
  Db_CacheForget();
  EXPECT_EQ(c.Size(), 0u);
  Db_CacheSetSeconds(0);
  c.Put("x", 1);
  EXPECT_EQ(c.Get("x"), nullptr);
  Db_CacheSetSeconds(120);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadOnceTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace read_once_test
