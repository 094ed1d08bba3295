// A recorded step that the work lists of two person-days take is counted once: each second by the day
// that owns it. And a person-day computed again after a correction ends with exactly the rows a fresh
// computation of the corrected plant writes. The real batch over small plants, with rows worked out by
// hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/TestRun.h"

namespace shared_step_test {

const char kPnr[] = "00000001";

class SharedStepTest : public ::testing::TestWithParam<std::string> {
 public:
  void SetUp() override {
    if (!TestDb_ShortService(GetParam(), &login_, &service_)) GTEST_SKIP() << GetParam() << " is not configured";
  }
  void TearDown() override { Db_Close(); }

  // A fresh plant: calendar 2024-03-01..10, one person taking part, and the rules (frame = target window,
  // target time 480 minutes): day 07:00-16:00, early 06:00-14:00, late 14:00-22:00, night 22:00-06:00,
  // and a day off with a frame of length 0 and no target time.
  void Plant() {
    ASSERT_TRUE(TestDb_ShortService(GetParam(), &login_, &service_));
    Verbinden();
    Fx_Nzp(1);
    Fx_Kalender("20240301", "20240310");
    Fx_Regel("TAG", "20000101", nullptr, 420, 960, 420, 960, 480);
    Fx_Regel("FRUEH", "20000101", nullptr, 360, 840, 360, 840, 480);
    Fx_Regel("SPAET", "20000101", nullptr, 840, 1320, 840, 1320, 480);
    Fx_Regel("NACHT", "20000101", nullptr, 1320, 360, 1320, 360, 480);
    Fx_Regel("FREI", "20000101", nullptr, 0, 0, 0, 0, 0);
    Fx_Person(kPnr, 1);
    Db_Close();
    deploy_ = TestRun_Deploy(login_, "", service_);
  }
  void Verbinden() { ASSERT_EQ(Db_Open((login_ + "/@" + service_).c_str()), kDbOk) << Db_LastOpenError(); }
  void Sql(const std::string& statement) {
    Verbinden();
    TestDb_Exec(statement);
    Db_Close();
  }
  // A day with its rule and, when von is given, attendance from von to bis as one booking pair.
  void Tag(const std::string& day, const char* rule, const std::string& von = "", const std::string& bis = "") {
    Verbinden();
    Fx_Ztg(kPnr, day, rule);
    if (!von.empty()) {
      Fx_Tag(kPnr, day, von, bis);
      Fx_Bup(kPnr, von, bis);
    }
    Db_Close();
  }
  // A recorded work step at workplace apl, and an interruption of it.
  void Schritt(const std::string& apl, const std::string& von, const std::string& bis) {
    Verbinden();
    Fx_Nza(1, apl, "AUF1", "10", kPnr, von, bis, "PA", "PE");
    Db_Close();
  }
  void Unterbrechung(const std::string& apl, const std::string& von, const std::string& bis) {
    Verbinden();
    Fx_Nza(2, apl, "AUF1", "10", kPnr, von, bis, "PU", "PW");
    Db_Close();
  }
  void Lauf(const char* from, const char* to) {
    TestResult r = TestRun_Exec({QUINDREL_BIN, from, to, kPnr, kPnr, "SHARED"}, deploy_.workdir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
  }
  void MarkerLauf(const std::string& day) {
    Verbinden();
    Fx_Mrk("NZM", day.c_str(), kPnr, "SHARED");
    Db_Close();
    TestResult r = TestRun_Exec({QUINDREL_BIN, "0", "0", "00000000", "00000000", "SHARED"}, deploy_.workdir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
  }
  // The step rows: "day|workplace|NzaNzr|NzaBzr|NzaAbz|NzaUzr|NzaNzu|NzaBzu", durations as
  // minutes.seconds times 100.
  std::vector<std::string> Schrittzeilen() {
    Verbinden();
    std::vector<std::string> rows = TestDb_Rows(
        "select {ymd:NzaDtm}, NzaApl, " + Hundert("NzaNzr") + ", " + Hundert("NzaBzr") + ", " + Hundert("NzaAbz") +
        ", " + Hundert("NzaUzr") + ", " + Hundert("NzaNzu") + ", " + Hundert("NzaBzu") +
        " from Kvs590Nza where NzaSa=6 order by NzaDtm, NzaApl");
    Db_Close();
    return rows;
  }
  // The day rows: "day|NzaIst|NzaNzr|NzaBzr|NzaUzr", as above.
  std::vector<std::string> Tageszeilen() {
    Verbinden();
    std::vector<std::string> rows =
        TestDb_Rows("select {ymd:NzaDtm}, " + Hundert("NzaIst") + ", " + Hundert("NzaNzr") + ", " +
                    Hundert("NzaBzr") + ", " + Hundert("NzaUzr") + " from Kvs590Nza where NzaSa=7 order by NzaDtm");
    Db_Close();
    return rows;
  }
  // Every step and day row with every column the computation writes, but the clock of the write.
  std::vector<std::string> Ergebnis() {
    std::string cols = "NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, {ymd:NzaDtm}, {hms:NzaDtm}, {ymd:NzaEdt}, {hms:NzaEdt}";
    for (const char* c : {"NzaNzr", "NzaBzr", "NzaUzr", "NzaPzr", "NzaRbz", "NzaNza", "NzaBzA", "NzaUza", "NzaPza",
                          "NzaAbz", "NzaNzu", "NzaBzu", "NzaPzu", "NzaIst", "NzaPau", "NzaSol", "NzaRf1"})
      cols += ", " + Hundert(c);
    cols += ", NzaRau, NzaTnr, NzaUbg, NzaJtg";
    Verbinden();
    std::vector<std::string> rows = TestDb_Rows("select " + cols + " from Kvs590Nza where NzaSa in (6, 7) order by "
                                                "NzaSa, NzaDtm, NzaApl");
    Db_Close();
    return rows;
  }
  static std::string Hundert(const char* col) { return "cast(round(" + std::string(col) + "*100) as integer)"; }

  std::string login_, service_;
  TestDeploy deploy_;
};

// Night shift of the 5th (22:00-06:00) and its step from 22:00 to 07:00 of the 6th: the 6th's early shift
// (06:00-14:00) takes the step too, and its own step from 07:00, which the night's window (to 08:00) takes.
void NachtUndFrueh(SharedStepTest& t) {
  t.Tag("20240305", "NACHT", "20240305220000", "20240306060000");
  t.Tag("20240306", "FRUEH", "20240306060000", "20240306140000");
  t.Schritt("APL1", "20240305220000", "20240306070000");
  t.Schritt("APL2", "20240306070000", "20240306140000");
}

// Each shape: the plant, the days run, and the rows worked out by hand.
struct Form {
  const char* name;
  std::function<void(SharedStepTest&)> plant;
  const char* from;
  const char* to;
  std::vector<std::string> schritte;  // step rows
  std::vector<std::string> tage;      // day rows
};

std::vector<Form> Formen() {
  return {
      // The night owns its step whole: the day off's frame holds nothing, and the night's frame all of it.
      {"night shift, then a day off",
       [](SharedStepTest& t) {
         t.Tag("20240305", "NACHT", "20240305220000", "20240306060000");
         t.Tag("20240306", "FREI");
         t.Schritt("APL1", "20240305220000", "20240306060000");
       },
       "20240305", "20240306",
       {"20240305|APL1|48000|48000|48000|0|0|0", "20240306|APL1|0|0|0|0|0|0"},
       {"20240305|48000|48000|48000|0"}},
      // 21:00-22:00 lies in the late frame, 22:00-23:30 in no frame but first in the late day's window.
      // Attendance is cut at the target end, 22:00: the step runs on without the person.
      {"late shift, then a day off",
       [](SharedStepTest& t) {
         t.Tag("20240305", "SPAET", "20240305140000", "20240305233000");
         t.Tag("20240306", "FREI");
         t.Schritt("APL1", "20240305210000", "20240305233000");
       },
       "20240305", "20240306",
       {"20240305|APL1|15000|15000|6000|0|0|0", "20240306|APL1|0|0|0|0|0|0"},
       {"20240305|48000|15000|15000|0"}},
      // The night's step runs an hour into the early frame: that hour is the early shift's; the early
      // shift's step from 07:00 is the early shift's alone, though the night takes it.
      {"night shift, then an early shift: the night's step runs into the early frame", NachtUndFrueh, "20240305",
       "20240306",
       {"20240305|APL1|48000|48000|48000|0|0|0", "20240305|APL2|0|0|0|0|0|0", "20240306|APL1|6000|6000|6000|0|0|0",
        "20240306|APL2|42000|42000|42000|0|0|0"},
       {"20240305|48000|48000|48000|0", "20240306|48000|48000|48000|0"}},
      // The early shift's step starts at 05:00, in the night's frame: that hour is the night's. The
      // night's step ends at 05:00, in the early shift's window, which owns none of it.
      {"night shift, then an early shift: the early step starts in the night frame",
       [](SharedStepTest& t) {
         t.Tag("20240305", "NACHT", "20240305220000", "20240306060000");
         t.Tag("20240306", "FRUEH", "20240306060000", "20240306140000");
         t.Schritt("APL1", "20240305220000", "20240306050000");
         t.Schritt("APL2", "20240306050000", "20240306140000");
       },
       "20240305", "20240306",
       {"20240305|APL1|42000|42000|42000|0|0|0", "20240305|APL2|6000|6000|6000|0|0|0",
        "20240306|APL1|0|0|0|0|0|0", "20240306|APL2|48000|48000|48000|0|0|0"},
       {"20240305|48000|48000|48000|0", "20240306|48000|48000|48000|0"}},
      // 08:00 of the 5th to 10:00 of the 7th, taken by the 5th (its begin) and the 7th (its end), not by
      // the 6th. The 5th owns it up to 05:00 of the 7th, where the 7th's window begins. No attendance.
      {"a step longer than a day",
       [](SharedStepTest& t) {
         t.Tag("20240305", "TAG");
         t.Tag("20240306", "TAG");
         t.Tag("20240307", "TAG");
         t.Schritt("APL1", "20240305080000", "20240307100000");
       },
       "20240305", "20240307", {"20240305|APL1|270000|270000|0|0|0|0", "20240307|APL1|30000|30000|0|0|0|0"}, {}},
      // The step ends at 05:30 while interrupted (05:00-07:00): its slot stays, and the interruption's
      // end resumes it. The night owns the interrupted half hour before 06:00 and the one after its end;
      // the early shift the hour from 06:00, and the time the resumed step runs in its frame.
      {"a step that ends while interrupted",
       [](SharedStepTest& t) {
         t.Tag("20240305", "NACHT", "20240305220000", "20240306060000");
         t.Tag("20240306", "FRUEH", "20240306060000", "20240306140000");
         t.Schritt("APL1", "20240305220000", "20240306053000");
         t.Unterbrechung("APL1", "20240306050000", "20240306070000");
       },
       "20240305", "20240306",
       {"20240305|APL1|42000|42000|42000|6000|6000|6000", "20240306|APL1|42000|42000|42000|6000|6000|6000"},
       {"20240305|48000|42000|42000|6000", "20240306|48000|42000|42000|6000"}},
      // The night's step runs to 17:00 of the 6th, past the early shift's window (to 16:00); the early
      // shift's step lies outside the night's window. Each is counted whole on its own day.
      {"two steps of two days side by side",
       [](SharedStepTest& t) {
         t.Tag("20240305", "NACHT", "20240305220000", "20240306060000");
         t.Tag("20240306", "FRUEH", "20240306060000", "20240306140000");
         t.Schritt("APL1", "20240305210000", "20240306170000");
         t.Schritt("APL2", "20240306100000", "20240306120000");
       },
       "20240305", "20240306",
       {"20240305|APL1|120000|120000|48000|0|0|0", "20240306|APL2|12000|12000|12000|0|0|0"},
       {"20240305|48000|120000|120000|0", "20240306|48000|12000|12000|0"}},
  };
}

TEST_P(SharedStepTest, EachSecondOfAStepCountsOnOneDay) {
  for (const Form& f : Formen()) {
    SCOPED_TRACE(f.name);
    Plant();
    f.plant(*this);
    Lauf(f.from, f.to);
    EXPECT_EQ(Schrittzeilen(), f.schritte);
    EXPECT_EQ(Tageszeilen(), f.tage);
  }
}

TEST_P(SharedStepTest, ADayWritesTheSameRowsWhateverDaysTheRunCovers) {
  Plant();
  NachtUndFrueh(*this);
  Lauf("20240305", "20240305");
  Lauf("20240306", "20240306");
  const std::vector<std::string> einzeln = Ergebnis();
  Plant();
  NachtUndFrueh(*this);
  Lauf("20240301", "20240310");
  EXPECT_EQ(Ergebnis(), einzeln);
  EXPECT_EQ(Schrittzeilen().size(), 4u);
}

// A correction of the 6th, the early shift that shares a step with the night before it.
struct Korrektur {
  const char* name;
  std::function<void(SharedStepTest&)> apply;
};

std::vector<Korrektur> Korrekturen() {
  const std::string day = "{d:ZtgVon}='2024-03-06 00:00:00'";
  return {
      {"a step deleted", [](SharedStepTest& t) { t.Sql("delete from Kvs590Nza where NzaSa=1 and NzaApl='APL2'"); }},
      {"the booking pair deleted",
       [](SharedStepTest& t) { t.Sql("delete from Kvs328Bup where {d:BupVon}='2024-03-06 06:00:00'"); }},
      {"the day made a day off",
       [day](SharedStepTest& t) {
         t.Sql("update Kvs329Ztg set ZtgAzt='FREI' where " + day);
         t.Sql("delete from Kvs328Bup where {d:BupVon}='2024-03-06 06:00:00'");
         t.Sql("delete from Kvs327Tag where {d:TagTag}='2024-03-06 00:00:00'");
       }},
      {"every booking and step of the day deleted",
       [](SharedStepTest& t) {
         t.Sql("delete from Kvs328Bup where {d:BupVon}='2024-03-06 06:00:00'");
         t.Sql("delete from Kvs327Tag where {d:TagTag}='2024-03-06 00:00:00'");
         t.Sql("delete from Kvs590Nza where NzaSa=1 and NzaApl='APL2'");
       }},
      {"the rule changed", [day](SharedStepTest& t) { t.Sql("update Kvs329Ztg set ZtgAzt='TAG' where " + day); }},
  };
}

// The plant around the corrected day: a day shift before the night, whose rows no correction touches.
void Umfeld(SharedStepTest& t) {
  t.Tag("20240304", "TAG", "20240304070000", "20240304160000");
  t.Schritt("APL3", "20240304080000", "20240304120000");
  NachtUndFrueh(t);
}

TEST_P(SharedStepTest, ARerunAfterACorrectionEqualsAFreshComputation) {
  for (const Korrektur& k : Korrekturen()) {
    SCOPED_TRACE(k.name);
    Plant();
    Umfeld(*this);
    k.apply(*this);
    Lauf("20240301", "20240310");
    const std::vector<std::string> frisch = Ergebnis();

    for (bool marker : {false, true}) {
      SCOPED_TRACE(marker ? "marker run" : "parameter run");
      Plant();
      Umfeld(*this);
      Lauf("20240301", "20240310");
      const std::vector<std::string> vorher = Ergebnis();
      k.apply(*this);
      if (marker)
        MarkerLauf("20240306");
      else
        Lauf("20240301", "20240310");
      EXPECT_EQ(Ergebnis(), frisch);
      EXPECT_NE(vorher, frisch);  // the correction changed what a computation writes
    }
  }
}

// A recalculation with the correction pass: the neighbour computed with the marked day gets its "NZA"
// markers too (per order and operation, dated with the step rows' frame begin), since its rows changed
// as well.
TEST_P(SharedStepTest, ACorrectionMarkerMarksTheNeighboursStepRowsToo) {
  Plant();
  NachtUndFrueh(*this);
  Sql("update Kvs329Ztg set ZtgAzt='TAG' where {d:ZtgVon}='2024-03-06 00:00:00'");
  Verbinden();
  Fx_Mrk("NZM", "20240306", kPnr, "PZMKOR");
  Db_Close();
  TestResult r = TestRun_Exec({QUINDREL_BIN, "0", "0", "00000000", "00000000", "SHARED"}, deploy_.workdir);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  Verbinden();
  EXPECT_EQ(Fx_Rows("select MrkMdt from Kvs563Mrk where MrkKng='NZA' order by MrkMdt", {0}),
            (std::vector<std::string>{"20240305220000", "20240306070000"}));
  Db_Close();
  // The night now owns 06:00-07:00 of its step: the day rule's frame begins at 07:00.
  EXPECT_EQ(Schrittzeilen()[0], "20240305|APL1|54000|54000|48000|0|0|0");
}

INSTANTIATE_TEST_SUITE_P(Backends, SharedStepTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace shared_step_test
