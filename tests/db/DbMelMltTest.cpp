// The work list: insert, delete, highest number and the list cursor, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/DbMlt.h"
#include "tests/db/DbMelTestSupport.h"

namespace db_mel_mlt_test {

const char* kStamp = "20040301120000";

MltRec Entry(int32_t lfn, const char* date, const char* time, const char* obj) {
  MltRec r;
  memset(&r, 0, sizeof r);
  Db_Copy(r.MltErf, "Nza_MPA");
  Db_Copy(r.MltDat, kStamp);
  r.MltLfn = lfn;
  Db_Copy(r.MltObj, obj);
  Db_Copy(r.MltPnr, "00000042");
  Db_Copy(r.MltMdtDate, date);
  Db_Copy(r.MltMdtTime, time);
  return r;
}

// Every field, in declaration order.
std::string Dump(const MltRec& r) {
  return std::string(r.MltErf) + "|" + r.MltDat + "|" + std::to_string(r.MltLfn) + "|" + r.MltObj + "|" +
         r.MltPnr + "|" + r.MltApl + "|" + r.MltApk + "|" + r.MltApp + "|" + r.Mlt00E + r.Mlt00R + r.Mlt00A +
         r.Mlt00S + r.Mlt00U + r.MltBkg + r.MltPbe + "|" + r.MltArg + "|" + r.MltEmo + "|" + r.MltTtp + "|" +
         std::to_string(r.MltWoc) + "|" + std::to_string(r.MltWtg) + "|" + std::to_string(r.MltJtg) + "|" +
         r.MltJwo + "|" + r.MltMdtDate + "|" + r.MltMdtTime + "|" + r.MltUbg;
}

// The numbers of the list (owner "Nza_MPA", stamp) as the cursor delivers them.
std::string ReadList(const char* stamp) {
  MltRec key = Entry(0, "", "", "");
  EXPECT_EQ(Mlt_ErfDat_Open(&key, stamp), kDbOk);
  std::string got;
  MltRec r;
  DbStatus st;
  while ((st = Mlt_ErfDat_Read(&r)) == kDbOk) got += (got.empty() ? "" : ",") + std::to_string(r.MltLfn);
  EXPECT_EQ(st, kDbNoData);
  EXPECT_EQ(Mlt_ErfDat_Close(), kDbOk);
  return got;
}

class MltTest : public TableTest {};

TEST_P(MltTest, AnEntryComesBackFieldByField) {
  MltRec in = Entry(7, "20040301", "071530", "KM");
  Db_Copy(in.MltApl, "APL0000001");
  Db_Copy(in.MltApk, "APK000000001");
  Db_Copy(in.MltApp, "00010");
  // Distinct flags show that Mlt00U and Mlt00S, selected in swapped order, land in their own fields.
  Db_Copy(in.Mlt00E, "1");
  Db_Copy(in.Mlt00R, "2");
  Db_Copy(in.Mlt00A, "3");
  Db_Copy(in.Mlt00S, "4");
  Db_Copy(in.Mlt00U, "5");
  Db_Copy(in.MltBkg, "6");
  Db_Copy(in.MltPbe, "7");
  Db_Copy(in.MltArg, "ARG0000001");
  Db_Copy(in.MltEmo, "EMO0000001");
  Db_Copy(in.MltTtp, "TT1");
  in.MltWoc = 10;
  in.MltWtg = -3;
  in.MltJtg = 61;
  Db_Copy(in.MltJwo, "2004");
  Db_Copy(in.MltUbg, "UBG01");
  ASSERT_EQ(Mlt_PKeyIns(&in), kDbOk);

  MltRec key = Entry(0, "", "", "");
  ASSERT_EQ(Mlt_ErfDat_Open(&key, kStamp), kDbOk);
  MltRec out;
  memset(&out, 'x', sizeof out);
  out.MltErf[8] = out.MltDat[14] = '\0';
  ASSERT_EQ(Mlt_ErfDat_Read(&out), kDbOk);
  EXPECT_EQ(Dump(out), Dump(in));
  // Past the last entry the record stays as it is.
  MltRec before = out;
  EXPECT_EQ(Mlt_ErfDat_Read(&out), kDbNoData);
  EXPECT_EQ(Dump(out), Dump(before));
  EXPECT_EQ(Mlt_ErfDat_Close(), kDbOk);
  // The run stamp is stored as text; the event time as a date.
  EXPECT_EQ(TestDb_Rows("select MltDat, MltMdt from Kvs561Mlt"),
            std::vector<std::string>{"20040301120000|2004-03-01 07:15:30"});
}

TEST_P(MltTest, TheEventStampIsDateAndTimeJoinedAsEightAndSixCharacters) {
  struct Case {
    const char* date;
    const char* time;
    DbStatus status;
    const char* stored;  // the column, or nothing when the insert fails
    const char* read;    // date and time as read back
  };
  const Case cases[] = {
      {"20040301", "235959", kDbOk, "2004-03-01 23:59:59", "20040301|235959"},
      {"20040301", "", kDbOk, "2004-03-01 00:00:00", "20040301|000000"},  // a date alone is midnight
      {"", "", kDbOk, "<NULL>", "|"},                                     // no stamp at all is NULL
      {"20040301", "0700", kDbBadStamp, nullptr, nullptr},               // "20040301  0700"
      {"20040230", "000000", kDbBadStamp, nullptr, nullptr},
  };
  int lfn = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + "/" + c.time);
    MltRec in = Entry(++lfn, c.date, c.time, "KM");
    ASSERT_EQ(Mlt_PKeyIns(&in), c.status);
    std::vector<std::string> rows =
        TestDb_Rows("select MltMdt from Kvs561Mlt where MltLfn=" + std::to_string(lfn));
    if (!c.stored) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], c.stored);
  }
  MltRec key = Entry(0, "", "", "");
  ASSERT_EQ(Mlt_ErfDat_Open(&key, kStamp), kDbOk);
  std::vector<std::string> read;
  MltRec r;
  while (Mlt_ErfDat_Read(&r) == kDbOk) read.push_back(std::string(r.MltMdtDate) + "|" + r.MltMdtTime);
  Mlt_ErfDat_Close();
  // In list order: by time, the entry without a stamp last.
  EXPECT_EQ(read, (std::vector<std::string>{"20040301|000000", "20040301|235959", "|"}));
}

TEST_P(MltTest, TheListComesByTimeThenNumberAndOnlyItsOwn) {
  struct Row {
    const char* dat;
    int32_t lfn;
    const char* time;
  };
  const Row rows[] = {
      {kStamp, 999, "120000"},           // the booking-pair departure follows every entry of its second
      {kStamp, 3, "120000"},
      {kStamp, 1, "070000"},
      {kStamp, 2, "120000"},
      {kStamp, 4, ""},                   // midnight of the day: first
      {"20040301120001", 1, "060000"},   // another pass's list
  };
  for (const Row& r : rows) {
    MltRec e = Entry(r.lfn, "20040301", r.time, "KM");
    Db_Copy(e.MltDat, r.dat);
    ASSERT_EQ(Mlt_PKeyIns(&e), kDbOk);
  }
  EXPECT_EQ(ReadList(kStamp), "4,1,2,3,999");
  EXPECT_EQ(ReadList("20040301120001"), "1");
  EXPECT_EQ(ReadList("20040301115959"), "");
}

TEST_P(MltTest, MaxLfnLeavesTheCounterWhenThereIsNoMaximum) {
  for (int32_t lfn : {3, 999, 12}) {
    MltRec e = Entry(lfn, "20040301", "070000", "KM");
    ASSERT_EQ(Mlt_PKeyIns(&e), kDbOk);
  }
  MltRec other = Entry(5000, "20040301", "070000", "KM");
  Db_Copy(other.MltErf, "Other");
  ASSERT_EQ(Mlt_PKeyIns(&other), kDbOk);

  struct Case {
    const char* stamp;
    const char* owner;
    int32_t given;
    int32_t expected;
  };
  const Case cases[] = {
      {kStamp, "Nza_MPA", 0, 999},
      {kStamp, "Nza_MPA", 5000, 999},     // the maximum replaces whatever was given
      {"20040301120001", "Nza_MPA", 0, 0},  // an empty list keeps the caller's value
      {"20040301120001", "Nza_MPA", 17, 17},
      {kStamp, "Other", 0, 5000},
      {kStamp, "", 4, 4},
  };
  for (const Case& c : cases) {
    int32_t counter = c.given;
    Mlt_MaxLfn(c.stamp, c.owner, &counter);
    EXPECT_EQ(counter, c.expected) << c.stamp << " " << c.owner;
  }
  // A read that fails keeps it as well.
  Db_Close();
  int32_t counter = 8;
  Mlt_MaxLfn(kStamp, "Nza_MPA", &counter);
  EXPECT_EQ(counter, 8);
}

TEST_P(MltTest, DeletesCommitOneByOneAndAMissingKeyChangesNothing) {
  for (int32_t lfn : {1, 2}) {
    MltRec e = Entry(lfn, "20040301", "070000", "KM");
    ASSERT_EQ(Mlt_PKeyIns(&e), kDbOk);
  }
  MltRec gone = Entry(1, "", "", "");
  EXPECT_EQ(Mlt_PKeyDel(&gone), kDbOk);
  EXPECT_EQ(Mlt_PKeyDel(&gone), kDbNoData);
  MltRec wrongStamp = Entry(2, "", "", "");
  Db_Copy(wrongStamp.MltDat, "20040301120001");
  EXPECT_EQ(Mlt_PKeyDel(&wrongStamp), kDbNoData);
  // A failing insert in between does not disturb what was committed.
  MltRec bad = Entry(3, "2004", "999999", "KM");
  EXPECT_EQ(Mlt_PKeyIns(&bad), kDbBadStamp);
  MltRec next = Entry(4, "20040302", "000000", "GH");
  EXPECT_EQ(Mlt_PKeyIns(&next), kDbOk);
  EXPECT_EQ(Committed("select MltLfn, MltObj from Kvs561Mlt order by MltLfn"),
            (std::vector<std::string>{"2|KM", "4|GH"}));
}

TEST_P(MltTest, TheCursorKeepsItsRowsWhileTheListIsDeletedAndRefilled) {
  for (int32_t lfn = 1; lfn <= 5; lfn++) {
    char time[7];
    snprintf(time, sizeof time, "%02d0000", 6 + lfn);
    MltRec e = Entry(lfn, "20040301", time, "KM");
    ASSERT_EQ(Mlt_PKeyIns(&e), kDbOk);
  }
  MltRec key = Entry(0, "", "", "");
  ASSERT_EQ(Mlt_ErfDat_Open(&key, kStamp), kDbOk);
  MltRec r;
  ASSERT_EQ(Mlt_ErfDat_Read(&r), kDbOk);
  std::string got = std::to_string(r.MltLfn);
  // The break merge and the cleanup delete entries of the list while reading it; every delete commits.
  for (int32_t lfn = 1; lfn <= 5; lfn++) {
    MltRec d = Entry(lfn, "", "", "");
    ASSERT_EQ(Mlt_PKeyDel(&d), kDbOk);
  }
  MltRec later = Entry(6, "20040301", "050000", "KM");
  ASSERT_EQ(Mlt_PKeyIns(&later), kDbOk);
  DbStatus st;
  while ((st = Mlt_ErfDat_Read(&r)) == kDbOk) got += "," + std::to_string(r.MltLfn);
  EXPECT_EQ(st, kDbNoData);
  EXPECT_EQ(got, "1,2,3,4,5");
  EXPECT_EQ(Mlt_ErfDat_Close(), kDbOk);
  EXPECT_EQ(ReadList(kStamp), "6");
  // A closed cursor delivers nothing.
  EXPECT_LT(Mlt_ErfDat_Read(&r), 0);
}

TEST_P(MltTest, LongerColumnValuesAreCutToTheirFields) {
  WideColumn wide(Pg(), "Kvs561Mlt", "MltArg", 10);
  WideColumn wideObj(Pg(), "Kvs561Mlt", "MltObj", 3);
  TestDb_Exec("insert into Kvs561Mlt (MltErf, MltDat, MltLfn, MltObj, MltArg, MltMdt) values "
              "('Nza_MPA', '20040301120000', 1, 'KMXXXX', 'ARG4567890-and-more', '2004-03-01 07:00:00')");
  MltRec key = Entry(0, "", "", "");
  ASSERT_EQ(Mlt_ErfDat_Open(&key, kStamp), kDbOk);
  MltRec r;
  ASSERT_EQ(Mlt_ErfDat_Read(&r), kDbOk);
  EXPECT_STREQ(r.MltArg, "ARG4567890");
  EXPECT_STREQ(r.MltObj, "KMX");
  EXPECT_STREQ(r.MltEmo, "");  // NULL reads as the empty text
  EXPECT_EQ(r.MltWoc, 0);      // and as 0
  Mlt_ErfDat_Close();
}

INSTANTIATE_TEST_SUITE_P(Backends, MltTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace db_mel_mlt_test
