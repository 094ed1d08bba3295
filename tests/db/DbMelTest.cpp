// Message state, markers, error protocol, calendar range, attendance, time model and breaks, on both
// backends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db/DbBak.h"
#include "db/DbErr.h"
#include "db/DbMel.h"
#include "db/DbTag.h"
#include "nzm/PersonDay.h"
#include "tests/db/DbMelTestSupport.h"

namespace db_mel_test {

// Decimal text of an integer, used both to build SQL literals and to join record fields for
// comparison.
std::string S(int64_t v) { return std::to_string(v); }

// SQL literal of a text, or NULL for nullptr.
std::string Lit(const char* s) { return s ? "'" + std::string(s) + "'" : std::string("NULL"); }

// Every test below runs once per backend (see the instantiation at the end), so expected texts
// that differ by backend are picked with Pg().
class MelTest : public TableTest {};

// ---------------------------------------------------------------------------------------------------
// Map

std::string Dump(const MapRec& r) {
  // The sixteen flag fields Map00E..Map016 are joined without separators, so one '|' field such as
  // "abcdefghijklmnop" holds all of them. Empty text fields show as adjacent '|'.
  return S(r.MapBnr) + "|" + r.MapObj + "|" + r.MapPnr + "|" + r.MapApl + "|" + r.MapApk + "|" + r.MapApp + "|" +
         r.Map00E + r.Map00R + r.Map00A + r.Map00U + r.Map00S + r.Map006 + r.Map007 + r.Map008 + r.Map009 +
         r.Map010 + r.Map011 + r.Map012 + r.Map013 + r.Map014 + r.Map015 + r.Map016 + "|" + r.MapMdt + "|" +
         r.MapMzt + "|" + r.MapErf + "|" + r.MapSts + "|" + r.MapUbg + "|" + r.MapTnr;
}

// Writes a row straight through SQL, bypassing the module under test. The flags get 'a'..'p', and
// APL/APK/P/TNR carry the running number so each row is recognisable in a dump. A nullptr stamp
// becomes NULL through Lit.
void StoreMap(int bnr, const char* obj, const char* pnr, const char* mdt, const char* mzt) {
  TestDb_Exec("insert into Kvs565Map (MapBnr,MapObj,MapPnr,MapApl,MapApk,MapApp,Map00E,Map00R,Map00A,Map00U,"
              "Map00S,Map006,Map007,Map008,Map009,Map010,Map011,Map012,Map013,Map014,Map015,Map016,MapMdt,"
              "MapMzt,MapErf,MapSts,MapUbg,MapTnr) values (" +
              S(bnr) + ",'" + obj + "','" + pnr + "','APL" + S(bnr) + "','APK" + S(bnr) + "','P" + S(bnr) +
              "','a','b','c','d','e','f','g','h','i','j','k','l','m','n','o','p'," + Lit(mdt) + "," + Lit(mzt) +
              ",'ERF','1','UBG','TNR" + S(bnr) + "')");
}

// Rows 4 (object MPB) and 5 (person P2) must not appear: the cursor is bound to person P1 and, as
// the expectation shows, to object type MPA.
TEST_P(MelTest, MessageStateComesByDateThenTimeFromTheirOwnColumns) {
  // Ordered by the date's day and the time column's time of day, not by either column's full value.
  StoreMap(1, "MPA", "P1", "2004-03-02 00:00:00", "2004-01-01 06:00:00");
  // Row 2's full date value (23:00) is later than row 3's (01:00), yet row 2 comes first because
  // its time column says 08:00 against 09:00.
  StoreMap(2, "MPA", "P1", "2004-03-01 23:00:00", "2004-12-31 08:00:00");
  StoreMap(3, "MPA", "P1", "2004-03-01 01:00:00", "2003-01-01 09:00:00");
  StoreMap(4, "MPB", "P1", "2004-03-01 00:00:00", "2004-03-01 00:00:00");
  StoreMap(5, "MPA", "P2", "2004-03-01 00:00:00", "2004-03-01 00:00:00");
  StoreMap(6, "MPA", "P1", nullptr, nullptr);  // no date: last
  // The open takes only the person, so the MPA filter comes from the cursor itself.
  ASSERT_EQ(Map_ObjPnr_Open("P1"), kDbOk);
  MapRec r;
  // Zeroed so that fields the read does not set dump as empty texts.
  memset(&r, 0, sizeof r);
  std::vector<std::string> got;
  // Kept so the loop's final status can be checked as kDbNoData rather than an error.
  DbStatus st;
  while ((st = Map_ObjPnr_Read(&r)) == kDbOk) got.push_back(Dump(r));
  EXPECT_EQ(st, kDbNoData);
  // The stamps come back as YYYYMMDD and HHMMSS texts taken from separate columns, and NULL stamps
  // as empty texts.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "2|MPA|P1|APL2|APK2|P2|abcdefghijklmnop|20040301|080000|ERF|1|UBG|TNR2",
                     "3|MPA|P1|APL3|APK3|P3|abcdefghijklmnop|20040301|090000|ERF|1|UBG|TNR3",
                     "1|MPA|P1|APL1|APK1|P1|abcdefghijklmnop|20040302|060000|ERF|1|UBG|TNR1",
                     "6|MPA|P1|APL6|APK6|P6|abcdefghijklmnop|||ERF|1|UBG|TNR6"}));
  EXPECT_EQ(Map_ObjPnr_Close(), kDbOk);

  // Past the end, the six leading fields come from the host values: those of the last row fetched ...
  ASSERT_EQ(Map_ObjPnr_Open("P1"), kDbOk);
  ASSERT_EQ(Map_ObjPnr_Read(&r), kDbOk);
  MapRec mine;
  memset(&mine, 0, sizeof mine);
  // Marker values in a fresh record show which fields the failed read overwrites and which it
  // leaves alone.
  Db_Copy(mine.MapTnr, "mine");
  Db_Copy(mine.Map00E, "z");
  // The first read fetched row 2, and these three fetch rows 3, 1 and 6, so row 6 is the last row
  // fetched.
  for (int i = 0; i < 3; i++) ASSERT_EQ(Map_ObjPnr_Read(&r), kDbOk);
  EXPECT_EQ(Map_ObjPnr_Read(&mine), kDbNoData);
  // Only MapBnr, MapObj, MapPnr, MapApl, MapApk and MapApp are filled, all from row 6. Map00E
  // keeps "z", MapTnr keeps "mine", and the other zeroed fields stay empty.
  EXPECT_EQ(Dump(mine), "6|MPA|P1|APL6|APK6|P6|z||||||mine");
  Map_ObjPnr_Close();
  // ... or, when nothing was fetched, the object type and person the open bound.
  ASSERT_EQ(Map_ObjPnr_Open("P9"), kDbOk);
  EXPECT_EQ(Map_ObjPnr_Read(&mine), kDbNoData);
  // MapObj and MapPnr come from the open's binding (MPA, P9). MapBnr, MapApl, MapApk and MapApp
  // still hold row 6's values from the previous cursor's last fetch.
  EXPECT_EQ(Dump(mine), "6|MPA|P9|APL6|APK6|P6|z||||||mine");
  Map_ObjPnr_Close();
}

// ---------------------------------------------------------------------------------------------------
// Mrk

MrkRec Marker(const char* kng, const char* apl, const char* pnr, int32_t bnr, const char* mdt) {
  MrkRec r;
  memset(&r, 0, sizeof r);
  Db_Copy(r.MrkKng, kng);
  Db_Copy(r.MrkApl, apl);
  Db_Copy(r.MrkApk, "000000000000");
  Db_Copy(r.MrkApp, "00000");
  Db_Copy(r.MrkPnr, pnr);
  r.MrkBnr = bnr;
  Db_Copy(r.MrkMdt, mdt);
  Db_Copy(r.MrkObj, "OBJ");
  return r;
}

std::string Dump(const MrkRec& r) {
  return std::string(r.MrkKng) + "|" + r.MrkApl + "|" + r.MrkApk + "|" + r.MrkApp + "|" + r.MrkPnr + "|" +
         S(r.MrkBnr) + "|" + r.MrkMdt + "|" + r.MrkObj + "|" + r.MrkEsb;
}

// The key is the name, APL, person and number; the stamp the caller passes does not take part.
TEST_P(MelTest, AMarkerIsReadByItsKeyWithoutItsText) {
  MrkRec in = Marker("NZM", "0000000000", "P1", 0, "20040301070000");
  ASSERT_EQ(Mrk_PKeyIns(&in), kDbOk);
  // The text is set behind the module's back, so the read can be shown not to return it.
  TestDb_Exec("update Kvs563Mrk set MrkEsb='PZMKOR'");
  MrkRec r = Marker("NZM", "0000000000", "P1", 0, "");
  Db_Copy(r.MrkObj, "");
  Db_Copy(r.MrkEsb, "mine");
  ASSERT_EQ(Mrk_PKeyRead(&r), kDbOk);
  // The read filled the stamp and the object, which had been blanked before the call, but MrkEsb
  // still holds "mine".
  EXPECT_EQ(Dump(r), "NZM|0000000000|000000000000|00000|P1|0|20040301070000|OBJ|mine");
  // A missing key leaves the record as it was.
  for (MrkRec key : {Marker("NZA", "0000000000", "P1", 0, "x"), Marker("NZM", "0000000000", "P1", 1, "x"),
                     Marker("NZM", "0000000000", "P2", 0, "x"), Marker("NZM", "000000000", "P1", 0, "x")}) {
    std::string before = Dump(key);
    EXPECT_EQ(Mrk_PKeyRead(&key), kDbNoData);
    EXPECT_EQ(Dump(key), before);
  }
  // Two markers of one key (at different times): the read takes neither.
  MrkRec twin = Marker("NZM", "0000000000", "P1", 0, "20040302070000");
  ASSERT_EQ(Mrk_PKeyIns(&twin), kDbOk);
  MrkRec t = Marker("NZM", "0000000000", "P1", 0, "");
  std::string before = Dump(t);
  // With two matches the read reports kDbTooManyRows and must leave every field of the record
  // unchanged.
  EXPECT_EQ(Mrk_PKeyRead(&t), kDbTooManyRows);
  EXPECT_EQ(Dump(t), before);
}

// The expected results are evaluated in order. The fifth case repeats the first case's key and
// stamp, so it must fail as a duplicate after the first succeeded.
TEST_P(MelTest, MarkerWritesStoreTheStampAndCommitOneByOne) {
  struct Case {
    MrkRec rec;
    DbStatus status;
  };
  const Case cases[] = {
      {Marker("NZA", "APL1", "P1", 1, "20040301070000"), kDbOk},
      {Marker("NZA", "APL1", "P1", 2, ""), kDbOk},                  // no stamp: NULL
      {Marker("NZA", "APL1", "P1", 3, "20040301"), kDbOk},          // a date alone: midnight
      {Marker("NZA", "APL1", "P1", 4, "20041301070000"), kDbBadStamp},
      {Marker("NZA", "APL1", "P1", 1, "20040301070000"), kDbDuplicate},
  };
  // Each case is copied because the insert takes a non-const pointer.
  for (Case c : cases) EXPECT_EQ(Mrk_PKeyIns(&c.rec), c.status) << c.rec.MrkBnr << " " << c.rec.MrkMdt;
  MrkRec gone = Marker("NZA", "APL1", "P1", 2, "");
  // Number 2 is the marker stored without a stamp. The second delete finds nothing.
  EXPECT_EQ(Mrk_PKeyDel(&gone), kDbOk);
  EXPECT_EQ(Mrk_PKeyDel(&gone), kDbNoData);
  // Left behind: number 1 with its stamp, and number 3 at midnight. The bad stamp stored nothing,
  // and MrkDat is filled on insert. The boolean prints as 't' on PostgreSQL and '1' elsewhere.
  EXPECT_EQ(Committed("select MrkBnr, MrkMdt, MrkObj, MrkEsb, MrkDat is not null from Kvs563Mrk order by MrkBnr"),
            (std::vector<std::string>{Pg() ? "1|2004-03-01 07:00:00|OBJ|<NULL>|t" : "1|2004-03-01 07:00:00|OBJ|<NULL>|1",
                                      Pg() ? "3|2004-03-01 00:00:00|OBJ|<NULL>|t" : "3|2004-03-01 00:00:00|OBJ|<NULL>|1"}));
}

// While the cursor is open, each fetched marker is deleted and a new NZM marker is inserted. The
// fetched rows must be exactly the four present at open.
TEST_P(MelTest, TheMarkerCursorKeepsItsRowsInGroupOrderWhileMarkersAreDeleted) {
  const MrkRec rows[] = {
      Marker("NZM", "B", "P1", 0, "20040301070000"), Marker("NZM", "A", "P2", 0, "20040302070000"),
      Marker("NZM", "A", "P1", 0, "20040301080000"), Marker("NZM", "A", "P3", 0, ""),
      Marker("NZA", "A", "P1", 0, "20040301060000"),
  };
  // Only the NZM markers are read below; the NZA marker must survive untouched.
  for (MrkRec r : rows) ASSERT_EQ(Mrk_PKeyIns(&r), kDbOk);
  // The cursor, unlike Mrk_PKeyRead, returns the text column, as P2's expected "PZMKOR" shows.
  TestDb_Exec("update Kvs563Mrk set MrkEsb='PZMKOR' where MrkPnr='P2'");
  ASSERT_EQ(Mrk_Kng_Open("NZM"), kDbOk);
  std::vector<std::string> got;
  MrkRec r;
  while (Mrk_Kng_Read(&r) == kDbOk) {
    got.push_back(Dump(r));
    MrkRec copy = r;
    ASSERT_EQ(Mrk_PKeyDel(&copy), kDbOk);
    // The added markers have APL "0", which would sort before "A", and distinct numbers 1..4 so
    // that none collides as a duplicate. None of them is ever fetched.
    MrkRec added = Marker("NZM", "0", "P9", (int32_t)got.size(), "20040301000000");
    ASSERT_EQ(Mrk_PKeyIns(&added), kDbOk);
  }
  EXPECT_EQ(Mrk_Kng_Close(), kDbOk);
  // The order is APL "A" before "B". Within A the rows come P1, P2, P3, and the marker without a
  // stamp still appears.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "NZM|A|000000000000|00000|P1|0|20040301080000|OBJ|",
                     "NZM|A|000000000000|00000|P2|0|20040302070000|OBJ|PZMKOR",
                     "NZM|A|000000000000|00000|P3|0||OBJ|",
                     "NZM|B|000000000000|00000|P1|0|20040301070000|OBJ|"}));
  // All four fetched NZM markers were deleted; only the NZA marker and the four additions remain.
  EXPECT_EQ(Committed("select MrkKng, MrkPnr from Kvs563Mrk order by MrkKng, MrkBnr"),
            (std::vector<std::string>{"NZA|P1", "NZM|P9", "NZM|P9", "NZM|P9", "NZM|P9"}));
}

// ---------------------------------------------------------------------------------------------------
// Err

ErrRec Protocol(const char* ber, const char* edt, const char* fun, const char* pnr, int fnr) {
  ErrRec r;
  memset(&r, 0, sizeof r);
  Db_Copy(r.ErrErf, "REC12345");
  Db_Copy(r.ErrEdt, edt);
  Db_Copy(r.ErrBer, ber);
  Db_Copy(r.ErrPnr, pnr);
  Db_Copy(r.ErrApl, "APL");
  Db_Copy(r.ErrApk, "APK");
  Db_Copy(r.ErrApp, "APP");
  r.ErrFnr = fnr;
  r.ErrBnr = -2;
  Db_Copy(r.ErrPgm, "Nza_MPA");
  Db_Copy(r.ErrFun, fun);
  Db_Copy(r.ErrObj, "OBJ");
  return r;
}

TEST_P(MelTest, ProtocolRowsAreWrittenWholeAndDeletedByAreaDayFunctionAndPerson) {
  ErrRec whole = Protocol("BDE", "20040301000001", "NZM", "P1", 7004);
  ASSERT_EQ(Err_PKeyIns(&whole), kDbOk);
  // The stored stamp is the ISO form of the 14-digit input.
  EXPECT_EQ(TestDb_Rows("select ErrErf,ErrEdt,ErrBer,ErrPnr,ErrApl,ErrApk,ErrApp,ErrFnr,ErrBnr,ErrPgm,ErrFun,"
                        "ErrObj from Kvs554Err"),
            std::vector<std::string>{"REC12345|2004-03-01 00:00:01|BDE|P1|APL|APK|APP|7004|-2|Nza_MPA|NZM|OBJ"});
  struct Row {
    const char* ber;
    const char* edt;
    const char* fun;
    const char* pnr;
    bool deleted;
  };
  // A row is deleted only if it has area BDE, function NZM, person P1 and a stamp on 2004-03-01. A
  // date alone counts as midnight, and 23:59:59 still belongs to the day, while the neighbouring
  // seconds and an empty stamp do not.
  const Row rows[] = {
      {"BDE", "20040301", "NZM", "P1", true},
      {"BDE", "20040301235959", "NZM", "P1", true},
      {"XYZ", "20040301000001", "NZM", "P1", false},
      {"BDE", "20040301000001", "NZA", "P1", false},
      {"BDE", "20040301000001", "NZM", "P2", false},
      {"BDE", "20040229235959", "NZM", "P1", false},
      {"BDE", "20040302000000", "NZM", "P1", false},
      {"BDE", "", "NZM", "P1", false},
  };
  // ErrFnr numbers the rows 1..8 so the survivors can be listed.
  int fnr = 1;
  for (const Row& row : rows) {
    ErrRec r = Protocol(row.ber, row.edt, row.fun, row.pnr, fnr++);
    ASSERT_EQ(Err_PKeyIns(&r), kDbOk) << row.edt;
  }
  ErrRec bad = Protocol("BDE", "2004030107", "NZM", "P1", 99);
  // A ten-character stamp is accepted and this row falls on the deleted day.
  EXPECT_EQ(Err_PKeyIns(&bad), kDbOk);  // "2004030107": 07:00:00
  bad = Protocol("BDE", "20040301 7", "NZM", "P1", 98);
  // A space inside the stamp is rejected, and nothing is stored.
  EXPECT_EQ(Err_PKeyIns(&bad), kDbBadStamp);
  // The call passes only person and day, so area BDE and function NZM are fixed by the delete
  // itself.
  EXPECT_EQ(Err_NZMDel("P1", "20040301"), kDbOk);
  EXPECT_EQ(Err_NZMDel("P1", "20040301"), kDbNoData);
  // An empty day deletes nothing, even though a row with an empty stamp exists.
  EXPECT_EQ(Err_NZMDel("P1", ""), kDbNoData);
  std::string kept;
  for (const std::string& f : Committed("select ErrFnr from Kvs554Err order by ErrFnr")) kept += f + ",";
  std::string expected;
  fnr = 1;
  for (const Row& row : rows) {
    if (!row.deleted) expected += S(fnr) + ",";
    fnr++;
  }
  // The kept list holds only numbers 1..8, so rows 7004 and 99, which match the deleted day, must
  // have been deleted too.
  EXPECT_EQ(kept, expected);
}

// ---------------------------------------------------------------------------------------------------
// Bak range

TEST_P(MelTest, TheCalendarRangeTakesEveryStoredDayBetweenItsBoundsAsTextsCompare) {
  // 2004-03-01 is deliberately absent. Each day's n-th position yields distinct numeric columns
  // (year 2000+n, month n, and so on) for the field check below.
  const char* days[] = {"2004-02-27", "2004-02-28", "2004-02-29", "2004-03-02", "2004-03-03", "2005-01-01"};
  int n = 0;
  for (const char* d : days) {
    n++;
    TestDb_Exec(std::string("insert into KvSystem.Kvs133Bak (BakDtm,BakJhr,BakMon,BakTag,BakWch,BakWtg,BakJtg) "
                            "values ('") + d + " 00:00:00'," + S(2000 + n) + "," + S(n) + "," + S(10 + n) + "," +
                S(20 + n) + "," + S(n % 7) + "," + S(50 + n) + ")");
  }
  struct Case {
    const char* from;
    const char* to;
  };
  // Bounds are compared as texts, e.g. "20050101" is greater than "2005" because it extends it, so
  // {"2004","2005"} yields only the 2004 days. Likewise "20040302" exceeds "2004030", so
  // {"20040228","2004030"} yields 20040228 and 20040229.
  const Case cases[] = {
      {"20040228", "20040302"},  // over the missing first of March
      {"20040302", "20040228"},  // reversed
      {"20040229", "20040229"},
      {"", "20040302"},
      {"20040228", ""},
      {"2004", "2005"},          // short texts compare as texts
      {"20040228", "2004030"},
      {"2004022", "20041"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + ".." + c.to);
    std::string expected;
    for (const char* d : days) {
      // Turns "YYYY-MM-DD" into "YYYYMMDD", the form the read returns.
      std::string t = std::string(d, 4) + std::string(d + 5, 2) + std::string(d + 8, 2);
      // An empty bound selects nothing, and reversed bounds select nothing by the comparison
      // itself.
      if (*c.from && *c.to && t >= c.from && t <= c.to) expected += t + ",";
    }
    // Opening succeeds even with empty or reversed bounds; only the reads come back empty.
    ASSERT_EQ(Bak_Range_Open(c.from, c.to), kDbOk);
    std::string got;
    BakRec r;
    while (Bak_Range_Read(&r) == kDbOk) got += std::string(r.BakDtm) + ",";
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Bak_Range_Close(), kDbOk);
  }
  ASSERT_EQ(Bak_Range_Open("20040229", "20040229"), kDbOk);
  BakRec r;
  ASSERT_EQ(Bak_Range_Read(&r), kDbOk);
  // 2004-02-29 is the third stored day (n=3): year 2003, month 3, day 13, week 23, weekday 3 % 7 =
  // 3, day of year 53.
  EXPECT_EQ(std::string(r.BakDtm) + "|" + S(r.BakJhr) + "|" + S(r.BakMon) + "|" + S(r.BakTag) + "|" + S(r.BakWch) +
                "|" + S(r.BakWtg) + "|" + S(r.BakJtg),
            "20040229|2003|3|13|23|3|53");
  BakRec after = r;
  EXPECT_EQ(Bak_Range_Read(&r), kDbNoData);
  // A read past the end must not touch a single byte of the record.
  EXPECT_EQ(memcmp(&after, &r, sizeof r), 0);
  Bak_Range_Close();
}

// ---------------------------------------------------------------------------------------------------
// Tag and Bup

TEST_P(MelTest, TheAttendanceDayIsReadByPersonAndDay) {
  // P2 has two rows on the same date at different times, so the day key matches both.
  TestDb_Exec("insert into Kvs327Tag (TagPnr,TagTag,TagVon,TagUhr,TagBis,TagEnd,TagTgb,TagOne) values "
              "('P1','2004-03-01 00:00:00','2004-03-01 00:00:00','2004-03-01 07:00:00','2004-03-02 00:00:00',"
              "'2004-03-02 06:30:15','U',3), "
              "('P2','2004-03-01 10:00:00',NULL,NULL,NULL,NULL,NULL,NULL), "
              "('P2','2004-03-01 11:00:00',NULL,NULL,NULL,NULL,NULL,NULL)");
  auto dump = [](const TagRec& t) {
    return std::string(t.TagPnr) + "|" + t.TagTag + "|" + t.TagVon + "|" + t.TagUhr + "|" + t.TagBis + "|" +
           t.TagEnd + "|" + t.TagTgb + "|" + S(t.TagOne);
  };
  TagRec t;
  memset(&t, 0, sizeof t);
  Db_Copy(t.TagPnr, "P1");
  Db_Copy(t.TagTag, "20040301");
  ASSERT_EQ(Tag_PKeyReadk(&t), kDbOk);
  // Dates come back as YYYYMMDD, and the time columns as HHMMSS of their time of day, e.g.
  // "2004-03-02 06:30:15" as "063015".
  EXPECT_EQ(dump(t), "P1|20040301|20040301|070000|20040302|063015|U|3");
  // No row, or two rows of the day: the record stays as it was.
  for (const char* key : {"P1|20040302", "P3|20040301", "P1|", "P2|20040301"}) {
    TagRec u;
    memset(&u, 0, sizeof u);
    std::string k = key;
    Db_Copy(u.TagPnr, k.substr(0, 2).c_str());
    Db_Copy(u.TagTag, k.substr(3).c_str());
    Db_Copy(u.TagTgb, "kept");
    std::string before = dump(u);
    // Only P2's day has two rows; every other key has none.
    EXPECT_EQ(Tag_PKeyReadk(&u), k == "P2|20040301" ? kDbTooManyRows : kDbNoData) << key;
    EXPECT_EQ(dump(u), before);
  }
}

// A booking pair: begin date and time columns, end date and time columns (ISO, nullptr for NULL).
struct Pair {
  const char* von;
  const char* uhr;
  const char* bis;
  const char* end;
};
// Each pair is stored for two persons; its 1-based position becomes BupFkt so the results can be
// compared by number.
const Pair kPairs[] = {
    {"2004-03-01", "2004-03-01 07:00:00", "2004-03-01", "2004-03-01 16:00:00"},  // 1: exactly the span
    {"2004-03-01", "2004-03-01 12:00:00", "2004-03-01", "2004-03-01 16:00:01"},  // 2: one second over
    {"2004-03-01", "2004-03-01 06:59:59", "2004-03-01", "2004-03-01 08:00:00"},  // 3: one second early
    {"2004-03-01", "2004-03-01 09:00:00", "2004-03-01", "2004-03-01 10:00:00"},  // 4
    {nullptr, "2004-03-01 08:00:00", "2004-03-01", "2004-03-01 12:00:00"},       // 5: no begin date
    {"2004-03-01", nullptr, "2004-03-01", "2004-03-01 12:00:00"},                // 6: no begin time
    {"2004-03-01", "2004-03-01 13:00:00", nullptr, nullptr},                     // 7: no end at all
    {"2004-03-01", "2004-03-01 13:30:00", nullptr, "2004-03-01 14:00:00"},       // 8: no end date
    {"2004-02-29", "2004-02-29 22:00:00", "2004-03-01", "2004-03-01 06:00:00"},  // 9: the day before
    {"2004-03-01", "2004-03-01 08:30:00", "2004-03-01 23:00:00", "2004-03-01 09:00:00"},  // 10
};

// Converts an ISO stamp to YYYYMMDD; nullptr gives an empty text.
std::string Ymd(const char* iso) {
  char s[9];
  Db_IsoToDate(iso, s);
  return iso ? s : "";
}

// Converts an ISO stamp to HHMMSS; nullptr gives an empty text.
std::string Hms(const char* iso) {
  char s[7];
  Db_IsoToTime(iso, s);
  return iso ? s : "";
}

// The pairs (1-based) that the joined texts select, in begin order (no begin date last).
std::string ExpectedPairs(const std::string& b1, const std::string& b2) {
  std::vector<std::pair<std::string, int>> hits;
  for (int i = 0; i < (int)(sizeof kPairs / sizeof kPairs[0]); i++) {
    const Pair& p = kPairs[i];
    // A NULL joined to a text is the text; two NULLs are NULL, as is an empty bound.
    std::string beg = Ymd(p.von) + Hms(p.uhr), end = Ymd(p.bis) + Hms(p.end);
    // A side whose two columns are both NULL, or an empty bound, excludes the pair.
    if (beg.empty() || end.empty() || b1.empty() || b2.empty()) continue;
    // Both comparisons are inclusive and purely textual, so a shorter joined text sorts before any
    // longer text it begins.
    if (beg >= b1 && end <= b2)
      hits.push_back({(p.von ? std::string(p.von) : "~") + (p.uhr ? std::string(p.uhr) : "~"), i + 1});
  }
  std::sort(hits.begin(), hits.end());
  std::string out;
  for (auto& h : hits) out += (out.empty() ? "" : ",") + S(h.second);
  return out;
}

TEST_P(MelTest, BookingPairsInsideTheAttendanceSpanExactlyAsTheJoinedTextsCompare) {
  int id = 0;
  for (const Pair& p : kPairs) {
    ++id;
    // BupWzb is 8 for P1 and 9 for P2, so a row of the wrong person is caught inside the read
    // loop.
    for (const char* pnr : {"P1", "P2"})
      TestDb_Exec(std::string("insert into Kvs328Bup (BupPnr,BupVon,BupUhr,BupFkt,BupBis,BupEnd,BupFfk,BupTvo,BupTbi,"
                              "BupAvo,BupAbi,BupWzv,BupWzb) values ('") + pnr + "'," + Lit(p.von) + "," + Lit(p.uhr) +
                  "," + S(id) + "," + Lit(p.bis) + "," + Lit(p.end) + ",2,3,4,5,6,7," + (pnr[1] == '1' ? "8" : "9") +
                  ")");
  }
  struct Span {
    const char* von;
    const char* uhr;
    const char* bis;
    const char* end;
  };
  // Each span's begin and end are joined the same way as the pairs', e.g. {"20040301","0700"}
  // gives the bound "200403010700".
  const Span spans[] = {
      {"20040301", "070000", "20040301", "160000"},
      {"20040301", "070001", "20040301", "155959"},
      {"20040229", "000000", "20040302", "000000"},
      {"20040301", "0700", "20040301", "1600"},  // short times: "200403010700"
      {"", "070000", "20040301", "160000"},      // no begin date: "070000"
      {"", "", "20040301", "160000"},            // no begin at all: nothing
      {"20040301", "070000", "", ""},
      {"20040301", "", "20040301", ""},          // dates alone
      {"2", "", "3", ""},
      {"20040301", "070000", "2", "0"},
  };
  for (const Span& s : spans) {
    TagRec tag;
    memset(&tag, 0, sizeof tag);
    Db_Copy(tag.TagPnr, "P1");
    Db_Copy(tag.TagVon, s.von);
    Db_Copy(tag.TagUhr, s.uhr);
    Db_Copy(tag.TagBis, s.bis);
    Db_Copy(tag.TagEnd, s.end);
    std::string b1 = std::string(s.von) + s.uhr, b2 = std::string(s.bis) + s.end;
    SCOPED_TRACE("[" + b1 + "] [" + b2 + "]");
    // The open takes the whole attendance record; the person and the four span fields set above
    // are the ones filled.
    ASSERT_EQ(Bup_AbrTag_Open(&tag), kDbOk);
    std::string got;
    BupRec r;
    while (Bup_AbrTag_Read(&r) == kDbOk) {
      got += (got.empty() ? "" : ",") + S(r.BupFkt);
      EXPECT_EQ(r.BupWzb, 8);  // the person's own pairs only
    }
    EXPECT_EQ(got, ExpectedPairs(b1, b2));
    EXPECT_EQ(Bup_AbrTag_Close(), kDbOk);
  }
  // The fixture meets the cases of the rule: exact bounds taken (1), a second over or early not (2, 3), an
  // end time without date taken (8), a begin date without time below the bound (6), a begin time
  // without date (5) only against a bound without date.
  EXPECT_EQ(ExpectedPairs("20040301070000", "20040301160000"), "1,10,4,8");
  // With a lower bound of "070000", every begin starting with "2004" or "08" passes. Only pair 2's
  // end is too high and pair 7 has no end, giving eight pairs, with 6 and 5 last by the '~' rule.
  EXPECT_EQ(ExpectedPairs("070000", "20040301160000"), "9,3,1,10,4,8,6,5");

  // Every field of a pair, and the record untouched past the last.
  TagRec tag;
  memset(&tag, 0, sizeof tag);
  Db_Copy(tag.TagPnr, "P2");
  Db_Copy(tag.TagVon, "20040301");
  Db_Copy(tag.TagUhr, "070000");
  Db_Copy(tag.TagBis, "20040301");
  Db_Copy(tag.TagEnd, "160000");
  // Span 1 for P2 selects pairs 1, 10, 4 and 8, in that order.
  ASSERT_EQ(Bup_AbrTag_Open(&tag), kDbOk);
  BupRec r;
  ASSERT_EQ(Bup_AbrTag_Read(&r), kDbOk);
  auto dump = [](const BupRec& b) {
    return std::string(b.BupPnr) + "|" + b.BupVon + "|" + b.BupUhr + "|" + S(b.BupFkt) + "|" + b.BupBis + "|" +
           b.BupEnd + "|" + S(b.BupFfk) + "|" + S(b.BupTvo) + "|" + S(b.BupTbi) + "|" + S(b.BupAvo) + "|" +
           S(b.BupAbi) + "|" + S(b.BupWzv) + "|" + S(b.BupWzb);
  };
  // P2's pair 1 carries BupWzb 9, and the numeric columns 2..7 come back unchanged.
  EXPECT_EQ(dump(r), "P2|20040301|070000|1|20040301|160000|2|3|4|5|6|7|9");
  // These fetch pairs 10, 4 and 8, so the record holds the last row before the end.
  for (int i = 0; i < 3; i++) ASSERT_EQ(Bup_AbrTag_Read(&r), kDbOk);
  std::string last = dump(r);
  EXPECT_EQ(Bup_AbrTag_Read(&r), kDbNoData);
  EXPECT_EQ(dump(r), last);
  Bup_AbrTag_Close();
}

// ---------------------------------------------------------------------------------------------------
// Ztg / Azv / Gaz

TEST_P(MelTest, TheDayModelComesNewestRuleVersionFirst) {
  // On the 15th, P1 has two assignments, R000001 at midnight and R000002 at noon. The 16th and
  // 17th each have one.
  TestDb_Exec("insert into Kvs329Ztg (ZtgPnr,ZtgVon,ZtgAzt,ZtgAgr,ZtgTtp) values "
              "('P1','2004-07-15 00:00:00','R000001','AGR','AT'), ('P1','2004-07-16 00:00:00','R000001','AGR','AT'),"
              "('P1','2004-07-17 00:00:00','R000009','AGR','AT'), ('P1','2004-07-15 12:00:00','R000002','AGN','NT')");
  // A rule version counts for a day if it starts on or before that day, including later the same
  // day (PSD). It does not count from the next day (PSC).
  TestDb_Exec("insert into Kvs140Azv (AzvNum,AzvGvo,AzvPsm,AzvMav,AzvMab,AzvNov,AzvNob,AzvGlv,AzvGlb,AzvKev,AzvKeb,"
              "AzvSol) values "
              "('R000001','2004-01-01 00:00:00','PSA',420,960,421,961,1,2,3,4,480),"
              "('R000001','2004-06-01 00:00:00','PSB',360,900,361,901,5,6,7,8,470),"
              "('R000001','2004-07-15 12:00:00','PSD',300,840,301,841,9,10,11,12,460),"  // from later that day
              "('R000001','2004-07-16 00:00:00','PSC',0,0,0,0,0,0,0,0,0),"              // from the next day
              "('R000009','2004-07-18 00:00:00','PSE',0,0,0,0,0,0,0,0,0),"
              "('R000002','2004-07-01 00:00:00','PSF',1,2,3,4,5,6,7,8,9)");  // the day's second assignment's
  // Only the 15th and 17th have calendar rows.
  TestDb_Exec("insert into KvSystem.Kvs133Bak (BakDtm,BakJhr,BakMon,BakTag,BakWch,BakWtg,BakJtg) values "
              "('2004-07-15 00:00:00',2004,7,15,29,4,197), ('2004-07-17 00:00:00',2004,7,17,29,6,199)");
  ZtgRec z;
  memset(&z, 0, sizeof z);
  ASSERT_EQ(Ztg_PnrTag_Open("P1", "20040715"), kDbOk);
  auto dump = [](const ZtgRec& p) {
    return std::string(p.ZtgPnr) + "|" + p.ZtgVon + "|" + p.ZtgAzt + "|" + p.AzvPsm + "|" + S(p.AzvMav) + "|" +
           S(p.AzvMab) + "|" + S(p.AzvNov) + "|" + S(p.AzvNob) + "|" + S(p.AzvGlv) + "|" + S(p.AzvGlb) + "|" +
           S(p.AzvKev) + "|" + S(p.AzvKeb) + "|" + p.ZtgAgr + "|" + p.ZtgTtp + "|" + S(p.AzvSol) + "|" +
           S(p.BakWch) + "|" + S(p.BakWtg) + "|" + S(p.BakJtg);
  };
  std::vector<std::string> got;
  DbStatus st;
  while ((st = Ztg_PnrTag_Read(&z)) == kDbOk) got.push_back(dump(z));
  EXPECT_EQ(st, kDbNoData);
  // The versions of both assignments are merged and ordered by their start, newest first: PSD,
  // PSF, PSB, PSA. Each row carries its own assignment's group and type, the day's calendar week
  // data, and ZtgVon as the date only.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "P1|20040715|R000001|PSD|300|840|301|841|9|10|11|12|AGR|AT|460|29|4|197",
                     "P1|20040715|R000002|PSF|1|2|3|4|5|6|7|8|AGN|NT|9|29|4|197",
                     "P1|20040715|R000001|PSB|360|900|361|901|5|6|7|8|AGR|AT|470|29|4|197",
                     "P1|20040715|R000001|PSA|420|960|421|961|1|2|3|4|AGR|AT|480|29|4|197"}));
  EXPECT_EQ(Ztg_PnrTag_Close(), kDbOk);
  // No calendar row (16th), no rule version valid yet (17th), no assignment (18th), no day: the record
  // keeps what it held.
  for (const char* day : {"20040716", "20040717", "20040718", ""}) {
    ASSERT_EQ(Ztg_PnrTag_Open("P1", day), kDbOk);
    EXPECT_EQ(Ztg_PnrTag_Read(&z), kDbNoData) << day;
    Ztg_PnrTag_Close();
  }
  // The record still holds the last row of the 15th, PSA.
  EXPECT_EQ(dump(z), "P1|20040715|R000001|PSA|420|960|421|961|1|2|3|4|AGR|AT|480|29|4|197");
}

TEST_P(MelTest, PersonalFramesAndBreakWindowsAreReadByTheirKeys) {
  TestDb_Exec("insert into Kvs322Gaz (GazPnr,GazDtm,GazMav,GazMab,GazNov,GazNob,GazKev,GazGlv,GazGlb,GazKeb,GazSol) "
              "values ('P1','2004-03-01 00:00:00',1,2,3,4,5,6,7,8,9)");
  TestDb_Exec("insert into Kvs323Gps (GpsPnr,GpsDtm,GpsLfd,GpsVon,GpsBis,GpsMin,GpsMax,GpsInt,GpsPse) values "
              "('P1','2004-03-01 00:00:00',1,720,750,1,2,3,4), ('P1','2004-03-01 00:00:00',2,900,915,5,6,7,8)");
  auto gaz = [](const GazRec& g) {
    return std::string(g.GazPnr) + "|" + g.GazDtm + "|" + S(g.GazMav) + S(g.GazMab) + S(g.GazNov) + S(g.GazNob) +
           S(g.GazKev) + S(g.GazGlv) + S(g.GazGlb) + S(g.GazKeb) + S(g.GazSol);
  };
  auto gps = [](const GpsRec& g) {
    return std::string(g.GpsPnr) + "|" + g.GpsDtm + "|" + S(g.GpsLfd) + "|" + S(g.GpsVon) + "|" + S(g.GpsBis) +
           "|" + S(g.GpsMin) + S(g.GpsMax) + S(g.GpsInt) + S(g.GpsPse);
  };
  GazRec g;
  memset(&g, 0, sizeof g);
  Db_Copy(g.GazPnr, "P1");
  Db_Copy(g.GazDtm, "20040301");
  // Person and day form the key; the numeric fields are dumped without separators, 1..9 in column
  // order.
  ASSERT_EQ(Gaz_PKeyRead(&g), kDbOk);
  EXPECT_EQ(gaz(g), "P1|20040301|123456789");
  Db_Copy(g.GazDtm, "20040302");
  EXPECT_EQ(Gaz_PKeyRead(&g), kDbNoData);
  // The day changed by the caller stays; the other fields keep the previous read's values.
  EXPECT_EQ(gaz(g), "P1|20040302|123456789");

  GpsRec p;
  memset(&p, 0, sizeof p);
  Db_Copy(p.GpsPnr, "P1");
  Db_Copy(p.GpsDtm, "20040301");
  p.GpsLfd = 2;
  // The running number is part of the key, so entry 2 is picked among the two of that day.
  ASSERT_EQ(Gps_PKeyRead(&p), kDbOk);
  EXPECT_EQ(gps(p), "P1|20040301|2|900|915|5678");
  p.GpsLfd = 3;  // another entry of the same person and day does not match
  EXPECT_EQ(Gps_PKeyRead(&p), kDbNoData);
  EXPECT_EQ(gps(p), "P1|20040301|3|900|915|5678");
}

TEST_P(MelTest, ABreakModelComesInRunningNumberOrder) {
  TestDb_Exec("insert into Kvs143Pse (PseNum,PseLfd,PseVon,PseBis,PseMin,PseMax,PseInt,PsePse) values "
              "('PS1',3,900,915,1,2,3,4), ('PS1',1,540,555,5,6,7,8), ('PS1',2,720,750,9,10,11,12), "
              "('PS10',1,0,0,0,0,0,0)");
  // PS10 shares the prefix "PS1" but must not be read, so the key matches exactly.
  ASSERT_EQ(Pse_PKey_Open("PS1"), kDbOk);
  std::vector<std::string> got;
  PseRec r;
  while (Pse_PKey_Read(&r) == kDbOk)
    got.push_back(std::string(r.PseNum) + "|" + S(r.PseLfd) + "|" + S(r.PseVon) + "|" + S(r.PseBis) + "|" +
                  S(r.PseMin) + "," + S(r.PseMax) + "," + S(r.PseInt) + "," + S(r.PsePse));
  EXPECT_EQ(Pse_PKey_Close(), kDbOk);
  // Rows were inserted in the order 3, 1, 2 and come back by running number.
  EXPECT_EQ(got, (std::vector<std::string>{"PS1|1|540|555|5,6,7,8", "PS1|2|720|750|9,10,11,12",
                                           "PS1|3|900|915|1,2,3,4"}));
  EXPECT_EQ(got.size(), 3u);
  ASSERT_EQ(Pse_PKey_Open("PS2"), kDbOk);
  EXPECT_EQ(Pse_PKey_Read(&r), kDbNoData);
  EXPECT_EQ(Pse_PKey_Close(), kDbOk);
  // The second close finds no open cursor and reports a negative status.
  EXPECT_LT(Pse_PKey_Close(), 0);  // a cursor that is not open
}

// Instantiates every MelTest case once for each backend from TestDb_Backends, named by TestDbName.
INSTANTIATE_TEST_SUITE_P(Backends, MelTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace db_mel_test
