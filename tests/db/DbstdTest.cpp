// Personnel, run control, order headers and the calendar lookup, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/DbBak.h"
#include "db/DbErr.h"
#include "db/Dbstd.h"
#include "runtime/Msg.h"
#include "tests/db/DbMelTestSupport.h"
#include "tests/support/TestRun.h"

namespace dbstd_test {

// A short helper that turns an integer field into text for the dump strings.
std::string S(int64_t v) { return std::to_string(v); }

// An empty text becomes SQL NULL, so fixtures can leave a date out. Other values are quoted as
// they are, so they must not contain a quote.
std::string Lit(const std::string& s) { return s.empty() ? "NULL" : "'" + s + "'"; }

// "YYYY-MM-DD HH:MM:SS" -> "yyyymmdd".
std::string Day(const std::string& iso) { return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2); }

// The fixture opens a fresh database of the parameter's backend for each test, as TableTest does.
class StdTest : public TableTest {
 protected:
  // Several run-control rows of one action code are the point of some cases; a unique index that another
  // suite leaves in the shared PostgreSQL test database would refuse them.
  void AllowManyRunControlRows() { TestDb_Exec("DROP INDEX IF EXISTS test_nzp_akz"); }
};

// ---------------------------------------------------------------------------------------------------
// Prv

void StorePerson(const std::string& pnr, const std::string& gvo, const std::string& gbi) {
  // PrvPzm is always 1. Empty start or end dates are stored as NULL.
  TestDb_Exec("insert into Kvs510Prv (PrvPnr,PrvGvo,PrvGbi,PrvPzm) values ('" + pnr + "'," + Lit(gvo) + "," +
              Lit(gbi) + ",1)");
}

// Reads the whole range and returns each person number followed by a comma, so an empty result
// means no rows. It also checks that the loop ends with kDbNoData and that the cursor closes
// cleanly.
std::string Persons(const char* first, const char* last) {
  EXPECT_EQ(Prv_Pnr_Open(first, last), kDbOk);
  std::string got;
  PrvRec r;
  DbStatus st;
  while ((st = Prv_Pnr_Read(&r)) == kDbOk) got += std::string(r.PrvPnr) + ",";
  EXPECT_EQ(st, kDbNoData);
  EXPECT_EQ(Prv_Pnr_Close(), kDbOk);
  return got;
}

TEST_P(StdTest, PersonsOfTheRangeWhoseValidityHasBegunComeInTextOrder) {
  std::string today = Today(0);
  StorePerson("1", Today(-1), "");
  StorePerson("10", today, "");
  StorePerson("2", "", "");                                   // no start: valid
  StorePerson("3", Today(1), "");                             // starts tomorrow
  // The expected results count 13:00 today as not yet begun, while "10", stored at today's
  // midnight, has begun.
  StorePerson("4", today.substr(0, 11) + "13:00:00", "");     // later today: not yet begun
  StorePerson("5", "2000-01-01 00:00:00", Today(-1));         // ended: still delivered
  StorePerson("6", "2000-01-01 00:00:00", "");
  struct Case {
    const char* first;
    const char* last;
    const char* expected;
  };
  // The ranges compare as text, so "10" falls between "1" and "2". "1 " sorts after "1" (a space
  // is below '0') and before "10", which drops "1". A range whose ends are reversed yields
  // nothing. Person 5 has ended but is still delivered.
  const Case cases[] = {
      {"1", "5", "1,10,2,5,"}, {"2", "1", ""}, {"10", "10", "10,"},
      {"", "1", "1,"},  // an empty text is the lowest text, not NULL
      {"0", "9", "1,10,2,5,6,"}, {"1 ", "2", "10,2,"},
  };
  for (const Case& c : cases) EXPECT_EQ(Persons(c.first, c.last), c.expected) << c.first << ".." << c.last;
}

TEST_P(StdTest, APersonComesBackFieldByFieldAndTheCursorSurvivesCommits) {
  WideColumn nam(Pg(), "Kvs510Prv", "PrvNam", 50);
  std::string longName(60, 'n');
  TestDb_Exec("insert into Kvs510Prv (PrvPnr,PrvGvo,PrvGbi,PrvBer,PrvKst,PrvFbe,PrvMmb,PrvZf1,PrvZf2,PrvZf3,PrvDna,"
              "PrvDwn,PrvAwa,PrvAwn,PrvAnw,PrvAvn,PrvAbi,PrvApl,PrvApp,PrvPzm,PrvSta,PrvErf,PrvNam,PrvStr,PrvOrt) "
              "values ('00000001','2003-01-02 00:00:00','2030-12-31 00:00:00',1,'KST','FBE',2,'Z1','Z2','Z3','DNA',"
              "'DWN',3,'AWN',4,'2004-03-01 07:15:30','2004-03-02 16:00:00',5,6,1,-7,'ERF','" + longName +
              "','STR','ORT')");
  StorePerson("00000002", "", "");
  StorePerson("00000003", "", "");
  ASSERT_EQ(Prv_Pnr_Open("00000000", "99999999"), kDbOk);
  PrvRec r;
  memset(&r, 0, sizeof r);
  ASSERT_EQ(Prv_Pnr_Read(&r), kDbOk);
  // Date columns come back as "yyyymmdd" and timestamp columns (PrvAvn, PrvAbi) as 14-digit
  // stamps.
  std::string got = std::string(r.PrvPnr) + "|" + r.PrvGvo + "|" + r.PrvGbi + "|" + S(r.PrvBer) + "|" + r.PrvKst +
                    "|" + r.PrvFbe + "|" + S(r.PrvMmb) + "|" + r.PrvZf1 + "|" + r.PrvZf2 + "|" + r.PrvZf3 + "|" +
                    r.PrvDna + "|" + r.PrvDwn + "|" + S(r.PrvAwa) + "|" + r.PrvAwn + "|" + S(r.PrvAnw) + "|" +
                    r.PrvAvn + "|" + r.PrvAbi + "|" + S(r.PrvApl) + "|" + S(r.PrvApp) + "|" + S(r.PrvPzm) + "|" +
                    S(r.PrvSta) + "|" + r.PrvErf + "|" + r.PrvNam + "|" + r.PrvStr + "|" + r.PrvOrt;
  EXPECT_EQ(got, "00000001|20030102|20301231|1|KST|FBE|2|Z1|Z2|Z3|DNA|DWN|3|AWN|4|20040301071530|20040302160000|"
                 "5|6|1|-7|ERF|" + std::string(50, 'n') + "|STR|ORT");
  // The person loop writes and commits other tables, and persons may go, while the cursor is open.
  ErrRec e;
  memset(&e, 0, sizeof e);
  Db_Copy(e.ErrEdt, "20040301000001");
  // A commit made through another table's write, followed by deleting every person, must not
  // disturb the open cursor. It still delivers persons 2 and 3.
  ASSERT_EQ(Err_PKeyIns(&e), kDbOk);
  TestDb_Exec("delete from Kvs510Prv");
  ASSERT_EQ(Prv_Pnr_Read(&r), kDbOk);
  EXPECT_STREQ(r.PrvPnr, "00000002");
  ASSERT_EQ(Prv_Pnr_Read(&r), kDbOk);
  EXPECT_STREQ(r.PrvPnr, "00000003");
  PrvRec last = r;
  EXPECT_EQ(Prv_Pnr_Read(&r), kDbNoData);
  // Reaching the end of the data leaves the record exactly as the last successful read filled it.
  EXPECT_EQ(memcmp(&last, &r, sizeof r), 0);
  EXPECT_EQ(Prv_Pnr_Close(), kDbOk);
  // Reading after the cursor is closed fails with a negative status.
  EXPECT_LT(Prv_Pnr_Read(&r), 0);  // closed
}

// SQLite keeps any number in an integer column; what a field cannot hold fails the read with a record in
// the message log, and the cursor goes on with the next row. PostgreSQL's integer columns refuse them.
TEST_P(StdTest, AnIntegerItsFieldCannotHoldFailsTheReadWithALogRecord) {
  if (Pg()) GTEST_SKIP() << "PostgreSQL's integer and smallint columns cannot hold these values";
  // The log goes to a temporary directory at error level, so only the failed reads leave records.
  const std::string log = TestDb_TempDir() + "/Msg/Quindrel.Txt";
  Msg_Init(kMsgFehler, log.c_str());
  struct Case {
    const char* column;
    const char* value;   // SQL literal
    const char* stored;  // what the read gives, or "" when it fails
  };
  // An empty expected value means the read must fail. PrvPzm takes the 32-bit range and PrvSta the
  // 16-bit range: 2147483648 and 32768 fail, while both lower bounds fit. 2.75 is cut to 2.
  const Case cases[] = {
      {"PrvPzm", "1e300", ""},
      {"PrvPzm", "-1e300", ""},
      {"PrvPzm", "9e999", ""},                   // infinity
      {"PrvPzm", "-9e999", ""},
      {"PrvPzm", "'99999999999999999999'", ""},  // 20 digits: SQLite stores a REAL
      {"PrvPzm", "9223372036854775807", ""},     // a 64-bit integer, not a 32-bit one
      {"PrvPzm", "2147483648", ""},
      {"PrvPzm", "2147483647", "2147483647"},
      {"PrvPzm", "-2147483648", "-2147483648"},
      {"PrvPzm", "2.75", "2"},
      {"PrvSta", "32768", ""},
      {"PrvSta", "-32768", "-32768"},
  };
  for (const Case& c : cases) {
    TestDb_Exec("delete from Kvs510Prv");
    // The log is removed before each case, so the record count belongs to that case alone.
    remove(log.c_str());
    TestDb_Exec(std::string("insert into Kvs510Prv (PrvPnr,") + c.column + ") values ('1'," + c.value + ")");
    StorePerson("2", "", "");
    ASSERT_EQ(Prv_Pnr_Open("0", "9"), kDbOk);
    PrvRec r;
    memset(&r, 0, sizeof r);
    // The "before" marker shows that a failed read writes no field of the record.
    Db_Copy(r.PrvPnr, "before");
    DbStatus st = Prv_Pnr_Read(&r);
    auto recs = TestRun_LogRecords(log);
    if (*c.stored) {
      EXPECT_EQ(st, kDbOk) << c.value;
      EXPECT_EQ(S(std::string(c.column) == "PrvPzm" ? r.PrvPzm : r.PrvSta), c.stored);
      EXPECT_TRUE(recs.empty()) << c.value;
    } else {
      EXPECT_EQ(st, kDbBadNumber) << c.value;
      EXPECT_STREQ(r.PrvPnr, "before") << "the record stays as it was";
      ASSERT_EQ(recs.size(), 1u) << c.value;
      EXPECT_EQ(recs[0][3], std::string("Message____: ") + c.column);
      EXPECT_EQ(recs[0][4], "Funktion___: Prv_Pnr_Read");
      EXPECT_EQ(recs[0][5], "ErrorCode__: -1722");
    }
    ASSERT_EQ(Prv_Pnr_Read(&r), kDbOk) << c.value;
    EXPECT_STREQ(r.PrvPnr, "2");
    EXPECT_EQ(Prv_Pnr_Close(), kDbOk);
  }
  Msg_Init(0, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Nzp

std::string Dump(const NzpRec& r) {
  // Six numeric fields are joined with no separator, so 1 to 6 appear as "123456" in the expected
  // text.
  return S(r.NzpAkz) + "|" + r.NzpGvn + "|" + r.NzpGbi + "|" + S(r.NzpAak) + S(r.NzpAwt) + S(r.NzpKjh) +
         S(r.NzpKmn) + S(r.NzpKwo) + S(r.NzpKtg) + "|" + S(r.NzpAan) + "|" + S(r.NzpVfh) + "|" + S(r.NzpNfh) + "|" +
         r.NzpAus + "|" + S(r.NzpMrk);
}

// Every row gets the same fixed values, 1 to 9 and 'AUS'. Only the action code, the dates and
// NzpMrk tell rows apart.
void StoreRunControl(int akz, const std::string& gvn, const std::string& gbi, int mrk) {
  TestDb_Exec("insert into Kvs591Nzp (NzpAkz,NzpGvn,NzpGbi,NzpAak,NzpAwt,NzpKjh,NzpKmn,NzpKwo,NzpKtg,NzpAan,NzpVfh,"
              "NzpNfh,NzpAus,NzpMrk) values (" + S(akz) + "," + Lit(gvn) + "," + Lit(gbi) +
              ",1,2,3,4,5,6,7,8,9,'AUS'," + S(mrk) + ")");
}

// A row is taken only when it starts before today's midnight and ends after it. A row that starts
// or ends at midnight today is left out, one ending at noon today is taken, and a missing date on
// either side matches nothing.
TEST_P(StdTest, TheRunControlRowMustHaveBegunBeforeTodayAndEndAfterIt) {
  AllowManyRunControlRows();
  std::string today = Today(0), noon = today.substr(0, 11) + "12:00:00";
  struct Case {
    const char* what;
    std::string gvn, gbi;
    DbStatus status;
  };
  const Case cases[] = {
      {"yesterday to tomorrow", Today(-1), Today(1), kDbOk},
      {"starts today", today, Today(1), kDbNoData},
      {"ends today", Today(-1), today, kDbNoData},
      {"ends at noon today", Today(-1), noon, kDbOk},  // the dates are compared, not their days
      {"no start", "", Today(1), kDbNoData},
      {"no end", Today(-1), "", kDbNoData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDb_Exec("delete from Kvs591Nzp");
    StoreRunControl(1, c.gvn, c.gbi, 10);
    // A valid row with action code 2 is always present, so the read has to select by key.
    StoreRunControl(2, Today(-1), Today(1), 20);
    NzpRec r;
    memset(&r, 0, sizeof r);
    r.NzpAkz = 1;
    std::string before = Dump(r);
    ASSERT_EQ(Nzp_PKeyReadk(&r), c.status);
    if (c.status == kDbOk)
      EXPECT_EQ(Dump(r), "1|" + Day(c.gvn) + "|" + Day(c.gbi) + "|123456|7|8|9|AUS|10");
    else
      EXPECT_EQ(Dump(r), before);
  }
  // Two valid rows: the read fails and takes neither.
  TestDb_Exec("delete from Kvs591Nzp");
  StoreRunControl(1, Today(-2), Today(2), 10);
  StoreRunControl(1, Today(-1), Today(1), 11);
  NzpRec r;
  memset(&r, 0, sizeof r);
  r.NzpAkz = 1;
  std::string before = Dump(r);
  // Two valid rows for one key fail the read with kDbTooManyRows, and neither row is copied into
  // the record.
  EXPECT_EQ(Nzp_PKeyReadk(&r), kDbTooManyRows);
  EXPECT_EQ(Dump(r), before);
}

// The update finds its row by the action code and the validity dates that the read delivered. That
// is why row 10 changes and row 11, with the same code, does not. NzpAak is not written, and
// NzpAdt is set only on the updated row.
TEST_P(StdTest, TheRunStatusGoesBackIntoTheRowTheReadDelivered) {
  AllowManyRunControlRows();
  StoreRunControl(1, Today(-1), Today(1), 10);
  StoreRunControl(1, "2000-01-01 00:00:00", "2001-01-01 00:00:00", 11);
  NzpRec r;
  memset(&r, 0, sizeof r);
  r.NzpAkz = 1;
  ASSERT_EQ(Nzp_PKeyReadk(&r), kDbOk);
  r.NzpAan = 70;
  r.NzpVfh = 71;
  r.NzpNfh = -72;
  Db_Copy(r.NzpAus, "RECORDER");
  r.NzpAak = 99;  // not written back
  ASSERT_EQ(Nzp_PKeyUpd(&r), kDbOk);
  // Committed reads through a second session, so these rows are what the update committed.
  // Booleans show as t/f on PostgreSQL and 1/0 on SQLite.
  EXPECT_EQ(Committed("select NzpMrk,NzpAak,NzpAan,NzpVfh,NzpNfh,NzpAus,NzpAdt is not null from Kvs591Nzp "
                      "order by NzpMrk"),
            (std::vector<std::string>{Pg() ? "10|1|70|71|-72|RECORDER|t" : "10|1|70|71|-72|RECORDER|1",
                                      Pg() ? "11|1|7|8|9|AUS|f" : "11|1|7|8|9|AUS|0"}));
  struct Case {
    const char* gvn;
    const char* gbi;
    DbStatus status;
  };
  // The copied text keeps c_str valid for the cases below.
  std::string gvn = r.NzpGvn;
  // An invalid date or a seven-digit date is rejected as kDbBadStamp before any row is matched.
  // The last case uses row 11's dates, so only that row's NzpAan becomes 80.
  const Case cases[] = {
      {"20000101", "20000101", kDbNoData},  // dates changed since the read
      {"", "", kDbNoData},                  // no row read: empty dates match nothing
      {gvn.c_str(), "", kDbNoData},
      {"20000231", "20010101", kDbBadStamp},
      {"2000011", "20010101", kDbBadStamp},
      {"20000101", "20010101", kDbOk},
  };
  for (const Case& c : cases) {
    NzpRec u = r;
    Db_Copy(u.NzpGvn, c.gvn);
    Db_Copy(u.NzpGbi, c.gbi);
    u.NzpAan = 80;
    EXPECT_EQ(Nzp_PKeyUpd(&u), c.status) << c.gvn << " " << c.gbi;
  }
  EXPECT_EQ(Committed("select NzpAan from Kvs591Nzp order by NzpMrk"), (std::vector<std::string>{"70", "80"}));
}

// ---------------------------------------------------------------------------------------------------
// Apk

std::string Dump(const ApkRec& r) {
  // ApkSme and ApkIme are scaled by 100 so the decimals compare as integers: 12.5 becomes 1250 and
  // -0.25 becomes -25.
  return std::string(r.ApkApk) + "|" + r.ApkBz1 + "|" + r.ApkBz2 + "|" + r.ApkTxt + "|" + S(r.ApkSts) + "|" +
         S(r.ApkSis) + "|" + r.ApkKun + "|" + r.ApkKb1 + "|" + r.ApkKb2 + "|" + r.ApkBgs + "|" + r.ApkEns + "|" +
         S(r.ApkAfo) + "|" + S(r.ApkEaf) + "|" + r.ApkTnr + "|" + r.ApkTb1 + "|" + r.ApkTb2 + "|" + S(r.ApkSme * 100) +
         "|" + S(r.ApkIme * 100) + "|" + r.ApkMee + "|" + r.ApkBdiDate + "|" + r.ApkBdiTime + "|" + r.ApkEdiDate +
         "|" + r.ApkEdiTime + "|" + r.ApkFbe + "|" + r.ApkKst + "|" + r.ApkZf1 + "|" + r.ApkZf2 + "|" + r.ApkZf3 +
         "|" + r.ApkKnz + "|" + S(r.ApkSsn) + "|" + r.ApkDna + "|" + r.ApkDwn + "|" + S(r.ApkSta) + "|" + r.ApkErf +
         "|" + S(r.ApkAba);
}

TEST_P(StdTest, AnOrderIsReadWholeOrClearedBehindItsKey) {
  // A widened ApkTnr lets the 24-character text be stored. The read cuts it to 20, dropping
  // "-cut".
  WideColumn tnr(Pg(), "Kvs501Apk", "ApkTnr", 20);
  TestDb_Exec("insert into Kvs501Apk (ApkApk,ApkBz1,ApkBz2,ApkTxt,ApkSts,ApkSis,ApkKun,ApkKb1,ApkKb2,ApkBgs,ApkEns,"
              "ApkAfo,ApkEaf,ApkTnr,ApkTb1,ApkTb2,ApkSme,ApkIme,ApkMee,ApkBdi,ApkEdi,ApkFbe,ApkKst,ApkZf1,ApkZf2,"
              "ApkZf3,ApkKnz,ApkSsn,ApkDna,ApkDwn,ApkSta,ApkErf,ApkAba) values ('A00000000001','BZ1','BZ2','TXT',"
              "-32768,32767,'KUN','KB1','KB2','2004-03-01 00:00:00','2004-03-31 00:00:00',3,4,"
              "'TNR00000000000000001-cut','TB1','TB2',12.5,-0.25,'MEE','2004-03-01 06:30:15','2004-03-02 17:45:00',"
              "'FBE','KST','ZF1','ZF2','ZF3','K',5,'DNA','DWN',6,'ERF',70000)");
  ApkRec r;
  memset(&r, 0, sizeof r);
  Db_Copy(r.ApkApk, "A00000000001");
  ASSERT_EQ(Apk_PKeyReadk(&r), kDbOk);
  // ApkBdi and ApkEdi each come back split into an 8-digit date and a 6-digit time.
  EXPECT_EQ(Dump(r), "A00000000001|BZ1|BZ2|TXT|-32768|32767|KUN|KB1|KB2|20040301|20040331|3|4|"
                     "TNR00000000000000001|TB1|TB2|1250|-25|MEE|20040301|063015|20040302|174500|FBE|KST|ZF1|ZF2|ZF3|K|"
                     "5|DNA|DWN|6|ERF|70000");
  // A missing order: the key stays, everything else is cleared.
  for (const char* key : {"A00000000002", "", "a00000000001"}) {
    // The lowercase key misses, so the key match is case-sensitive. On any miss, every field
    // except the key must equal a zeroed record.
    ApkRec m = r;
    Db_Copy(m.ApkApk, key);
    EXPECT_EQ(Apk_PKeyReadk(&m), kDbNoData);
    ApkRec cleared;
    memset(&cleared, 0, sizeof cleared);
    Db_Copy(cleared.ApkApk, key);
    EXPECT_EQ(Dump(m), Dump(cleared));
    EXPECT_EQ(Dump(m).substr(0, strlen(key) + 5), std::string(key) + "||||0");
  }
}

// ---------------------------------------------------------------------------------------------------
// Bak_Offset_Read

TEST_P(StdTest, TheCalendarDayNDaysOnIsLookedUpByDateArithmetic) {
  // BakJhr numbers the rows 1 to 11 in the order they are inserted. The other fields are always 2
  // to 6, so a dump identifies the row.
  const char* days[] = {"1900-02-28", "1900-03-01", "2000-02-28", "2000-02-29", "2003-12-31", "2004-01-01",
                        "2004-02-28", "2004-02-29", "2004-03-01", "2004-12-31", "2005-01-01"};
  int n = 0;
  for (const char* d : days) {
    n++;
    TestDb_Exec(std::string("insert into KvSystem.Kvs133Bak (BakDtm,BakJhr,BakMon,BakTag,BakWch,BakWtg,BakJtg) "
                            "values ('") + d + " 00:00:00'," + S(n) + ",2,3,4,5,6)");
  }
  struct Case {
    const char* date;
    int32_t n;
    DbStatus status;
    const char* day;
  };
  // The offset is counted in calendar days, not in rows. From 20040301, one day on is 20040302,
  // which is missing, so the result is kDbNoData. 1900 has no 29 February, while 2000 does. 36524
  // days after 1900-03-01 is 2000-02-29. Invalid dates, and results beyond 9999-12-31 or before
  // 0001-01-01, give kDbBadStamp.
  const Case cases[] = {
      {"20040229", -1, kDbOk, "20040228"}, {"20040229", 0, kDbOk, "20040229"},
      {"20040229", 1, kDbOk, "20040301"},  {"20040301", -2, kDbOk, "20040228"},
      {"20031231", 1, kDbOk, "20040101"},  {"20040101", -1, kDbOk, "20031231"},
      {"20040101", 365, kDbOk, "20041231"}, {"20040101", 366, kDbOk, "20050101"},
      {"19000228", 1, kDbOk, "19000301"},  {"20000228", 1, kDbOk, "20000229"},
      {"20050101", -367, kDbOk, "20031231"}, {"19000301", 36524, kDbOk, "20000229"},
      {"20040302", 0, kDbNoData, nullptr},  // not in the calendar
      {"20040301", 1, kDbNoData, nullptr},
      {"", 0, kDbNoData, nullptr},
      {"20040230", 0, kDbBadStamp, nullptr}, {"2004022", 1, kDbBadStamp, nullptr},
      {"2004022x", 1, kDbBadStamp, nullptr}, {"99991231", 1, kDbBadStamp, nullptr},
      {"00010101", -1, kDbBadStamp, nullptr},
  };
  for (const Case& c : cases) {
    BakRec r;
    memset(&r, 0, sizeof r);
    Db_Copy(r.BakDtm, "kept");
    EXPECT_EQ(Bak_Offset_Read(c.date, c.n, &r), c.status) << c.date << " " << c.n;
    // On any failure BakDtm keeps "kept", so no field is written.
    EXPECT_STREQ(r.BakDtm, c.day ? c.day : "kept") << c.date << " " << c.n;
  }
  BakRec r;
  ASSERT_EQ(Bak_Offset_Read("20040228", 1, &r), kDbOk);
  // 20040229 is the eighth day inserted, so BakJhr is 8, followed by the fixed fields 2 to 6.
  EXPECT_EQ(std::string(r.BakDtm) + "|" + S(r.BakJhr) + S(r.BakMon) + S(r.BakTag) + S(r.BakWch) + S(r.BakWtg) +
                S(r.BakJtg),
            "20040229|823456");
}

// Dat_DayOffset: the date itself where the calendar lacks the day.
TEST_P(StdTest, ADayOffsetStepsThroughTheCalendarOrKeepsTheDate) {
  TestDb_Exec("INSERT INTO KvSystem.Kvs133Bak VALUES ('2004-12-30 00:00:00', 2004, 12, 30, 53, 4, 365)");
  TestDb_Exec("INSERT INTO KvSystem.Kvs133Bak VALUES ('2004-12-31 00:00:00', 2004, 12, 31, 53, 5, 366)");
  // The two bytes past the 9-byte result are filled with 'G' to show the call writes no further
  // than that.
  char out[9 + 2];

  // Without 1 January 2005 in the calendar the date stays where it was.
  memset(out, 'G', sizeof out);
  // When the calendar lacks the target day, the input date is copied to the output and the call
  // returns kDbNoData.
  EXPECT_EQ(Dat_DayOffset("20041231", 1, out), kDbNoData);
  EXPECT_STREQ(out, "20041231");
  EXPECT_EQ(std::string(out + 9, 2), "GG");

  TestDb_Exec("INSERT INTO KvSystem.Kvs133Bak VALUES ('2005-01-01 00:00:00', 2005, 1, 1, 53, 6, 1)");
  EXPECT_EQ(Dat_DayOffset("20041231", 1, out), kDbOk);
  EXPECT_STREQ(out, "20050101");
  EXPECT_EQ(Dat_DayOffset("20041231", -1, out), kDbOk);
  EXPECT_STREQ(out, "20041230");
  EXPECT_EQ(Dat_DayOffset("20041231", 0, out), kDbOk);
  EXPECT_STREQ(out, "20041231");
  EXPECT_EQ(Dat_DayOffset("20050101", -2, out), kDbOk);
  EXPECT_STREQ(out, "20041230");

  // The result may go into the date's own buffer.
  char day[9] = "20041231";
  // Passing the same buffer as input and output works. The second step from 20050101 has no
  // calendar day, so the date stays as it is.
  EXPECT_EQ(Dat_DayOffset(day, 1, day), kDbOk);
  EXPECT_STREQ(day, "20050101");
  EXPECT_EQ(Dat_DayOffset(day, 1, day), kDbNoData);
  EXPECT_STREQ(day, "20050101");
}

// The suite runs once for each backend that TestDb_Backends lists.
INSTANTIATE_TEST_SUITE_P(Backends, StdTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace dbstd_test
