// Person locks: another holder, a session of another connection or another open of the lock file, keeps
// the session from a person until it lets go, and a lock of another program's key space does not.
#include "db/DbLock.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "tests/support/PgScratch.h"
#include "tests/support/TestDb.h"

namespace db_lock_test {

TEST(DbLockTest, PersonKeys) {
  struct Case {
    const char* pnr;
    bool hashed;   // not up to 8 digits: a key of 2^31 or above
    uint32_t key;  // the key of a number
  };
  const Case cases[] = {{"00000003", false, 3}, {"99999999", false, 99999999}, {"12", false, 12},
                        {"00000000", false, 0}, {"0000000A", true, 0},         {"", true, 0},
                        {"123456789", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pnr);
    if (c.hashed) EXPECT_GE(Db_PersonKey(c.pnr), 0x80000000u);
    else EXPECT_EQ(Db_PersonKey(c.pnr), c.key);
  }
  EXPECT_NE(Db_PersonKey("0000000A"), Db_PersonKey("0000000B"));
}

// A lock held outside the session: a second PostgreSQL connection, or a second open of the lock file.
class Other {
 public:
  explicit Other(const std::string& kind) : pg_(kind == "postgresql") {
    if (pg_) {
      std::string error;
      std::string db = TestDb_Rows("select current_database()").at(0);
      conn_ = PgScratch_Connect((std::string(getenv("QUINDREL_TEST_PG")) + " dbname=" + db).c_str(), &error);
      EXPECT_NE(conn_, nullptr) << error;
    } else {
      std::string file = TestDb_Rows("select file from pragma_database_list where name='main'").at(0);
      fd_ = open(Db_LockFileOf(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      EXPECT_GE(fd_, 0);
    }
  }
  ~Other() {
    if (conn_) PQfinish(conn_);
    if (fd_ >= 0) close(fd_);
  }
  // Takes (or gives back) the lock the session takes for pnr; with bigint, PostgreSQL's one-number form
  // of the same value, another program's key space. True when it was taken (given back).
  bool Lock(const char* pnr, bool take, bool bigint = false) {
    const std::string key = std::to_string(static_cast<int32_t>(Db_PersonKey(pnr)));
    if (pg_) {
      std::string args = bigint ? key + "::bigint" : std::to_string(kDbLockSpace) + ", " + key;
      return PgScratch_Value(conn_, std::string(take ? "select pg_try_advisory_lock(" : "select pg_advisory_unlock(") +
                                        args + ")") == "t";
    }
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = take ? F_WRLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = Db_PersonKey(pnr);
    fl.l_len = 1;
    return fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }
  bool pg() const { return pg_; }

 private:
  bool pg_;
  PGconn* conn_ = nullptr;
  int fd_ = -1;
};

class DbLockTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { TESTDB_OPEN_OR_SKIP(GetParam()); }
  void TearDown() override { Db_Close(); }
};

TEST_P(DbLockTest, AnotherHolderKeepsThePersonUntilItLetsGo) {
  Other other(GetParam());
  std::string error;
  // Held elsewhere: refused, for that person only.
  ASSERT_TRUE(other.Lock("00000003", true));
  EXPECT_EQ(Db_PersonLock("00000003", &error), kDbDuplicate) << error;
  EXPECT_EQ(Db_PersonLock("00000004", &error), kDbOk) << error;
  EXPECT_TRUE(other.Lock("00000003", false));
  EXPECT_EQ(Db_PersonLock("00000003", &error), kDbOk) << error;
  // Held by the session: refused elsewhere until the session gives it back.
  EXPECT_FALSE(other.Lock("00000004", true));
  EXPECT_EQ(Db_PersonUnlock("00000004"), kDbOk);
  EXPECT_TRUE(other.Lock("00000004", true));
  EXPECT_TRUE(other.Lock("00000004", false));
  if (other.pg()) {
    // Another program's advisory lock of the one-number form never stands in the way.
    EXPECT_TRUE(other.Lock("00000005", true, true));
    EXPECT_EQ(Db_PersonLock("00000005", &error), kDbOk) << error;
  }
  // The session's end lets go of every lock it held (the server notices a closed connection a moment
  // later: polled, for at most a minute).
  Db_Close();
  bool free = false;
  for (int i = 0; i < 6000 && !(free = other.Lock("00000003", true)); i++) usleep(10000);
  EXPECT_TRUE(free);
}

INSTANTIATE_TEST_SUITE_P(Backends, DbLockTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace db_lock_test
