// Attendance entries of the work list: "KM", "GH", "BP", "EP" from the attendance day row and its
// booking pairs, moved into the target window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nzm/MltAufbau.h"
#include "nzm/PersonDay.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/TestFault.h"

namespace mlt_kommen_test {

const char kStamp[] = "20260101120000";
const char kPnr[] = "00001000";
const char kDay[] = "20040301";

// A booking pair as Fx_Bup writes it. tvo and tbi are its begin and end in minutes of the day. The
// cases pass values such as 1440, -5 and 2000 to test the end of the day and clamping.
struct Paar {
  std::string von, bis;
  int tvo = -1, tbi = -1;  // -1: from the stamp
};

// One attendance case: the target minutes Nov/Nob, the attendance day's begin and end, with an
// empty tagVon meaning no Tag row, the pairs, and the expected list, BupFlag and TagText.
struct Fall {
  const char* name;
  int nov, nob;
  std::string tagVon, tagBis;
  std::vector<Paar> paare;
  std::vector<std::string> liste;
  int bupFlag;
  const char* tagText;
  std::vector<std::string> gaps;  // calendar days missing
};

class MltKommenTest : public MltDbTest {
 protected:
  // The day check for the case's rule, then the attendance builder alone.
  void Bauen(const Fall& f, PersonDay* pd, int32_t* counter) {
    // The rule's frame is 0..1440, so only nov and nob shape the entries.
    Fx_Kalender("20040220", "20040310", f.gaps);
    Fx_Regel("R1", "20000101", nullptr, 0, 1440, f.nov, f.nob);
    Fx_Ztg(kPnr, kDay, "R1");
    if (!f.tagVon.empty()) Fx_Tag(kPnr, kDay, f.tagVon, f.tagBis);
    for (const Paar& p : f.paare) Fx_Bup(kPnr, p.von, p.bis, p.tvo, p.tbi);
    memset(pd, 0, sizeof *pd);
    Db_Copy(pd->ZtgPnr, kPnr);
    Db_Copy(pd->ZtgVon, kDay);
    // An ASSERT inside this helper returns only from Bauen; the calling test goes on and fails on
    // its own expectations.
    ASSERT_EQ(PA_TagPruefen(pd), 1);
    Mlt_PA_Daten_PZM(kStamp, pd, counter);
  }
};

// Each case is traced through the target window. A night shift with 1320 (22:00) and 360 (06:00)
// puts GH on 20040302, because the end lies before the begin. A pair from 06:00 to 17:00 is moved
// into the window, giving KM at 07:00 and GH 999 at 16:00. A pair wholly after the window gives KM
// and GH both at 16:00. Without 20040302 in the calendar, GH stays on 20040301 at 06:00 and is
// listed before KM.
TEST_P(MltKommenTest, EntriesOfTheAttendanceDay) {
  const std::vector<Fall> faelle = {
      {"no booking pair: the target window", 420, 960, "20040301070000", "20040301160000", {},
       {"1|KM|20040301070000", "2|GH|20040301160000"}, 0, "********************"},
      {"no booking pair, target end before target begin: next day", 1320, 360, "20040301220000",
       "20040302060000", {}, {"1|KM|20040301220000", "2|GH|20040302060000"}, 0, "********************"},
      {"no booking pair, target end equal to target begin", 480, 480, "20040301080000", "20040301080000", {},
       {"1|KM|20040301080000", "2|GH|20040301080000"}, 0, "********************"},
      {"one pair over the whole window", 420, 960, "20040301060000", "20040301170000",
       {{"20040301060000", "20040301170000"}}, {"1|KM|20040301070000", "999|GH|20040301160000"}, 1,
       "01030406000103041700"},
      {"two pairs inside, the second ends the day", 420, 960, "20040301073000", "20040301153000",
       {{"20040301073000", "20040301120000"}, {"20040301123000", "20040301153000"}},
       {"1|KM|20040301073000", "2|BP|20040301120000", "3|EP|20040301123000", "999|GH|20040301153000"}, 1,
       "01030407300103041530"},
      {"a pair wholly before the window, then pairs inside", 420, 960, "20040301050000", "20040301150000",
       {{"20040301050000", "20040301060000"}, {"20040301080000", "20040301120000"},
        {"20040301123000", "20040301150000"}},
       {"1|KM|20040301070000", "999|GH|20040301070000", "2|EP|20040301080000", "3|BP|20040301120000",
        "4|EP|20040301123000", "999|GH|20040301150000"},
       1, "01030405000103041500"},
      {"a pair after the window", 420, 960, "20040301170000", "20040301180000",
       {{"20040301170000", "20040301180000"}}, {"1|KM|20040301160000", "999|GH|20040301160000"}, 1,
       "01030417000103041800"},
      {"the last pair ends after the window", 420, 960, "20040301080000", "20040301180000",
       {{"20040301080000", "20040301120000"}, {"20040301130000", "20040301180000"}},
       {"1|KM|20040301080000", "2|BP|20040301120000", "3|EP|20040301130000", "999|GH|20040301160000"}, 1,
       "01030408000103041800"},
      {"night shift: target end on the next calendar day", 1320, 360, "20040301215000", "20040302061000",
       {{"20040301215000", "20040302061000"}}, {"1|KM|20040301220000", "999|GH|20040302060000"}, 1,
       "01030421500203040610"},
      {"a pair ending at minute 1440 ends at 23:59:59", 0, 1440, "20040301080000", "20040301235959",
       {{"20040301080000", "20040301235959", 480, 1440}}, {"1|KM|20040301080000", "999|GH|20040301235959"}, 1,
       "01030408000103042359"},
      {"minute values outside 0..1440 count as 0 and 1440", 420, 960, "20040301000000", "20040301235959",
       {{"20040301000000", "20040301235959", -5, 2000}}, {"1|KM|20040301070000", "999|GH|20040301160000"}, 1,
       "01030400000103042359"},
      {"night shift without the next day in the calendar: the end stays on the day", 1320, 360,
       "20040301220000", "20040302060000", {}, {"2|GH|20040301060000", "1|KM|20040301220000"}, 0,
       "********************", {"20040302"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    // The parameter's backend is opened again for each case before that case's fixture rows are
    // written.
    ASSERT_TRUE(TestDb_Open(GetParam()));
    PersonDay pd;
    int32_t counter = 0;
    Bauen(f, &pd, &counter);
    EXPECT_EQ(Fx_Liste(kStamp), f.liste);
    EXPECT_EQ(pd.BupFlag, f.bupFlag);
    EXPECT_STREQ(pd.TagText, f.tagText);
    // Fx_Tag without its fifth argument leaves TgbFlag at 0; the next test passes "U" and gets 1.
    EXPECT_EQ(pd.TgbFlag, 0);
    EXPECT_EQ(Meldungen(), std::vector<std::string>{});
  }
}

// Both attendance entries carry the stamp, the person, the rule cut to LONGR, the group, the day
// type and the calendar values 9/5/61/2004. Every step column stays empty.
TEST_P(MltKommenTest, EntriesCarryThePersonDayAndNothingElse) {
  Fx_Kalender("20040220", "20040310");
  Fx_Regel("LONGRUL", "20000101", nullptr, 0, 1440, 420, 960);
  Fx_Ztg(kPnr, kDay, "LONGRUL", "AG9", "FT");
  Fx_Tag(kPnr, kDay, "20040301070000", "20040301160000", "U");
  PersonDay pd;
  memset(&pd, 0, sizeof pd);
  Db_Copy(pd.ZtgPnr, kPnr);
  Db_Copy(pd.ZtgVon, kDay);
  ASSERT_EQ(PA_TagPruefen(&pd), 1);
  int32_t counter = 0;
  Mlt_PA_Daten_PZM(kStamp, &pd, &counter);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(pd.TgbFlag, 1);
  // The rule number has 7 characters; the context and so the entries keep 5.
  std::string rest = "|00001000|LONGR|AG9|FT|9|5|61|2004|||||||||||";
  EXPECT_EQ(TestDb_Rows("select MltErf, MltDat, MltLfn, MltPnr, MltArg, MltEmo, MltTtp, MltWoc, MltWtg, MltJtg, "
                        "MltJwo, coalesce(MltApl,''), coalesce(MltApk,''), coalesce(MltApp,''), "
                        "coalesce(Mlt00E,''), coalesce(Mlt00R,''), coalesce(Mlt00A,''), coalesce(Mlt00S,''), "
                        "coalesce(Mlt00U,''), coalesce(MltBkg,''), coalesce(MltPbe,''), coalesce(MltUbg,'') "
                        "from Kvs561Mlt order by MltLfn"),
            (std::vector<std::string>{"Nza_MPA|20260101120000|1" + rest, "Nza_MPA|20260101120000|2" + rest}));
}

TEST_P(MltKommenTest, WithoutAnAttendanceDayRowNothingIsWritten) {
  // A booking pair exists but no Tag row. The builder writes nothing, leaves the counter and
  // BupFlag at 0 and TagText at asterisks, and reports the failed Tag read.
  Fall f = {"no Tag row", 420, 960, "", "", {{"20040301070000", "20040301160000"}}, {}, 0, ""};
  PersonDay pd;
  int32_t counter = 0;
  Bauen(f, &pd, &counter);
  EXPECT_EQ(Fx_Liste(kStamp), std::vector<std::string>{});
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(pd.BupFlag, 0);
  EXPECT_STREQ(pd.TagText, "********************");
  EXPECT_EQ(Meldungen(), std::vector<std::string>{"Tag_PKeyReadk|Mlt_PA_Daten_PZM|1403"});
}

TEST_P(MltKommenTest, FailedInsertsAreReportedAndStillCount) {
  // Without the work-list table every insert fails; each is reported with its own text and the
  // counter is raised all the same, except by the departure numbered 999.
  Fall ohne = {"no pair", 420, 960, "20040301070000", "20040301160000", {}, {}, 0, ""};
  Fall mit = {"two pairs", 420, 960, "20040301073000", "20040301153000",
              {{"20040301073000", "20040301120000"}, {"20040301123000", "20040301153000"}}, {}, 1, ""};
  const std::string noTable = std::to_string(kDbNoTable);
  // Each case reopens the backend and starts a new log before the "Mlt_" fault is installed; the
  // day check itself still succeeds.
  for (const Fall* f : {&ohne, &mit}) {
    SCOPED_TRACE(f->name);
    ASSERT_TRUE(TestDb_Open(GetParam()));
    log_ = Fx_LogStarten();
    TestFault_Install({{"Mlt_", kDbNoTable}});
    PersonDay pd;
    int32_t counter = 0;
    Bauen(*f, &pd, &counter);
    if (f == &ohne) {
      EXPECT_EQ(counter, 2);
      // Without pairs, the two target-window inserts are each reported under their own name.
      EXPECT_EQ(Meldungen(), (std::vector<std::string>{"Mlt_PA_Datem_PZM|Mlt_PKeyIns(AzvSolBeg)|" + noTable,
                                                       "Mlt_PA_Datem_PZM|Mlt_PKeyIns(AzvSolEnd)|" + noTable}));
    } else {
      EXPECT_EQ(counter, 3);  // KM, BP, EP; the GH is 999
      // With pairs, all four failed inserts, the GH 999 among them, share the same text.
      EXPECT_EQ(Meldungen(), std::vector<std::string>(4, "Mlt_PA_Datem_PZM|Mlt_PKeyIns(1)|" + noTable));
    }
  }
}

TEST_P(MltKommenTest, NullAttendanceTimesGiveDefinedEntries) {
  // Without the times of the attendance day the pair's end no longer matches the day's end, so no
  // departure is written; TagText reads the missing times as zeros.
  Fall f = {"NULL TagUhr and TagEnd", 420, 960, "20040301070000", "20040302000000",
            {{"20040301070000", "20040301160000"}}, {}, 0, ""};
  PersonDay pd;
  int32_t counter = 0;
  Fx_Kalender("20040220", "20040310");
  Fx_Regel("R1", "20000101", nullptr, 0, 1440, f.nov, f.nob);
  Fx_Ztg(kPnr, kDay, "R1");
  Fx_Tag(kPnr, kDay, f.tagVon, f.tagBis);
  // The Tag row is written first and its two time columns are then set to NULL, so the row is
  // still found.
  TestDb_Exec("update Kvs327Tag set TagUhr=NULL, TagEnd=NULL");
  Fx_Bup(kPnr, f.paare[0].von, f.paare[0].bis);
  memset(&pd, 0, sizeof pd);
  Db_Copy(pd.ZtgPnr, kPnr);
  Db_Copy(pd.ZtgVon, kDay);
  ASSERT_EQ(PA_TagPruefen(&pd), 1);
  Mlt_PA_Daten_PZM(kStamp, &pd, &counter);
  EXPECT_EQ(Fx_Liste(kStamp), (std::vector<std::string>{"1|KM|20040301070000", "2|BP|20040301160000"}));
  // The dates 0103 and 0203 still come from the day's begin and end; only the times read as 0000.
  EXPECT_STREQ(pd.TagText, "01030400000203040000");
  EXPECT_EQ(pd.BupFlag, 1);
}

TEST_P(MltKommenTest, ABookingPairCursorThatCannotBeOpenedGivesTheTargetWindow) {
  Fall f = {"no Bup table", 420, 960, "20040301070000", "20040301160000", {}, {}, 0, ""};
  // Only names with the prefix "Bup_" fail, so the day check and the list inserts still work.
  TestFault_Install({{"Bup_", kDbNoTable}});  // as if the booking pair table were missing
  PersonDay pd;
  int32_t counter = 0;
  Bauen(f, &pd, &counter);
  EXPECT_EQ(Fx_Liste(kStamp), (std::vector<std::string>{"1|KM|20040301070000", "2|GH|20040301160000"}));
  // The open's status is not looked at; the read of the unopened cursor fails and is reported.
  EXPECT_EQ(Meldungen(), std::vector<std::string>{"Mlt_PA_Datem_PZM|Bup_AbrTag_Read()|" + std::to_string(kDbOther)});
}

INSTANTIATE_TEST_SUITE_P(Backends, MltKommenTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace mlt_kommen_test
