// The result table: the four key operations, the row copy and the three cursors, on both backends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/DbMel.h"
#include "db/DbTable.h"
#include "db/DbTables.h"
#include "tests/db/DbMelTestSupport.h"

namespace db_mel_nza_test {

NzaRec Key(int16_t sa, const char* apl, const char* pnr, const char* date, const char* time) {
  NzaRec r;
  memset(&r, 0, sizeof r);
  r.NzaSa = sa;
  Db_Copy(r.NzaApl, apl);
  Db_Copy(r.NzaApk, "APK000000001");
  Db_Copy(r.NzaApp, "00010");
  Db_Copy(r.NzaPnr, pnr);
  Db_Copy(r.NzaDtmDate, date);
  Db_Copy(r.NzaDtmTime, time);
  return r;
}

// A row with every field set to a value of its own.
NzaRec Full() {
  NzaRec r = Key(6, "APL0000001", "0000000042", "20040301", "070000");
  r.NzaBeg = 1; r.NzaBbn = 2; r.NzaBln = 3;
  Db_Copy(r.NzaBmk, "BG");
  Db_Copy(r.NzaEdtDate, "20040302");
  Db_Copy(r.NzaEdtTime, "061530");
  r.NzaEnd = 4; r.NzaEbn = 5; r.NzaEln = 6;
  Db_Copy(r.NzaEmk, "EG");
  Db_Copy(r.NzaUbg, "0000");
  r.NzaRau = 7; r.NzaVar = 8; r.Nza00A = 9; r.Nza00U = 10; r.Nza00S = 11;
  Db_Copy(r.NzaEmo, "EMO0000001");
  r.NzaWtg = 12; r.NzaJtg = 13;
  Db_Copy(r.NzaTtp, "TTP");
  Db_Copy(r.NzaJwo, "2004");
  r.NzaWoc = 14; r.NzaPzm = 15; r.NzaMaz = -16;
  double* d[] = {&r.NzaNzr, &r.NzaBzr, &r.NzaUzr, &r.NzaPzr, &r.NzaRbz, &r.NzaNza, &r.NzaBzA,
                 &r.NzaUza, &r.NzaPza, &r.NzaAbz, &r.NzaNzu, &r.NzaBzu, &r.NzaPzu, &r.NzaUbz,
                 &r.NzaSol, &r.NzaIst, &r.NzaPau, &r.NzaRf1, &r.NzaRf2, &r.NzaRf3};
  for (int i = 0; i < 20; i++) *d[i] = 100 * (i + 1) + 0.01 * (i + 1);
  r.NzaFnr = 17;
  Db_Copy(r.NzaErf, "Nza_MPA");
  r.NzaGum = 0.5;
  r.NzaAum = -1.25;
  Db_Copy(r.NzaTnr, "TNR00000000000000001");
  return r;
}

std::string Num(double v) {
  char b[40];
  snprintf(b, sizeof b, "%.17g", v);
  return b;
}

std::string Keys(const NzaRec& r) {
  return std::to_string(r.NzaSa) + "|" + r.NzaApl + "|" + r.NzaApk + "|" + r.NzaApp + "|" + r.NzaPnr + "|" +
         r.NzaDtmDate + "|" + r.NzaDtmTime;
}

std::string Texts(const NzaRec& r) {
  return std::string(r.NzaBmk) + "|" + r.NzaEdtDate + "|" + r.NzaEdtTime + "|" + r.NzaEmk + "|" + r.NzaUbg +
         "|" + r.NzaEmo + "|" + r.NzaTtp + "|" + r.NzaJwo + "|" + r.NzaErf + "|" + r.NzaTnr;
}

std::string Numbers(const NzaRec& r) {
  std::string s;
  for (int32_t v : {r.NzaBeg, r.NzaBbn, r.NzaBln, r.NzaEnd, r.NzaEbn, r.NzaEln, r.NzaRau, r.NzaVar, r.Nza00A,
                    r.Nza00U, r.Nza00S, r.NzaWtg, r.NzaJtg, r.NzaWoc, r.NzaPzm, r.NzaMaz, r.NzaFnr})
    s += std::to_string(v) + ",";
  for (double v : {r.NzaNzr, r.NzaBzr, r.NzaUzr, r.NzaPzr, r.NzaRbz, r.NzaNza, r.NzaBzA, r.NzaUza, r.NzaPza,
                   r.NzaAbz, r.NzaNzu, r.NzaBzu, r.NzaPzu, r.NzaUbz, r.NzaSol, r.NzaIst, r.NzaPau, r.NzaRf1,
                   r.NzaRf2, r.NzaRf3, r.NzaGum, r.NzaAum})
    s += Num(v) + ",";
  return s;
}

std::string Dump(const NzaRec& r) { return Keys(r) + "#" + Texts(r) + "#" + Numbers(r); }

const std::string kZeros = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,";

// Every column but NzaDat, for comparing the stored row before and after a write.
const char* kAllButDat =
    "select NzaSa,NzaApl,NzaApk,NzaApp,NzaPnr,NzaDtm,NzaBeg,NzaBbn,NzaBln,NzaBmk,NzaEdt,NzaEnd,NzaEbn,"
    "NzaEln,NzaEmk,NzaUbg,NzaRau,NzaVar,Nza00A,Nza00U,Nza00S,NzaEmo,NzaWtg,NzaJtg,NzaTtp,NzaJwo,NzaWoc,"
    "NzaPzm,NzaMaz,NzaNzr,NzaBzr,NzaUzr,NzaPzr,NzaRbz,NzaNza,NzaBzA,NzaUza,NzaPza,NzaAbz,NzaNzu,NzaBzu,"
    "NzaPzu,NzaUbz,NzaSol,NzaIst,NzaPau,NzaRf1,NzaRf2,NzaRf3,NzaFnr,NzaErf,NzaGum,NzaAum,NzaTnr "
    "from Kvs590Nza order by NzaSa,NzaApl,NzaDtm";

// A fixture row: kind, workplace, person, start and end as ISO texts (nullptr: NULL); NzaBeg names it.
void Store(int sa, const char* apl, const char* pnr, const char* dtm, const char* edt, int id) {
  auto lit = [](const char* s) { return s ? "'" + std::string(s) + "'" : std::string("NULL"); };
  TestDb_Exec("insert into Kvs590Nza (NzaSa,NzaApl,NzaApk,NzaApp,NzaPnr,NzaDtm,NzaEdt,NzaBeg,NzaBmk) values (" +
              std::to_string(sa) + ",'" + apl + "','APK000000001','00010','" + pnr + "'," + lit(dtm) + "," +
              lit(edt) + "," + std::to_string(id) + ",'B" + std::to_string(id % 100) + "')");
}

class NzaTest : public TableTest {};

TEST_P(NzaTest, AWrittenRowReadsBackWholeAndAnUnchangedUpdateChangesOnlyTheClock) {
  NzaRec in = Full();
  ASSERT_EQ(Nza_PKeyIns(&in), kDbOk);
  NzaRec out = Key(6, "APL0000001", "0000000042", "20040301", "070000");
  ASSERT_EQ(Nza_PKeyReadk(&out), kDbOk);
  EXPECT_EQ(Dump(out), Dump(in));

  std::vector<std::string> before = TestDb_Rows(kAllButDat);
  TestDb_Exec("update Kvs590Nza set NzaDat = NULL");
  ASSERT_EQ(Nza_PKeyUpd(&out), kDbOk);
  EXPECT_EQ(TestDb_Rows(kAllButDat), before);
  EXPECT_EQ(Committed("select count(*) from Kvs590Nza where NzaDat is not null"), std::vector<std::string>{"1"});

  // A changed value goes in; the key stays.
  out.NzaNzr = 539.59;
  out.NzaRau = 1;
  ASSERT_EQ(Nza_PKeyUpd(&out), kDbOk);
  NzaRec again = Key(6, "APL0000001", "0000000042", "20040301", "070000");
  ASSERT_EQ(Nza_PKeyReadk(&again), kDbOk);
  EXPECT_EQ(Dump(again), Dump(out));
}

TEST_P(NzaTest, AMissingKeyKeepsTheKeyZeroesTheNumbersAndLeavesTheTexts) {
  NzaRec in = Full();
  ASSERT_EQ(Nza_PKeyIns(&in), kDbOk);
  struct Case {
    const char* what;
    int16_t sa;
    const char* apl;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {"other kind", 7, "APL0000001", "20040301", "070000"},
      {"other workplace", 6, "APL0000002", "20040301", "070000"},
      {"one second later", 6, "APL0000001", "20040301", "070001"},
      {"short time part", 6, "APL0000001", "20040301", "0700"},
      {"time part with blanks", 6, "APL0000001", "20040301", "  0700"},
      {"short date part", 6, "APL0000001", "2004031", "070000"},
      {"no date", 6, "APL0000001", "", "070000"},
      {"workplace with a trailing blank", 6, "APL000001 ", "20040301", "070000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NzaRec r = Full();
    r.NzaSa = c.sa;
    Db_Copy(r.NzaApl, c.apl);
    Db_Copy(r.NzaDtmDate, c.date);
    Db_Copy(r.NzaDtmTime, c.time);
    Db_Copy(r.NzaTnr, "kept");
    NzaRec expected = r;
    ASSERT_EQ(Nza_PKeyReadk(&r), kDbNoData);
    EXPECT_EQ(Keys(r), Keys(expected));
    EXPECT_EQ(Texts(r), Texts(expected));
    EXPECT_EQ(Numbers(r), kZeros);
  }
}

TEST_P(NzaTest, StartStampsArePaddedEndStampsJoinedAsTheOperationSays) {
  struct Case {
    const char* what;
    const char* date;
    const char* time;
    DbStatus ins;            // Nza_PKeyIns joins the end plainly
    const char* insStored;
    DbStatus upd;            // Nza_PKeyUpd pads it with "%8s%6s"
    const char* updStored;
  };
  const Case cases[] = {
      {"whole", "20040302", "061530", kDbOk, "2004-03-02 06:15:30", kDbOk, "2004-03-02 06:15:30"},
      {"no end", "", "", kDbOk, "<NULL>", kDbOk, "<NULL>"},
      {"date alone", "20040302", "", kDbOk, "2004-03-02 00:00:00", kDbOk, "2004-03-02 00:00:00"},
      // "200403020615" is a valid stamp; "20040302  0615" is none.
      {"short time", "20040302", "0615", kDbOk, "2004-03-02 06:15:00", kDbBadStamp, nullptr},
      {"no date", "", "061530", kDbBadStamp, nullptr, kDbBadStamp, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDb_Exec("delete from Kvs590Nza");
    NzaRec r = Full();
    Db_Copy(r.NzaEdtDate, c.date);
    Db_Copy(r.NzaEdtTime, c.time);
    ASSERT_EQ(Nza_PKeyIns(&r), c.ins);
    if (c.insStored) {
      EXPECT_EQ(TestDb_Rows("select NzaEdt from Kvs590Nza"), std::vector<std::string>{c.insStored});
    }
    TestDb_Exec("delete from Kvs590Nza");
    NzaRec stored = Full();
    ASSERT_EQ(Nza_PKeyIns(&stored), kDbOk);
    ASSERT_EQ(Nza_PKeyUpd(&r), c.upd);
    EXPECT_EQ(TestDb_Rows("select NzaEdt from Kvs590Nza"),
              std::vector<std::string>{c.updStored ? c.updStored : "2004-03-02 06:15:30"});
  }
  // The start stamp is always padded: a short time part is no moment for the insert, and matches no row
  // for the update.
  NzaRec shortStart = Full();
  Db_Copy(shortStart.NzaDtmTime, "0700");
  EXPECT_EQ(Nza_PKeyIns(&shortStart), kDbBadStamp);
  EXPECT_EQ(Nza_PKeyUpd(&shortStart), kDbNoData);
  NzaRec dateOnly = Full();
  Db_Copy(dateOnly.NzaDtmTime, "");
  ASSERT_EQ(Nza_PKeyIns(&dateOnly), kDbOk);  // "20040301      ": midnight
  EXPECT_EQ(TestDb_Rows("select NzaDtm from Kvs590Nza order by NzaDtm"),
            (std::vector<std::string>{"2004-03-01 00:00:00", "2004-03-01 07:00:00"}));
  // The key's padded stamp "20040301      " is not the stored row's text "20040301000000": a row stored
  // without a start time cannot be found by its key again.
  EXPECT_EQ(Nza_PKeyUpd(&dateOnly), kDbNoData);
  EXPECT_EQ(Nza_PKeyReadk(&dateOnly), kDbNoData);
}

TEST_P(NzaTest, WritesThatMatchNothingCommitNothingAndFailuresLeaveTheRest) {
  NzaRec a = Full();
  ASSERT_EQ(Nza_PKeyIns(&a), kDbOk);
  NzaRec missing = Full();
  Db_Copy(missing.NzaPnr, "0000000043");
  missing.NzaNzr = 1;
  EXPECT_EQ(Nza_PKeyUpd(&missing), kDbNoData);
  EXPECT_EQ(Nza_PKeyDel(&missing), kDbNoData);
  NzaRec dup = Full();
  dup.NzaNzr = 2;
  EXPECT_EQ(Nza_PKeyIns(&dup), kDbDuplicate);
  NzaRec b = Full();
  Db_Copy(b.NzaDtmTime, "070001");
  EXPECT_EQ(Nza_PKeyIns(&b), kDbOk);
  EXPECT_EQ(Committed("select NzaDtm, NzaNzr from Kvs590Nza order by NzaDtm"),
            (std::vector<std::string>{"2004-03-01 07:00:00|" + Num(a.NzaNzr).substr(0, 6),
                                      "2004-03-01 07:00:01|" + Num(b.NzaNzr).substr(0, 6)}));
  EXPECT_EQ(Nza_PKeyDel(&a), kDbOk);
  EXPECT_EQ(Nza_PKeyDel(&a), kDbNoData);
  EXPECT_EQ(Committed("select NzaDtm from Kvs590Nza"), std::vector<std::string>{"2004-03-01 07:00:01"});
}

TEST_P(NzaTest, TheDayCursorTakesTheStartDayOnlyInKeyOrder) {
  Store(6, "B", "P1", "2004-03-01 00:00:00", "2004-03-01 10:00:00", 1);
  Store(6, "A", "P1", "2004-03-01 23:59:59", "2004-03-02 01:00:00", 2);
  Store(6, "A", "P1", "2004-03-01 07:00:00", nullptr, 3);
  Store(6, "A", "P1", "2004-02-29 23:59:59", "2004-03-01 06:00:00", 4);  // ends on the day: not taken
  Store(6, "A", "P1", "2004-03-02 00:00:00", "2004-03-02 06:00:00", 5);
  Store(7, "A", "P1", "2004-03-01 07:00:00", nullptr, 6);
  Store(6, "A", "P2", "2004-03-01 07:00:00", nullptr, 7);
  NzaRec sel = Key(6, "", "P1", "20040301", "123456");
  ASSERT_EQ(Nza_PnrTag_Open(&sel), kDbOk);
  std::string got;
  NzaRec r = Full();
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(Nza_PnrTag_Read(&r), kDbOk);
    got += std::to_string(r.NzaBeg);
  }
  EXPECT_EQ(got, "321");
  EXPECT_EQ(Texts(r), "B1|20040301|100000|||||||");  // NULL columns read as empty texts
  // Past the last row: the key of the last row fetched, numbers 0, other texts as they were.
  Db_Copy(r.NzaEmo, "mine");
  Db_Copy(r.NzaTnr, "mine too");
  EXPECT_EQ(Nza_PnrTag_Read(&r), kDbNoData);
  EXPECT_EQ(Keys(r), "6|B|APK000000001|00010|P1|20040301|000000");
  EXPECT_EQ(Texts(r), "B1|20040301|100000|||mine||||mine too");
  EXPECT_EQ(Numbers(r), kZeros);
  EXPECT_EQ(Nza_PnrTag_Close(), kDbOk);

  // Nothing selected: the key fields come from the selection the cursor was opened with.
  NzaRec none = Key(7, "", "P2", "20040301", "");
  ASSERT_EQ(Nza_PnrTag_Open(&none), kDbOk);
  NzaRec q = Full();
  EXPECT_EQ(Nza_PnrTag_Read(&q), kDbNoData);
  EXPECT_EQ(q.NzaSa, 7);
  EXPECT_STREQ(q.NzaPnr, "P2");
  EXPECT_STREQ(q.NzaDtmDate, "20040301");
  EXPECT_EQ(Numbers(q), kZeros);
  Nza_PnrTag_Close();

  // Days that are no full date select nothing.
  for (const char* day : {"", "2004030", "2004030 ", "20040230"}) {
    NzaRec d = Key(6, "", "P1", day, "");
    ASSERT_EQ(Nza_PnrTag_Open(&d), kDbOk);
    EXPECT_EQ(Nza_PnrTag_Read(&r), kDbNoData) << day;
    Nza_PnrTag_Close();
  }
}

TEST_P(NzaTest, TheDayCursorDeliversEveryRowWhileEachIsDeletedAndCommitted) {
  for (int i = 0; i < 6; i++) {
    char dtm[20];
    snprintf(dtm, sizeof dtm, "2004-03-01 %02d:00:00", 6 + i);
    Store(6, i % 2 ? "A" : "B", "P1", dtm, nullptr, i + 1);
  }
  NzaRec sel = Key(6, "", "P1", "20040301", "");
  ASSERT_EQ(Nza_PnrTag_Open(&sel), kDbOk);
  NzaRec r;
  int deleted = 0;
  while (Nza_PnrTag_Read(&r) == kDbOk) {
    NzaRec copy = r;
    ASSERT_EQ(Nza_PKeyDel(&copy), kDbOk) << Keys(r);
    deleted++;
  }
  EXPECT_EQ(Nza_PnrTag_Close(), kDbOk);
  EXPECT_EQ(deleted, 6);
  EXPECT_EQ(Committed("select count(*) from Kvs590Nza"), std::vector<std::string>{"0"});
}

// The window of the kind cursors, proved against the text comparison it replaces: a row is taken when
// its start or its end stamp, as 14-character texts, lies in [W1, W2]; an empty window end takes nothing.
struct WinRow {
  const char* dtm;  // ISO, or nullptr for NULL
  const char* edt;
};
const WinRow kWinRows[] = {
    {"2004-03-01 05:00:00", "2004-03-01 06:00:00"},  // 1
    {"2004-03-01 04:00:00", "2004-03-01 05:00:00"},  // 2: its end is the window start
    {"2004-03-01 03:00:00", "2004-03-01 19:00:00"},  // 3: spans the window
    {"2004-03-01 17:59:59", "2004-03-01 18:00:01"},  // 4
    {"2004-03-01 18:00:00", "2004-03-01 20:00:00"},  // 5
    {"2004-03-01 18:00:01", "2004-03-01 20:00:00"},  // 6
    {"2004-03-01 07:00:00", nullptr},                // 7: no end
    {"2004-02-29 22:00:00", nullptr},                // 8
    {nullptr, "2004-03-01 08:00:00"},                // 9: no start
    {"2004-02-29 23:59:59", "2004-03-01 00:00:00"},  // 10
    {"2004-03-02 00:00:00", "2004-03-02 00:00:01"},  // 11
    {"2004-02-28 00:00:00", "2004-02-28 01:00:00"},  // 12
};

std::string Text14(const char* iso) {
  if (!iso) return "";
  char s[15];
  Db_IsoToStamp(iso, s);
  return s;
}

// The rows (1-based) the text comparison takes, in start order with a missing start last.
std::string Expected(const std::string& w1, const std::string& w2) {
  std::vector<std::pair<std::string, int>> hits;
  for (int i = 0; i < (int)(sizeof kWinRows / sizeof kWinRows[0]); i++) {
    std::string d = Text14(kWinRows[i].dtm), e = Text14(kWinRows[i].edt);
    auto in = [&](const std::string& s) { return !s.empty() && !w1.empty() && !w2.empty() && s >= w1 && s <= w2; };
    if (in(d) || in(e)) hits.push_back({d.empty() ? "~" : d, i + 1});
  }
  std::sort(hits.begin(), hits.end());
  std::string out;
  for (auto& h : hits) out += (out.empty() ? "" : ",") + std::to_string(h.second);
  return out;
}

struct Window {
  const char* fromDate;
  const char* fromTime;
  const char* toDate;
  const char* toTime;
};
const Window kWindows[] = {
    {"20040301", "050000", "20040301", "180000"},
    {"20040301", "050001", "20040301", "175959"},
    {"20040229", "230000", "20040301", "000000"},
    {"20040301", "0500", "20040301", "1800"},      // short time parts: blanks before the digits
    {"20040301", "", "20040302", ""},              // dates alone: blanks
    {"20040301", "", "20040301", "235959"},
    {"2004030", "1050000", "20040301", "180000"},  // an odd split of the same characters
    {"", "", "20040301", "120000"},                // no start date: leading blanks, below every stamp
    {"20040301", "180000", "20040301", "050000"},  // reversed
    {"20040228", "000000", "20040228", "000000"},
    {"2004", "", "2005", ""},
    {"20040301", "25", "20040301", "9"},
};

std::string Cursor(DbStatus (*read)(NzaRec*), DbStatus (*close)()) {
  std::string got;
  NzaRec r;
  while (read(&r) == kDbOk) got += (got.empty() ? "" : ",") + std::to_string(r.NzaBeg);
  close();
  return got;
}

TEST_P(NzaTest, TheKindCursorsTakeRowsStartingOrEndingInTheWindowExactlyAsTheTextsCompare) {
  int id = 0;
  for (const WinRow& w : kWinRows) {
    ++id;
    Store(1, "A", "P1", w.dtm, w.edt, id);
    Store(2, "W", "P1", w.dtm, w.edt, id);
    Store(1, "A", "P2", w.dtm, w.edt, 100 + id);  // another person
    Store(2, "X", "P1", w.dtm, w.edt, 200 + id);  // another workplace
  }
  for (const Window& w : kWindows) {
    char w1[15], w2[15];
    snprintf(w1, sizeof w1, "%8s%6s", w.fromDate, w.fromTime);
    snprintf(w2, sizeof w2, "%8s%6s", w.toDate, w.toTime);
    std::string expected = Expected(w1, w2);
    SCOPED_TRACE(std::string("[") + w1 + "] [" + w2 + "]");
    ASSERT_EQ(Nza_SA1_Pnr_Open("P1", w.fromDate, w.fromTime, w.toDate, w.toTime), kDbOk);
    EXPECT_EQ(Cursor(Nza_SA1_Pnr_Read, Nza_SA1_Pnr_Close), expected);
    NzaRec step = Key(1, "W", "P1", w.fromDate, w.fromTime);
    Db_Copy(step.NzaEdtDate, w.toDate);
    Db_Copy(step.NzaEdtTime, w.toTime);
    ASSERT_EQ(Nza_SA2_Key_Open(&step), kDbOk);
    EXPECT_EQ(Cursor(Nza_SA2_Key_Read, Nza_SA2_Key_Close), expected);
  }
  // The fixture reaches every case of the rule: an end on the window start (2), a start on its end (5),
  // no end (7), no start (9, last), a span over the window (3) and a start just after it (6) not taken.
  EXPECT_EQ(Expected("20040301050000", "20040301180000"), "2,1,7,4,5,9");
}

TEST_P(NzaTest, LongerColumnValuesAreCutToTheirFields) {
  WideColumn apl(Pg(), "Kvs590Nza", "NzaApl", 10);
  WideColumn tnr(Pg(), "Kvs590Nza", "NzaTnr", 20);
  TestDb_Exec("insert into Kvs590Nza (NzaSa,NzaApl,NzaApk,NzaApp,NzaPnr,NzaDtm,NzaTnr) values "
              "(6,'APL0000001-long','APK000000001','00010','P1','2004-03-01 07:00:00','TNR00000000000000001-long')");
  NzaRec sel = Key(6, "", "P1", "20040301", "");
  ASSERT_EQ(Nza_PnrTag_Open(&sel), kDbOk);
  NzaRec r;
  ASSERT_EQ(Nza_PnrTag_Read(&r), kDbOk);
  EXPECT_STREQ(r.NzaApl, "APL0000001");
  EXPECT_STREQ(r.NzaTnr, "TNR00000000000000001");
  EXPECT_EQ(Nza_PnrTag_Read(&r), kDbNoData);
  EXPECT_STREQ(r.NzaApl, "APL0000001");
  Nza_PnrTag_Close();
}

// A row's whole key is found by descending the unique key, not by filtering another index's range that
// shares its leading columns: on a table with years of history, that range holds dozens of older rows.
// PostgreSQL decides once per statement for all values (the generic plan of a prepared statement).
TEST_P(NzaTest, AWholeKeyIsLookedUpOnTheKeyIndex) {
  std::string select = "select NzaSa from Kvs590Nza where " + Db_KeyWhere(Db_TableNza(), 1);
  std::vector<std::string> plan;
  if (Pg()) {
    TestDb_Exec("prepare whole_key(smallint, text, text, text, text, timestamp) as " + select);
    TestDb_Exec("set plan_cache_mode = force_generic_plan");
    plan = TestDb_Rows("explain execute whole_key(6, 'A', 'B', 'C', 'P1', '2004-03-01 07:00:00')");
  } else {
    plan = TestDb_Rows("explain query plan " + select);
  }
  std::string text;
  for (const std::string& line : plan) text += line + "\n";
  for (char& c : text) c = (char)tolower((unsigned char)c);
  EXPECT_NE(text.find("kvs590nza_key"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Backends, NzaTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace db_mel_nza_test
