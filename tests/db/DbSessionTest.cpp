/*
 * Checks the database session on each configured backend through Db_Write and Db_Query: the status
 * of each write outcome, a result set that does not change after it opens, the mapping of backend
 * errors to status codes, and date comparison across differently stored texts. Parameterised tests
 * open a fresh fixture database in SetUp and close it in TearDown, so each test starts with its
 * own session. The unparameterised tests cover how Db_Open picks a backend and rejects bad
 * targets, how a connect string is split, how passwords are masked, and whether schema creation
 * can be repeated. Statements are DB_STMT values declared once at file scope and shared by the
 * tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "db/DbSchema.h"
#include "tests/support/TestDb.h"

// Statements of the session tests: one write of each outcome and a read.
static DbStmt kIns = DB_STMT("Test_Ins", "insert into Kvs591Nzp (NzpAkz, NzpGvn, NzpGbi, NzpAus, NzpAdt) "
                                         "values ($1, $2, $3, $4, {sysdate})");
// kUpd names its key second, so arguments go in the order new text, then key.
static DbStmt kUpd = DB_STMT("Test_Upd", "update Kvs591Nzp set NzpAus=$1 where NzpAkz=$2");
static DbStmt kSel = DB_STMT("Test_Sel", "select NzpAkz, NzpGvn, NzpAus from Kvs591Nzp order by NzpAkz");
// This insert fills only the key and NzpGvn. It exists to pass a text that is not a date into a
// date column.
static DbStmt kBad = DB_STMT("Test_Bad", "insert into Kvs591Nzp (NzpAkz, NzpGvn) values ($1, $2)");

class DbSessionTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { TESTDB_OPEN_OR_SKIP(GetParam()); }
  void TearDown() override { Db_Close(); }
  // The validity dates are fixed, so only the key and NzpAus differ between rows.
  static DbStatus Insert(int akz, const char* aus) {
    DbArg a[] = {DbArgInt(akz), DbArgText("2004-01-01 00:00:00"), DbArgText("2030-12-31 00:00:00"),
                 DbArgText(aus)};
    return Db_Write(kIns, a, 4);
  }
};

TEST_P(DbSessionTest, WritesCommitAndReportNoRowAndDuplicates) {
  // The unique index is what makes a second insert of key 1 a duplicate. IF NOT EXISTS accepts an
  // index that is already there.
  TestDb_Exec("CREATE UNIQUE INDEX IF NOT EXISTS test_nzp_akz ON Kvs591Nzp (NzpAkz)");
  EXPECT_EQ(Insert(1, "A"), kDbOk);
  EXPECT_EQ(Insert(1, "B"), kDbDuplicate);  // the failed insert rolls back, nothing of it stays
  DbArg u[] = {DbArgText("X"), DbArgInt(99)};
  // An update that matches no row reports kDbNoData, not kDbOk.
  EXPECT_EQ(Db_Write(kUpd, u, 2), kDbNoData);
  // A failed statement does not poison those after it.
  EXPECT_EQ(Insert(2, "C"), kDbOk);
  std::unique_ptr<DbRows> rows;
  ASSERT_EQ(Db_Query(kSel, nullptr, 0, &rows), kDbOk);
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(rows->Int(0), 1);
  EXPECT_STREQ(rows->Text(2), "A");
  char d[9];
  // The date comes back as backend text; Db_IsoToDate reduces it to the 8-digit "yyyymmdd" form.
  Db_IsoToDate(rows->Text(1), d);
  EXPECT_STREQ(d, "20040101");
  ASSERT_TRUE(rows->Next());
  EXPECT_STREQ(rows->Text(2), "C");
  EXPECT_FALSE(rows->Next());
}

// The cursor has delivered row 1 when every row is deleted and key 4 is inserted. It still yields
// the two remaining original rows, so seen ends at 3, and row 4 never appears.
TEST_P(DbSessionTest, AResultSetIsFixedWhenItOpens) {
  for (int i = 1; i <= 3; i++) ASSERT_EQ(Insert(i, "A"), kDbOk);
  std::unique_ptr<DbRows> rows;
  ASSERT_EQ(Db_Query(kSel, nullptr, 0, &rows), kDbOk);
  ASSERT_TRUE(rows->Next());
  TestDb_Exec("delete from Kvs591Nzp");
  ASSERT_EQ(Insert(4, "B"), kDbOk);
  int seen = 1;
  while (rows->Next()) seen++;
  EXPECT_EQ(seen, 3);
}

TEST_P(DbSessionTest, ErrorsMapToStableStatuses) {
  DbArg a[] = {DbArgInt(1), DbArgText("no date")};
  DbStatus st = Db_Write(kBad, a, 2);
  // SQLite stores any text; PostgreSQL rejects it as a date.
  if (GetParam() == "postgresql") {
    EXPECT_EQ(st, kDbBadStamp);
  }
  DbStmt missing = DB_STMT("Test_Missing", "select x from NoSuchTable");
  std::unique_ptr<DbRows> rows;
  // A missing table has its own status, kDbNoTable, on both backends.
  EXPECT_EQ(Db_Query(missing, nullptr, 0, &rows), kDbNoTable);
  // A refusal the program has no name for, here a trigger's, is any other failure.
  if (GetParam() == "postgresql") {
    TestDb_Exec("CREATE FUNCTION test_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN RAISE EXCEPTION 'refused'; END $$");
    TestDb_Exec("CREATE TRIGGER test_refuse BEFORE INSERT ON Kvs591Nzp FOR EACH ROW WHEN (NEW.NzpAus = 'R') "
                "EXECUTE PROCEDURE test_refuse()");
  } else {
    TestDb_Exec("CREATE TRIGGER test_refuse BEFORE INSERT ON Kvs591Nzp WHEN NEW.NzpAus = 'R' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  // The trigger's error has no status of its own, so it maps to kDbOther.
  EXPECT_EQ(Insert(8, "R"), kDbOther);
  // The session still works, and nothing of the refused write stays.
  EXPECT_EQ(Insert(7, "Z"), kDbOk);
  // Only key 7 is found, which shows the refused insert of key 8 left nothing behind.
  EXPECT_EQ(TestDb_Rows("select NzpAkz from Kvs591Nzp where NzpAkz in (7, 8)"), std::vector<std::string>{"7"});
}

TEST_P(DbSessionTest, DateColumnsCompareInTimeOrderWhateverTheirText) {
  if (GetParam() == "sqlite") {
    // Other programs may store any SQLite time-value text; the comparison expression normalises it.
    TestDb_Exec("insert into Kvs133Bak (BakDtm, BakJhr) values ('2004-03-01', 1), ('2004-03-02T00:00:00', 2),"
                " ('2004-03-03 00:00', 3)");
  } else {
    // PostgreSQL reaches the table through the KvSystem schema, while the SQLite insert uses the
    // bare name. Both store the three days as differently shaped texts.
    TestDb_Exec("insert into KvSystem.Kvs133Bak (BakDtm, BakJhr) values ('2004-03-01', 1), "
                "('2004-03-02 00:00:00', 2), ('2004-03-03 00:00', 3)");
  }
  // The range runs from 03-01 00:00:00 to 03-02 23:59:59. It must take rows 1 and 2 whatever their
  // stored text, and leave out 03-03, so the result is "12".
  DbStmt q = DB_STMT("Test_Range", "select BakJhr from KvSystem.Kvs133Bak where {d:BakDtm} >= $1 and "
                                   "{d:BakDtm} <= $2 order by BakDtm");
  DbArg a[] = {DbArgText("2004-03-01 00:00:00"), DbArgText("2004-03-02 23:59:59")};
  std::unique_ptr<DbRows> rows;
  ASSERT_EQ(Db_Query(q, a, 2, &rows), kDbOk);
  std::string got;
  while (rows->Next()) got += std::to_string(rows->Int(0));
  EXPECT_EQ(got, "12");
}

INSTANTIATE_TEST_SUITE_P(Backends, DbSessionTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

// Each Db_Open here either fails or replaces the previous session. Only the last one is closed
// explicitly.
TEST(DbOpenTest, ChoosesTheBackendAndRefusesWhatIsNotADatabase) {
  std::string dir = TestDb_TempDir();
  // A missing file is never created.
  EXPECT_EQ(Db_Open(("u/p@" + dir + "/missing.db").c_str()), kDbNoService);
  // access failing shows that the failed open did not create the file.
  EXPECT_NE(access((dir + "/missing.db").c_str(), F_OK), 0);
  // A file without the program's tables.
  std::string empty = dir + "/empty.db";
  {
    DbStatus st;
    std::string err;
    // Passing true lets this call create the file. The backend is released when the block ends,
    // leaving a valid SQLite file without the program's tables.
    auto be = Db_OpenSqlite(empty.c_str(), true, &st, &err);
    ASSERT_TRUE(be);
  }
  EXPECT_EQ(Db_Open(("u/p@sqlite:" + empty).c_str()), kDbNoTable);
  EXPECT_EQ(Db_Session(), nullptr);
  // A file that is no database at all.
  std::ofstream(dir + "/text.db") << "not a database, just some text that fills more than a header\n";
  // The exact status for a file that is not a database is not fixed here, only that it is a
  // failure.
  EXPECT_LT(Db_Open(("u/p@" + dir + "/text.db").c_str()), 0);
  // No separators.
  EXPECT_EQ(Db_Open("nothing"), kDbNoService);
  // A PostgreSQL server that refuses the connection.
  EXPECT_EQ(Db_Open("u/p@host=127.0.0.1 port=1 connect_timeout=5"), kDbNoService);
  // Port 1 on the local host refuses the connection, in key-value form and URI form alike.
  // connect_timeout limits how long the first form can wait.
  EXPECT_EQ(Db_Open("u/p@postgresql://127.0.0.1:1/x"), kDbNoService);
  // A good SQLite database, with and without the prefix, whatever login and password say.
  std::string good = TestDb_Fresh("sqlite");
  // The login and password parts are ignored for SQLite.
  EXPECT_EQ(Db_Open(("anyone/anything@" + good).c_str()), kDbOk);
  ASSERT_NE(Db_Session(), nullptr);
  EXPECT_STREQ(Db_Session()->Kind(), "sqlite");
  EXPECT_EQ(Db_Open(("/@sqlite:" + good).c_str()), kDbOk);
  Db_Close();
}

// The string splits at the first '/' and then at the first '@'. An '@' inside the service stays in
// it, "/@" gives three empty parts, and a string with its '@' before its '/' or with no '@' is
// refused.
TEST(DbOpenTest, SplitsTheConnectStringAtTheFirstSeparators) {
  struct Case { const char* in; bool ok; const char* l; const char* p; const char* s; };
  const Case cases[] = {
      {"scott/tiger@db.sqlite", true, "scott", "tiger", "db.sqlite"},
      {"u/p@postgresql://x@host/db", true, "u", "p", "postgresql://x@host/db"},
      {"/@", true, "", "", ""},
      {"u@p/x", false, "", "", ""},
      {"u/p", false, "", "", ""},
  };
  for (const Case& c : cases) {
    char l[64] = "", p[64] = "", s[64] = "";
    EXPECT_EQ(Db_SplitConnect(c.in, l, sizeof l, p, sizeof p, s, sizeof s), c.ok) << c.in;
    if (c.ok) {
      EXPECT_STREQ(l, c.l);
      EXPECT_STREQ(p, c.p);
      EXPECT_STREQ(s, c.s);
    }
  }
  // Whatever the lengths, nothing overflows: parts are cut to their buffers.
  std::string longer = std::string(500, 'l') + "/" + std::string(500, 'p') + "@" + std::string(500, 's');
  // Each 51-byte buffer holds 50 characters plus the terminator, so the 500 's' characters come
  // back as 50.
  char l[51], p[51], s[51];
  ASSERT_TRUE(Db_SplitConnect(longer.c_str(), l, sizeof l, p, sizeof p, s, sizeof s));
  EXPECT_EQ(std::string(s), std::string(50, 's'));
}

TEST(DbOpenTest, ServicesAreShownWithoutTheirPasswords) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"host=h password=secret dbname=d", "host=h password=*** dbname=d"},
      {"password = 'a b\\'c' dbname=d", "password = *** dbname=d"},
      {"postgresql://u:secret@h:5432/d", "postgresql://u:***@h:5432/d"},
      {"postgresql://u:p@ss@h/d", "postgresql://u:***@h/d"},  // an "@" not written %40
      {"postgres://h/d?user=u&password=secret&sslmode=disable", "postgres://h/d?user=u&password=***&sslmode=disable"},
      {"dbname=postgresql://u:pw@h/d user=x", "dbname=postgresql://u:***@h/d user=x"},
      {"postgresql://u@h/d", "postgresql://u@h/d"},
      {"passfile=/x/.pgpass dbname=d", "passfile=/x/.pgpass dbname=d"},
      {"../../../../plant.db", "../../../../plant.db"},
  };
  // Masking covers a password in key-value form, including quoted values with an escaped quote,
  // and in URI userinfo or query form. For "u:p@ss@h" everything up to the last '@' is masked.
  // Texts without a password come back unchanged.
  for (const Case& c : cases) EXPECT_EQ(Db_MaskService(c.in), c.out) << c.in;
}

// Creating the schema twice returns kDbOk both times, and the check then reports nothing missing.
// A backend that is not configured gets an empty service and is skipped.
TEST(DbSchemaTest, CreatingTwiceChangesNothing) {
  for (const std::string& kind : TestDb_Backends()) {
    std::string service = TestDb_Fresh(kind);
    if (service.empty()) continue;
    ASSERT_EQ(Db_Open(("/@" + service).c_str()), kDbOk) << kind;
    EXPECT_EQ(Db_CreateSchema(Db_Session()), kDbOk) << Db_Session()->LastError();
    EXPECT_EQ(Db_CreateSchema(Db_Session()), kDbOk) << Db_Session()->LastError();
    std::string missing;
    EXPECT_EQ(Db_CheckSchema(Db_Session(), &missing), kDbOk) << missing;
    Db_Close();
  }
}
