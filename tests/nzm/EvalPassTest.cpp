// The evaluation passes over work lists given as data: the step rows and the day row they leave in a
// fresh database of either backend, column by column, and what they report when the database refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "nzm/NzmEval.h"
#include "nzm/NzmSteps.h"
#include "nzm/NzmTag.h"
#include "nzm/PersonDay.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/TestFault.h"

namespace eval_pass_test {

// Every entry WriteList writes carries this stamp as MltDat, and both passes receive it as their
// first argument, so each pass reads exactly the list the test has just written.
const char kStamp[] = "20260101120000";  // the run stamp: the key of the work list
// The person of every written entry and of Day(); Rows prints any row of another person with its
// whole key, as with 00000816.
const char kPnr[] = "00000815";
// StampOf puts this date in front of every six-character time, and Day() uses it as the
// person-day's ZtgVon.
const char kDay[] = "20040301";
// Both passes receive this as their third argument; the expected protocol rows show it as ErrErf,
// and the combined test checks that ProtErf equals it afterwards.
const char kP5[] = "RECORDER";

// One work-list entry: event code, stamp ("HHMMSS" on kDay, or a whole "yyyymmddHHMMSS"), the step
// ("" for attendance and breaks; step S has workplace S, order "ORD"+S, operation "0010") and Mlt00A.
struct Ev {
  const char* code;
  const char* at;
  const char* step;
  // Passed to Fx_Text unchanged; attendance and break entries leave it nullptr, and the cases use
  // "1", "0" and "" to choose the column family of the step row.
  const char* a;
};

// A six-character time gets kDay in front, so "080000" becomes "20040301080000"; a stamp of any
// other length, such as "20040302003000" for an entry after midnight, passes through unchanged.
std::string StampOf(const char* at) { return strlen(at) == 6 ? std::string(kDay) + at : at; }

// Writes the list under (MLT_OWNER, kStamp), numbered in list order. The rows go in backwards, so the
// walk finds them in order only through its ordering by stamp and number.
void WriteList(const std::vector<Ev>& list) {
  // i counts down from size()-1 to 0, and the post-decrement test i-- > 0 ends the loop before the
  // unsigned counter can wrap; an empty list inserts nothing. MltLfn is still i+1, so the numbers
  // follow list order.
  for (size_t i = list.size(); i-- > 0;) {
    const Ev& e = list[i];
    // An empty step gives an empty workplace, order and operation; step "X" gives 'X', 'ORDX' and
    // '0010'.
    std::string step = e.step;
    std::string apk = step.empty() ? "" : "ORD" + step;
    std::string app = step.empty() ? "" : "0010";
    // MltErf is the literal 'Nza_MPA', which the expected rows show as NzaErf and ErrPgm. The
    // fixed R1, AGR1, AT, 10, 1, 61 and '2004' are what step rows show in place of Day()'s values,
    // and MltMdt holds the entry's full stamp.
    TestDb_Exec("insert into Kvs561Mlt (MltErf, MltDat, MltLfn, MltObj, MltPnr, MltApl, MltApk, MltApp, "
                "Mlt00E, Mlt00R, Mlt00A, Mlt00S, MltArg, MltEmo, MltTtp, MltWoc, MltWtg, MltJtg, MltJwo, "
                "MltMdt) values ('Nza_MPA', '" + std::string(kStamp) + "', " + std::to_string(i + 1) +
                ", '" + e.code + "', '" + kPnr + "', '" + step + "', '" + apk + "', '" + app + "', '0', '0', " +
                Fx_Text(e.a) + ", '0', 'R1', 'AGR1', 'AT', 10, 1, 61, '2004', " + Fx_Iso(StampOf(e.at)) + ")");
  }
}

// The person-day of the tests: frame 06:00 to 22:00, target 480 minutes.
PersonDay Day(int mav = 360, int mab = 1320) {
  // Zeroing first means every field not set below starts at 0, such as TgbFlag, which
  // TargetTimeAndAbsenceMark sets itself.
  PersonDay pd;
  memset(&pd, 0, sizeof pd);
  Db_Copy(pd.ZtgPnr, kPnr);
  Db_Copy(pd.ZtgVon, kDay);
  Db_Copy(pd.ZtgAzt, "R1");
  // mav and mab are minutes of the day (360 is 06:00, 1320 is 22:00); Day(1320, 360) gives a frame
  // that starts at 22:00 and ends at 06:00 the next day.
  pd.AzvMav = mav;
  pd.AzvMab = mab;
  pd.AzvNov = 420;
  pd.AzvNob = 960;
  // The day row stores this as NzaSol=480, while step rows carry NzaSol=0.
  pd.AzvSol = 480;
  pd.BakWch = 9;  // the entries carry 10, 1, 61: rows show whose values they took
  // The day row shows these as NzaWoc 9, NzaWtg 7, NzaJtg 60, where step rows show their entries'
  // 10, 1, 61.
  pd.BakWtg = 7;
  pd.BakJtg = 60;
  // The day row shows DT as NzaTtp and DAY1 as NzaEmo, where step rows show the entries' AT and
  // AGR1.
  Db_Copy(pd.ZtgTtp, "DT");
  Db_Copy(pd.ZtgAgr, "DAY1");
  pd.ArbFlag = 1;
  // DayRowOfAttendanceAndBreaks expects this text unchanged in the day row's NzaTnr column.
  Db_Copy(pd.TagText, "01030407000103041600");
  return pd;
}

// A result row written as fixture: kind, workplace (order "ORD"+apl, operation "0010"; a day row has
// the blank key of its kind), person, start stamp, and further columns as (column, SQL value) pairs.
void PutRow(int sa, const std::string& apl, const std::string& pnr, const std::string& dtm,
            const std::vector<std::pair<std::string, std::string>>& values = {}) {
  // For kind 7 the key columns are 10, 12 and 5 blanks whatever apl is passed, so callers may pass
  // "" or blanks alike.
  bool day = sa == 7;
  std::string cols = "NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt";
  // NzaEdt is 22:00 on the date of dtm, e.g. "20040301060000" gives "20040301220000".
  std::string vals = std::to_string(sa) + ", '" + (day ? std::string(10, ' ') : apl) + "', '" +
                     (day ? std::string(12, ' ') : "ORD" + apl) + "', '" + (day ? std::string(5, ' ') : "0010") +
                     "', '" + pnr + "', " + Fx_Iso(dtm) + ", " + Fx_Iso(dtm.substr(0, 8) + "220000");
  // NzaRau is 0 unless the caller passes it, as OldStepRowThatCannotBeDeletedIsCarriedOn does with
  // 1, so the column is never given twice.
  bool rau = false;
  for (const auto& v : values) rau = rau || v.first == "NzaRau";
  if (!rau) {
    cols += ", NzaRau";
    vals += ", 0";
  }
  // Each value is SQL text taken as is: a string needs its own quotes, as in "'2004'", and a
  // number goes in bare.
  for (const auto& v : values) {
    cols += ", " + v.first;
    vals += ", " + v.second;
  }
  TestDb_Exec("insert into Kvs590Nza (" + cols + ") values (" + vals + ")");
}

// In the order of kRows' columns 5 to 19, so kDurations[c] names column 5+c.
const char* const kDurations[] = {"Nzr", "Bzr", "Uzr", "Pzr", "Rbz", "Nza", "BzA", "Uza",
                                  "Pza", "Abz", "Nzu", "Bzu", "Pzu", "Ist", "Pau"};

// Ordering by the whole key and then NzaDtm makes the output order fixed, so Rows can be compared
// with a literal list.
static DbStmt kRows = DB_STMT(
    "Test_EvalRows",
    "select NzaApl, NzaApk, NzaApp, NzaPnr, NzaRau, NzaNzr, NzaBzr, NzaUzr, NzaPzr, NzaRbz, NzaNza, NzaBzA, "
    "NzaUza, NzaPza, NzaAbz, NzaNzu, NzaBzu, NzaPzu, NzaIst, NzaPau from Kvs590Nza where NzaSa=$1 "
    "order by NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm");

// The rows of a kind as "S rau0 Nzr=510.00 ..." with every duration column that is not 0; a day row
// with the blank key of its kind and the test's person shows as "day". A row whose order, operation or
// person is not the one of its workplace S shows its whole key. Every stored duration must be exactly
// the double of its two-decimal text.
std::vector<std::string> Rows(int sa) {
  std::vector<std::string> out;
  DbArg arg = DbArgInt(sa);
  std::unique_ptr<DbRows> rows;
  // The kind is bound as $1.
  DbStatus st = Db_Query(kRows, &arg, 1, &rows);
  // On a failed query the test records a failure and returns an empty list, so the comparison that
  // follows also fails unless no rows were expected.
  if (st) {
    ADD_FAILURE() << "query " << st;
    return out;
  }
  while (rows->Next()) {
    std::string apl = rows->Text(0), apk = rows->Text(1), app = rows->Text(2), pnr = rows->Text(3);
    std::string line = apl;
    // The day label needs kind 7, all three key columns blank and the test's person; any other
    // kind-7 row prints its workplace like a step row.
    if (sa == 7 && apl == std::string(10, ' ') && apk == std::string(12, ' ') && app == std::string(5, ' ') &&
        pnr == kPnr)
      line = "day";
    else if (apk != "ORD" + apl || app != "0010" || pnr != kPnr)
      line += "/" + apk + "/" + app + "/" + pnr;
    line += " rau" + std::to_string(rows->Int(4));
    // The two decimals are seconds, not hundredths: 30 seconds prints as 0.30, 90 seconds as 1.30.
    for (int c = 0; c < 15; c++) {
      double v = rows->Dbl(5 + c);
      char text[40];
      // Rounded to two decimals and read back: a stored 510.00 compares equal, but a value such as
      // 0.305 would differ from its text "0.30" or "0.31" and be reported.
      snprintf(text, sizeof text, "%.2f", v);
      if (strtod(text, nullptr) != v) ADD_FAILURE() << line << " " << kDurations[c] << " not exact: " << v;
      // Zero columns are left out, so a step row with no durations prints only "S10 rau0".
      if (v != 0.0) line += std::string(" ") + kDurations[c] + "=" + text;
    }
    out.push_back(line);
  }
  return out;
}

// The protocol rows as "ErrFnr|ErrEdt|ErrPnr|ErrApl|ErrApk|ErrApp|ErrErf|ErrPgm".
std::vector<std::string> Protocol() {
  // ErrEdt, column 1, comes out as a fourteen-digit stamp, as in "20040301000001" of the expected
  // rows.
  return Fx_Rows("select ErrFnr, ErrEdt, ErrPnr, ErrApl, ErrApk, ErrApp, ErrErf, ErrPgm from Kvs554Err "
                 "order by ErrEdt, ErrApl",
                 {1});
}

class EvalPassTest : public MltDbTest {
 protected:
  // Makes the database refuse the statement stmt whenever it binds value (a row's key column), with
  // the status of a refusal the program has no name for.
  void Refuse(const char* stmt, const char* value) {
    // Each call appends to refusals_ and installs the whole list, so two Refuse calls in one test
    // are both in force until the list is replaced.
    refusals_.push_back({stmt, kDbOther, 0, value});
    TestFault_Install(refusals_);
  }

  // The pass works on a copy, so the PersonDay the test holds never changes;
  // DayRowOfTheWorkedDayAfterTheStepPass relies on this to hand the same pd to both passes.
  void StepPass(const PersonDay& pd) {
    PersonDay copy = pd;
    Nzm_PA_Auswerten(kStamp, &copy, kP5);
  }
  void DayPass(const PersonDay& pd) {
    PersonDay copy = pd;
    Nzm_TAG_Auswerten(kStamp, &copy, kP5);
  }

  // Kept across calls so that Refuse adds rather than replaces;
  // KeptStepRowsLeaveWhatRowsReadBackLeave clears it between runs.
  std::vector<TestFault> refusals_;
};

// ---------------------------------------------------------------------------------------------------
// The step pass

struct StepCase {
  const char* name;
  std::vector<Ev> list;
  std::vector<std::string> rows;
  // Left out by most cases, which then expect no protocol row.
  std::vector<std::string> protocol = {};
};

// Each case gets an empty step table, list and protocol, runs the step pass on Day(), and compares
// the kind-6 rows and the protocol; the cases share one database, so every table a case touches is
// emptied first.
TEST_P(EvalPassTest, StepRowsOfWorkLists) {
  // Worked case one: X runs 08:00 to 17:00, so Bzr is 540; the break 12:00 to 12:30 gives Pzr 30
  // and Nzr 540-30=510; Abz stops at the departure at 16:00, giving 480. Two steps sharing 61
  // seconds get 30.5 seconds each, shown as 0.30. Eleven steps over 110 minutes fill ten slots, so
  // each of S00 to S09 gets 110/11=10 and S10 gets a row with nothing in it.
  const std::vector<StepCase> cases = {
      {"the worked day: the hour before the step reaches no row",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "0"}, {"BP", "120000", "", nullptr},
        {"EP", "123000", "", nullptr}, {"GH", "160000", "", nullptr}, {"PE", "170000", "X", "0"}},
       {"X rau0 Nzr=510.00 Bzr=540.00 Pzr=30.00 Abz=480.00"}},
      {"codes in no row of the dispatch table change nothing",
       {{"KM", "070000", "", nullptr}, {"", "073000", "X", "0"}, {"PA", "080000", "X", "0"},
        {"XX", "090000", "X", "0"}, {"km", "093000", "", nullptr}, {"PAX", "094000", "X", "0"},
        {"BP", "120000", "", nullptr}, {"EP", "123000", "", nullptr}, {"GH", "160000", "", nullptr},
        {"G", "163000", "", nullptr}, {"PE", "170000", "X", "0"}},
       {"X rau0 Nzr=510.00 Bzr=540.00 Pzr=30.00 Abz=480.00"}},
      {"the other begin and end codes",
       {{"KM", "070000", "", nullptr}, {"AB", "080000", "X", "0"}, {"BG", "080000", "Y", "0"},
        {"AE", "090000", "X", "0"}, {"EG", "100000", "Y", "0"}, {"AB", "110000", "Z", "0"},
        {"AT", "113000", "Z", "0"}, {"GH", "160000", "", nullptr}},
       {"X rau0 Nzr=30.00 Bzr=30.00 Abz=30.00", "Y rau0 Nzr=90.00 Bzr=90.00 Abz=90.00",
        "Z rau0 Nzr=30.00 Bzr=30.00 Abz=30.00"}},
      {"two running steps share 61 seconds; the odd second reaches no row",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "0"}, {"PA", "080000", "Y", "0"},
        {"PE", "080101", "X", "0"}, {"PE", "080101", "Y", "0"}, {"GH", "160000", "", nullptr}},
       {"X rau0 Nzr=0.30 Bzr=0.30 Abz=0.30", "Y rau0 Nzr=0.30 Bzr=0.30 Abz=0.30"}},
      {"both column families: Mlt00A \"1\" and empty book into Nza, BzA, Uza, Pza",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "1"}, {"BP", "100000", "", nullptr},
        {"EP", "101500", "", nullptr}, {"PE", "110000", "X", "1"}, {"PA", "110000", "Y", ""},
        {"PE", "110130", "Y", ""}, {"PA", "120000", "Z", "0"}, {"PE", "120100", "Z", "0"},
        {"GH", "160000", "", nullptr}},
       {"X rau1 Nza=165.00 BzA=180.00 Pza=15.00 Abz=180.00", "Y rau1 Nza=1.30 BzA=1.30 Abz=1.30",
        "Z rau0 Nzr=1.00 Bzr=1.00 Abz=1.00"}},
      {"an interruption while another step runs",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "0"}, {"PA", "090000", "Y", "0"},
        {"UG", "100000", "Y", "0"}, {"WG", "103000", "Y", "0"}, {"PE", "110000", "Y", "0"},
        {"PE", "120000", "X", "0"}, {"GH", "160000", "", nullptr}},
       {"X rau0 Nzr=195.00 Bzr=195.00 Abz=195.00",
        "Y rau0 Nzr=45.00 Bzr=45.00 Uzr=30.00 Abz=45.00 Nzu=30.00 Bzu=30.00"}},
      {"the interruption codes PU/PW and AU/AW, with a break while interrupted and the family Uza",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "1"}, {"PA", "080000", "Y", "0"},
        {"PU", "090000", "X", "1"}, {"BP", "093000", "", nullptr}, {"EP", "094500", "", nullptr},
        {"PW", "100000", "X", "1"}, {"AU", "110000", "Y", "0"}, {"AW", "113000", "Y", "0"},
        {"PE", "120000", "X", "1"}, {"PE", "120000", "Y", "0"}, {"GH", "160000", "", nullptr}},
       {"X rau1 Nza=105.00 BzA=105.00 Uza=60.00 Abz=105.00 Nzu=45.00 Bzu=60.00 Pzu=15.00",
        "Y rau0 Nzr=120.00 Bzr=135.00 Uzr=30.00 Pzr=15.00 Abz=135.00 Nzu=30.00 Bzu=30.00"}},
      {"an interruption begin with no running step counts the running step out",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "Z", "0"}, {"UG", "090000", "X", "0"},
        {"PE", "100000", "Z", "0"}, {"GH", "160000", "", nullptr}},
       {"Z rau0 Nzr=60.00 Bzr=60.00 Abz=60.00"}},
      {"interruption begin and end of a step without a row; its end gives protocol row 5005",
       {{"KM", "070000", "", nullptr}, {"UG", "080000", "X", "0"}, {"WG", "090000", "X", "0"},
        {"PA", "100000", "Y", "0"}, {"PE", "110000", "Y", "0"}, {"PE", "120000", "X", "0"},
        {"GH", "160000", "", nullptr}},
       {"Y rau0 Nzr=60.00 Bzr=60.00 Abz=60.00"},
       {"5005|20040301000001|00000815|X|ORDX|0010|RECORDER|Nza_MPA"}},
      {"a step ending while interrupted keeps its slot and its interruption shares",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "0"}, {"UG", "090000", "X", "0"},
        {"PE", "100000", "X", "0"}, {"PA", "110000", "Y", "0"}, {"PE", "120000", "Y", "0"},
        {"GH", "160000", "", nullptr}},
       {"X rau0 Nzr=60.00 Bzr=60.00 Uzr=420.00 Abz=60.00 Nzu=420.00 Bzu=420.00",
        "Y rau0 Nzr=60.00 Bzr=60.00 Abz=60.00"}},
      {"the same step key begun twice: one row, two slots, two shares, the family refreshed",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "0"}, {"PA", "090000", "X", "1"},
        {"PE", "100000", "X", "1"}, {"PE", "110000", "X", "1"}, {"GH", "160000", "", nullptr}},
       {"X rau1 Nzr=60.00 Bzr=60.00 Nza=120.00 BzA=120.00 Abz=180.00"}},
      {"an eleventh step gets a row but no slot; the ten share by 11",
       {{"KM", "070000", "", nullptr},
        {"PA", "080000", "S00", "0"}, {"PA", "080000", "S01", "0"}, {"PA", "080000", "S02", "0"},
        {"PA", "080000", "S03", "0"}, {"PA", "080000", "S04", "0"}, {"PA", "080000", "S05", "0"},
        {"PA", "080000", "S06", "0"}, {"PA", "080000", "S07", "0"}, {"PA", "080000", "S08", "0"},
        {"PA", "080000", "S09", "0"}, {"PA", "080000", "S10", "0"},
        {"PE", "095000", "S00", "0"}, {"PE", "095000", "S01", "0"}, {"PE", "095000", "S02", "0"},
        {"PE", "095000", "S03", "0"}, {"PE", "095000", "S04", "0"}, {"PE", "095000", "S05", "0"},
        {"PE", "095000", "S06", "0"}, {"PE", "095000", "S07", "0"}, {"PE", "095000", "S08", "0"},
        {"PE", "095000", "S09", "0"}, {"PE", "095000", "S10", "0"}, {"GH", "160000", "", nullptr}},
       {"S00 rau0 Nzr=10.00 Bzr=10.00 Abz=10.00", "S01 rau0 Nzr=10.00 Bzr=10.00 Abz=10.00",
        "S02 rau0 Nzr=10.00 Bzr=10.00 Abz=10.00", "S03 rau0 Nzr=10.00 Bzr=10.00 Abz=10.00",
        "S04 rau0 Nzr=10.00 Bzr=10.00 Abz=10.00", "S05 rau0 Nzr=10.00 Bzr=10.00 Abz=10.00",
        "S06 rau0 Nzr=10.00 Bzr=10.00 Abz=10.00", "S07 rau0 Nzr=10.00 Bzr=10.00 Abz=10.00",
        "S08 rau0 Nzr=10.00 Bzr=10.00 Abz=10.00", "S09 rau0 Nzr=10.00 Bzr=10.00 Abz=10.00", "S10 rau0"}},
      {"a departure while a step runs: usage and occupation go on, a break after it too",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "0"}, {"GH", "160000", "", nullptr},
        {"BP", "163000", "", nullptr}, {"EP", "164500", "", nullptr}, {"PE", "170000", "X", "0"}},
       {"X rau0 Nzr=525.00 Bzr=540.00 Pzr=15.00 Abz=480.00"}},
      {"a step end on an idle state: protocol row 5005 when the step has no row",
       {{"PE", "070000", "X", "0"}, {"KM", "070000", "", nullptr}, {"GH", "160000", "", nullptr}},
       {},
       {"5005|20040301000001|00000815|X|ORDX|0010|RECORDER|Nza_MPA"}},
      {"entries of the same second in number order: the end before the begin finds no row",
       {{"KM", "070000", "", nullptr}, {"PE", "080000", "X", "0"}, {"PA", "080000", "X", "0"},
        {"PE", "090000", "X", "0"}, {"GH", "160000", "", nullptr}},
       {"X rau0 Nzr=60.00 Bzr=60.00 Abz=60.00"},
       {"5005|20040301000001|00000815|X|ORDX|0010|RECORDER|Nza_MPA"}},
      {"an empty list", {}, {}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying all three tables gives each case a fresh start, so no row or protocol entry carries
    // over from the case before it.
    TestDb_Exec("delete from Kvs590Nza");
    TestDb_Exec("delete from Kvs561Mlt");
    TestDb_Exec("delete from Kvs554Err");
    WriteList(c.list);
    StepPass(Day());
    EXPECT_EQ(Rows(6), c.rows);
    EXPECT_EQ(Protocol(), c.protocol);
  }
  // The step pass never writes a kind-7 row in any case.
  EXPECT_EQ(Rows(7), std::vector<std::string>{});
  // No case may log a message, not even the ones that expect protocol row 5005.
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});
}

// The calendar must hold 2004-03-02 for the frame of Day(1320, 360) to end on the next day;
// FrameEndsOnTheFrameDayWhenTheCalendarLacksTheNextDay shows what happens when it does not.
TEST_P(EvalPassTest, StepRowAsCreatedAcrossMidnight) {
  Fx_Kalender("20040301", "20040302");
  // Only ORDX has an order row, so X's NzaTnr is TNR-4711 and Y's stays empty.
  TestDb_Exec("insert into Kvs501Apk (ApkApk, ApkTnr) values ('ORDX', 'TNR-4711')");
  WriteList({{"KM", "20040301220000", "", nullptr}, {"PA", "20040301233000", "X", "0"},
             {"PA", "20040301233000", "Y", "1"}, {"PE", "20040302003000", "X", "0"},
             {"PE", "20040302003000", "Y", "1"}, {"GH", "20040302060000", "", nullptr}});
  StepPass(Day(1320, 360));
  // The hour across midnight counts in full, shared by the two steps.
  EXPECT_EQ(Rows(6), (std::vector<std::string>{"X rau0 Nzr=30.00 Bzr=30.00 Abz=30.00",
                                               "Y rau1 Nza=30.00 BzA=30.00 Abz=30.00"}));
  // Every other column: the frame as NzaDtm and NzaEdt, the calendar and texts of the begin entry (not
  // of the person-day), the order's NzaTnr (empty for an order that is not found), zeros elsewhere.
  EXPECT_EQ(Fx_Rows("select NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt, NzaBmk, NzaEmk, NzaUbg, "
                    "NzaRau, NzaEmo, NzaTtp, NzaJwo, NzaWoc, NzaWtg, NzaJtg, NzaTnr, NzaErf, NzaBeg, NzaBbn, "
                    "NzaBln, NzaEnd, NzaEbn, NzaEln, NzaVar, Nza00A, Nza00U, Nza00S, NzaPzm, NzaMaz, NzaFnr "
                    "from Kvs590Nza order by NzaApl",
                    {5, 6}),
            (std::vector<std::string>{
                "6|X|ORDX|0010|00000815|20040301220000|20040302060000|BG|EG|0000|0|AGR1|AT|2004|10|1|61|"
                "TNR-4711|Nza_MPA|0|0|0|0|0|0|0|0|0|0|0|0|0",
                "6|Y|ORDY|0010|00000815|20040301220000|20040302060000|BG|EG|0000|1|AGR1|AT|2004|10|1|61||"
                "Nza_MPA|0|0|0|0|0|0|0|0|0|0|0|0|0"}));
  // Checks that the columns the row comparison above leaves out are zero and that NzaDat is set,
  // on both step rows, so the count is 2.
  EXPECT_EQ(TestDb_Rows("select count(*) from Kvs590Nza where NzaSol=0 and NzaUbz=0 and NzaRf1=0 and "
                        "NzaRf2=0 and NzaRf3=0 and NzaGum=0 and NzaAum=0 and NzaIst=0 and NzaPau=0 and "
                        "NzaDat is not null"),
            std::vector<std::string>{"2"});
}

TEST_P(EvalPassTest, FrameEndsOnTheFrameDayWhenTheCalendarLacksTheNextDay) {
  struct Case { int mav, mab; bool nextDay; const char* dtm; const char* edt; };
  // Case one lacks the next day, so the 06:00 end falls on the frame day, before the 22:00 begin.
  // Equal ends give a zero-length frame at 08:00. A 0 to 1440 frame ends at 23:59:59 on the same
  // day, not at midnight of the next.
  const Case cases[] = {
      {1320, 360, false, "20040301220000", "20040301060000"},
      {480, 480, true, "20040301080000", "20040301080000"},
      {0, 1440, true, "20040301000000", "20040301235959"},
  };
  for (const Case& c : cases) {
    TestDb_Exec("delete from Kvs590Nza");
    TestDb_Exec("delete from Kvs561Mlt");
    // Emptying the calendar each time means the next day is present only in the cases that write
    // it.
    TestDb_Exec("delete from KvSystem.Kvs133Bak");
    Fx_Kalender(kDay, c.nextDay ? "20040302" : kDay);
    // A zero-length step at 08:00 with no attendance; its row exists only so that the frame
    // columns can be read.
    WriteList({{"PA", "080000", "X", "0"}, {"PE", "080000", "X", "0"}});
    StepPass(Day(c.mav, c.mab));
    EXPECT_EQ(Fx_Rows("select NzaDtm, NzaEdt from Kvs590Nza", {0, 1}),
              std::vector<std::string>{std::string(c.dtm) + "|" + c.edt})
        << c.mav << "-" << c.mab;
  }
}

TEST_P(EvalPassTest, StepPassReplacesOnlyTheStepRowsOfThePersonDay) {
  // OLD and the 05:00 X row belong to the same person and day as the list, so the pass removes
  // both, even though their frame begin differs from Day()'s.
  PutRow(6, "OLD", kPnr, "20040301060000", {{"NzaNzr", "5.00"}});
  PutRow(6, "X", kPnr, "20040301050000", {{"NzaNzr", "7.00"}});  // same day, another frame begin
  // KEEP1 lies on another day, KEEP2 belongs to another person, and the kind-7 row is a day row;
  // all three must survive the step pass.
  PutRow(6, "KEEP1", kPnr, "20040302060000", {{"NzaNzr", "1.00"}});
  PutRow(6, "KEEP2", "00000816", "20040301060000", {{"NzaNzr", "2.00"}});
  PutRow(7, "          ", kPnr, "20040301070000", {{"NzaIst", "3.00"}});
  const std::vector<Ev> list = {{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "0"},
                                {"BP", "120000", "", nullptr}, {"EP", "123000", "", nullptr},
                                {"GH", "160000", "", nullptr}, {"PE", "170000", "X", "0"}};
  WriteList(list);
  StepPass(Day());
  const std::vector<std::string> expected = {"KEEP1 rau0 Nzr=1.00", "KEEP2/ORDKEEP2/0010/00000816 rau0 Nzr=2.00",
                                             "X rau0 Nzr=510.00 Bzr=540.00 Pzr=30.00 Abz=480.00"};
  EXPECT_EQ(Rows(6), expected);
  EXPECT_EQ(Rows(7), std::vector<std::string>{"day rau0 Ist=3.00"});
  // A rerun of the same list reproduces every row, the clock column apart.
  auto all = [] {
    return Fx_Rows("select NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt, NzaBmk, NzaEmk, NzaUbg, NzaRau, "
                   "NzaEmo, NzaTtp, NzaJwo, NzaWoc, NzaWtg, NzaJtg, NzaTnr, NzaErf, NzaNzr, NzaBzr, NzaAbz, NzaPzr "
                   "from Kvs590Nza order by NzaSa, NzaApl, NzaPnr",
                   {5, 6});
  };
  std::vector<std::string> first = all();
  // Runs the same list a second time on top of the rows the first run left.
  StepPass(Day());
  EXPECT_EQ(all(), first);
  // An empty list still removes the step rows of earlier runs.
  TestDb_Exec("delete from Kvs561Mlt");
  StepPass(Day());
  EXPECT_EQ(Rows(6), (std::vector<std::string>{"KEEP1 rau0 Nzr=1.00",
                                               "KEEP2/ORDKEEP2/0010/00000816 rau0 Nzr=2.00"}));
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});
}

TEST_P(EvalPassTest, StepRowThatCannotBeInsertedLosesItsSharesAndEndsWith5005) {
  // Every insert of the step row whose key column binds "BAD" is refused; X's insert goes through.
  Refuse("Nza_PKeyIns", "BAD");  // the step row of workplace BAD
  WriteList({{"KM", "070000", "", nullptr}, {"PA", "080000", "BAD", "0"}, {"PA", "080000", "X", "0"},
             {"PE", "090000", "BAD", "0"}, {"PE", "090000", "X", "0"}, {"GH", "100000", "", nullptr}});
  StepPass(Day());
  // BAD and X both run 08:00 to 09:00; BAD keeps its slot, so the hour is still split by two and X
  // gets 30, while BAD's half reaches no row.
  EXPECT_EQ(Rows(6), std::vector<std::string>{"X rau0 Nzr=30.00 Bzr=30.00 Abz=30.00"});
  EXPECT_EQ(Protocol(), std::vector<std::string>{"5005|20040301000001|00000815|BAD|ORDBAD|0010|RECORDER|Nza_MPA"});
  // The step keeps its slot: every later distribution misses its row.
  EXPECT_EQ(Meldungen(), (std::vector<std::string>{
                             "Nzm_TagesWertePA|Nza_PKeyIns|-20000", "Nzm_LstWertePA|Nza_PKeyReadk|1403",
                             "Nzm_LstWertePA|Nza_PKeyReadk|1403", "Nzm_LstWertePA|Nza_PKeyReadk|1403",
                             "Nzm_LstWertePA|Nza_PKeyReadk|1403"}));
}

TEST_P(EvalPassTest, StepRowThatCannotBeUpdatedKeepsItsStepOpen) {
  // Every update of BAD's row is refused, so the row keeps the zeros it was inserted with and the
  // family of its first begin.
  Refuse("Nza_PKeyUpd", "BAD");
  WriteList({{"KM", "070000", "", nullptr}, {"PA", "080000", "BAD", "0"}, {"PA", "083000", "BAD", "1"},
             {"PA", "083000", "X", "0"}, {"PE", "090000", "BAD", "0"}, {"PE", "090000", "X", "0"},
             {"GH", "100000", "", nullptr}});
  StepPass(Day());
  // BAD keeps its family and its zeros; it holds two slots and its end fails, so X shares by 3.
  EXPECT_EQ(Rows(6), (std::vector<std::string>{"BAD rau0", "X rau0 Nzr=10.00 Bzr=10.00 Abz=10.00"}));
  EXPECT_EQ(Meldungen(), (std::vector<std::string>{
                             "Nzm_LstWertePA|Nza_PKeyUpd|-20000",    // begin of the second BAD
                             "Nzm_TagesWertePA|Nza_PKeyUpd|-20000",  // its refresh
                             "Nzm_LstWertePA|Nza_PKeyUpd|-20000",    // begin of X: two BAD slots
                             "Nzm_LstWertePA|Nza_PKeyUpd|-20000",
                             "Nzm_LstWertePA|Nza_PKeyUpd|-20000",    // end of BAD
                             "Nzm_LstWertePA|Nza_PKeyUpd|-20000",
                             "Nzm_Tageswerte|Nza_PKeyUpd|-20000",
                             "Nzm_LstWertePA|Nza_PKeyUpd|-20000",    // end of X
                             "Nzm_LstWertePA|Nza_PKeyUpd|-20000",
                             "Nzm_LstWertePA|Nza_PKeyUpd|-20000",    // departure
                             "Nzm_LstWertePA|Nza_PKeyUpd|-20000"}));
  EXPECT_EQ(Protocol(), std::vector<std::string>{});
}

TEST_P(EvalPassTest, OldStepRowThatCannotBeDeletedIsCarriedOn) {
  // Deleting X's old row is refused, so that row remains for the pass to write into; OLD is still
  // deleted.
  Refuse("Nza_PKeyDel", "X");
  PutRow(6, "X", kPnr, "20040301060000", {{"NzaNzr", "100.00"}, {"NzaRau", "1"}});
  PutRow(6, "OLD", kPnr, "20040301060000", {{"NzaNzr", "5.00"}});
  WriteList({{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "0"}, {"BP", "120000", "", nullptr},
             {"EP", "123000", "", nullptr}, {"GH", "160000", "", nullptr}, {"PE", "170000", "X", "0"}});
  StepPass(Day());
  // The old Nzr of 100 plus this run's 510 gives 610; the other columns hold only this run's
  // values, and rau comes back as 0 from the entry.
  EXPECT_EQ(Rows(6), std::vector<std::string>{"X rau0 Nzr=610.00 Bzr=540.00 Pzr=30.00 Abz=480.00"});
  EXPECT_EQ(Meldungen(), std::vector<std::string>{"Nza_PA_Loeschen|Nza_PKeyDel|-20000"});
}

// ---------------------------------------------------------------------------------------------------
// The day pass

// The day row's columns other than the durations.
std::vector<std::string> DayRow() {
  // The time columns, 5 and 6, come out as fourteen-digit stamps, like the rest of Fx_Rows.
  return Fx_Rows("select NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt, NzaBmk, NzaEmk, NzaUbg, NzaEmo, "
                 "NzaTtp, NzaJwo, NzaWoc, NzaWtg, NzaJtg, NzaTnr, NzaErf, NzaRau, NzaBeg, NzaBbn, NzaBln, NzaEnd, "
                 "NzaEbn, NzaEln, NzaVar, Nza00A, Nza00U, Nza00S, NzaPzm, NzaMaz, NzaFnr from Kvs590Nza "
                 "where NzaSa=7",
                 {5, 6});
}

// The 06:30 day row of an earlier run must be gone; only the new 07:00 row should remain.
TEST_P(EvalPassTest, DayRowOfAttendanceAndBreaks) {
  PutRow(7, "          ", kPnr, "20040301063000", {{"NzaIst", "1.00"}});  // of an earlier run
  WriteList({{"KM", "070000", "", nullptr}, {"BP", "120000", "", nullptr}, {"EP", "123000", "", nullptr},
             {"GH", "160000", "", nullptr}});
  DayPass(Day());
  // Attendance from 07:00 to 16:00 gives Ist 540 and the break gives Pau 30; the durations are not
  // reduced by the break.
  EXPECT_EQ(Rows(7), std::vector<std::string>{"day rau0 Ist=540.00 Pau=30.00"});
  // The frame is arrival to departure, not Day()'s 06:00 to 22:00, and the texts and numbers come
  // from the person-day, not from the entries.
  EXPECT_EQ(DayRow(), std::vector<std::string>{"7|          |            |     |00000815|20040301070000|"
                                                "20040301160000|BG|EG|0000|DAY1|DT|2004|9|7|60|"
                                                "01030407000103041600|Nza_MPA|0|0|0|0|0|0|0|0|0|0|0|0|0|0"});
  EXPECT_EQ(TestDb_Rows("select count(*) from Kvs590Nza where NzaSa=7 and NzaSol=480 and NzaUbz=0 and "
                        "NzaRf1=0 and NzaRf2=0 and NzaRf3=0 and NzaGum=0 and NzaAum=0 and NzaDat is not null"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});
}

TEST_P(EvalPassTest, DayRowsOfAttendanceLists) {
  struct Case {
    const char* name;
    std::vector<Ev> list;
    std::vector<std::string> rows;  // Rows(7)
    const char* frame;              // "NzaDtm|NzaEdt", or nullptr when no row
  };
  // Worked across midnight: 22:00 to 06:00 gives Ist 480; the break from 23:59:30 to 00:01:00 is
  // 90 seconds, shown as Pau 1.30.
  const std::vector<Case> cases = {
      {"two attendance periods", {{"KM", "070000", "", nullptr}, {"GH", "110000", "", nullptr},
                                  {"KM", "130000", "", nullptr}, {"GH", "170000", "", nullptr}},
       {"day rau0 Ist=480.00"}, "20040301070000|20040301170000"},
      {"work-step entries and unknown codes are skipped",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "0"}, {"PU", "090000", "X", "0"},
        {"", "093000", "", nullptr}, {"PE", "100000", "X", "0"}, {"GH", "110000", "", nullptr}},
       {"day rau0 Ist=240.00"}, "20040301070000|20040301110000"},
      {"a break outside attendance adds nothing; a departure on an idle state counts nothing",
       {{"BP", "060000", "", nullptr}, {"EP", "063000", "", nullptr}, {"GH", "064500", "", nullptr},
        {"KM", "070000", "", nullptr}, {"GH", "073000", "", nullptr}},
       {"day rau0 Ist=30.00"}, "20040301070000|20040301073000"},
      {"attendance across midnight",
       {{"KM", "20040301220000", "", nullptr}, {"BP", "20040301235930", "", nullptr},
        {"EP", "20040302000100", "", nullptr}, {"GH", "20040302060000", "", nullptr}},
       {"day rau0 Ist=480.00 Pau=1.30"}, "20040301220000|20040302060000"},
      {"no departure: the old row gone, no new one", {{"KM", "070000", "", nullptr}}, {}, nullptr},
      {"no arrival: no row", {{"GH", "160000", "", nullptr}}, {}, nullptr},
      {"an empty list: no row", {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDb_Exec("delete from Kvs590Nza");
    TestDb_Exec("delete from Kvs561Mlt");
    // Each case starts with an old day row, so an empty result shows that the pass removed it.
    PutRow(7, "          ", kPnr, "20040301070000", {{"NzaIst", "1.00"}});
    WriteList(c.list);
    DayPass(Day());
    EXPECT_EQ(Rows(7), c.rows);
    std::vector<std::string> frame = Fx_Rows("select NzaDtm, NzaEdt from Kvs590Nza where NzaSa=7", {0, 1});
    EXPECT_EQ(frame, c.frame ? std::vector<std::string>{c.frame} : std::vector<std::string>{});
  }
}

// The step rows hold durations only; the day row must add them up column by column with the
// seconds carried into minutes.
TEST_P(EvalPassTest, DayRowSumsTheStepRowsWithSecondsCarried) {
  // Each column of the first row has its own value, so a column summed into the wrong place shows.
  PutRow(6, "A", kPnr, "20040301060000",
         {{"NzaNzr", "510.00"}, {"NzaBzr", "1.01"}, {"NzaUzr", "2.02"}, {"NzaPzr", "3.03"}, {"NzaRbz", "4.04"},
          {"NzaNza", "5.05"}, {"NzaBzA", "6.06"}, {"NzaUza", "7.07"}, {"NzaPza", "8.08"}, {"NzaAbz", "9.09"},
          {"NzaNzu", "10.10"}, {"NzaBzu", "11.11"}, {"NzaPzu", "12.12"}, {"NzaIst", "99.00"}});
  PutRow(6, "B", kPnr, "20040301060000",
         {{"NzaNzr", "29.59"}, {"NzaBzr", "0.59"}, {"NzaUzr", "0.58"}, {"NzaPzr", "0.57"}, {"NzaRbz", "0.56"},
          {"NzaNza", "0.55"}, {"NzaBzA", "0.54"}, {"NzaUza", "0.53"}, {"NzaPza", "0.52"}, {"NzaAbz", "0.51"},
          {"NzaNzu", "0.50"}, {"NzaBzu", "0.49"}, {"NzaPzu", "0.48"}});
  // C lies on another day and D belongs to another person; neither may reach the sums.
  PutRow(6, "C", kPnr, "20040302060000", {{"NzaNzr", "1.00"}});      // another day
  PutRow(6, "D", "00000816", "20040301060000", {{"NzaNzr", "1.00"}});  // another person
  WriteList({{"KM", "070000", "", nullptr}, {"GH", "160000", "", nullptr}});
  DayPass(Day());
  // Seconds carry: Bzr 1.01 + 0.59 is 1 min 60 s, which becomes 2.00; Nzr 510.00 + 29.59 is
  // 539.59. Ist 540 comes from 07:00 to 16:00 of attendance, not from A's 99.
  EXPECT_EQ(Rows(7), std::vector<std::string>{
                         "day rau0 Nzr=539.59 Bzr=2.00 Uzr=3.00 Pzr=4.00 Rbz=5.00 Nza=6.00 BzA=7.00 "
                         "Uza=8.00 Pza=9.00 Abz=10.00 Nzu=11.00 Bzu=12.00 Pzu=13.00 Ist=540.00"});
}

TEST_P(EvalPassTest, ArrivalAfterMidnightSumsTheStepRowsOfItsOwnPersonDay) {
  // A night shift whose attendance starts after midnight: the day row starts on the next calendar day,
  // the step rows of the person-day on the day itself, and the next person-day's on the next day.
  PutRow(6, "A", kPnr, "20040301220000", {{"NzaNzr", "60.00"}});
  // N begins at 22:00 on the next day, so it belongs to the next person-day and stays out of the
  // sum.
  PutRow(6, "N", kPnr, "20040302220000", {{"NzaNzr", "99.00"}});
  WriteList({{"KM", "20040302003000", "", nullptr}, {"GH", "20040302060000", "", nullptr}});
  DayPass(Day(1320, 360));
  // Ist 330 is 00:30 to 06:00; Nzr 60 is A's alone.
  EXPECT_EQ(Rows(7), std::vector<std::string>{"day rau0 Nzr=60.00 Ist=330.00"});
  EXPECT_EQ(Fx_Rows("select NzaDtm, NzaEdt from Kvs590Nza where NzaSa=7", {0, 1}),
            std::vector<std::string>{"20040302003000|20040302060000"});
}

TEST_P(EvalPassTest, DayRowsAfterMidnightAreDeletedWithTheirOwnPersonDay) {
  // Day rows starting after midnight, told apart by the year and day of the year of their person-day:
  // 2004-02-29 is day 60, 2004-03-01 day 61, 2004-03-02 day 62.
  Fx_Kalender("20040228", "20040303");
  PersonDay pd = Day();
  // The new day row takes 61 from here, and so do the old rows this pass must delete.
  pd.BakJtg = 61;
  PutRow(7, "", kPnr, "20040301003000", {{"NzaJwo", "'2004'"}, {"NzaJtg", "60"}});  // the night before's
  PutRow(7, "", kPnr, "20040301004500", {{"NzaJwo", "'2004'"}, {"NzaJtg", "61"}});  // this day's, old
  PutRow(7, "", kPnr, "20040302003000", {{"NzaJwo", "'2004'"}, {"NzaJtg", "61"}});  // this day's, old
  PutRow(7, "", kPnr, "20040302070000", {{"NzaJwo", "'2004'"}, {"NzaJtg", "62"}});  // the next day's
  WriteList({{"KM", "070000", "", nullptr}, {"GH", "160000", "", nullptr}});
  // The two rows with NzaJtg 61 go, whatever their date; the rows of days 60 and 62 stay, and the
  // new 07:00 row comes in.
  DayPass(pd);
  EXPECT_EQ(Fx_Rows("select NzaDtm, NzaJtg from Kvs590Nza where NzaSa=7 order by NzaDtm", {0}),
            (std::vector<std::string>{"20040301003000|60", "20040301070000|61", "20040302070000|62"}));
  EXPECT_TRUE(Meldungen().empty());
}

TEST_P(EvalPassTest, TargetTimeAndAbsenceMark) {
  struct Case { int sol; int tgb; const char* solText; const char* ubg; };
  // sol 480 without the flag gives "0000"; with TgbFlag set the mark is "ABWS" both at 0 and at
  // -15, and NzaSol keeps the negative value.
  const Case cases[] = {{480, 0, "480", "0000"}, {0, 1, "0", "ABWS"}, {-15, 1, "-15", "ABWS"}};
  for (const Case& c : cases) {
    TestDb_Exec("delete from Kvs590Nza");
    TestDb_Exec("delete from Kvs561Mlt");
    // Arrival and departure at the same second still give a day row, which the query needs in
    // order to find NzaUbg.
    WriteList({{"KM", "070000", "", nullptr}, {"GH", "070000", "", nullptr}});
    PersonDay pd = Day();
    pd.AzvSol = c.sol;
    pd.TgbFlag = c.tgb;
    DayPass(pd);
    EXPECT_EQ(TestDb_Rows("select NzaUbg from Kvs590Nza where NzaSa=7 and NzaSol=" + std::string(c.solText)),
              std::vector<std::string>{c.ubg})
        << c.sol;
  }
}

// Only the NZM marker with the blank workplace and the test's person may be removed, and only when
// the day has step rows; the day marker, the other person's marker and the NZA marker stay.
TEST_P(EvalPassTest, PersonMarkerGoesOnlyWhenTheDayHasStepRows) {
  auto markers = [] {
    return TestDb_Rows("select MrkKng, MrkApl, MrkPnr from Kvs563Mrk order by MrkPnr, MrkApl, MrkKng");
  };
  Fx_Mrk("NZM", "0000000000", kPnr, "", "20040301120000", "000000000000", "00000");
  Fx_Mrk("NZM", "20040301", kPnr, "", "20040301120000", "000000000000", "00000");  // a day marker
  Fx_Mrk("NZM", "0000000000", "00000816", "", "20040301120000", "000000000000", "00000");
  Fx_Mrk("NZA", "0000000000", kPnr, "", "20040301120000", "000000000000", "00000");
  const std::vector<std::string> all = {"NZA|0000000000|00000815", "NZM|0000000000|00000815",
                                        "NZM|20040301|00000815", "NZM|0000000000|00000816"};
  WriteList({{"KM", "070000", "", nullptr}, {"GH", "160000", "", nullptr}});
  DayPass(Day());
  // With no step rows the marker stays, even though the day row is written.
  EXPECT_EQ(markers(), all);  // no step rows: the marker stays
  PutRow(6, "A", kPnr, "20040301060000", {{"NzaNzr", "1.00"}});
  PutRow(6, "B", kPnr, "20040301060000", {{"NzaNzr", "1.00"}});
  DayPass(Day());
  EXPECT_EQ(markers(), (std::vector<std::string>{"NZA|0000000000|00000815", "NZM|20040301|00000815",
                                                 "NZM|0000000000|00000816"}));
  EXPECT_EQ(Rows(7), std::vector<std::string>{"day rau0 Nzr=2.00 Ist=540.00"});
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});
}

TEST_P(EvalPassTest, DayPassFailuresAreLoggedAndTheRestGoesOn) {
  // The day row's key binds 7 as NzaSa, so its delete is refused.
  Refuse("Nza_PKeyDel", "7");  // the day row, of kind 7
  // Every delete of an NZM marker is refused; the expected messages show the refusal logged twice.
  Refuse("Mrk_PKeyDel", "NZM");
  PutRow(7, "          ", kPnr, "20040301070000", {{"NzaIst", "1.00"}});
  PutRow(6, "A", kPnr, "20040301060000", {{"NzaNzr", "1.00"}});
  PutRow(6, "B", kPnr, "20040301060000", {{"NzaNzr", "1.00"}});
  Fx_Mrk("NZM", "0000000000", kPnr, "", "20040301120000", "000000000000", "00000");
  WriteList({{"KM", "070000", "", nullptr}, {"GH", "160000", "", nullptr}});
  DayPass(Day());
  // The old row stays; the new one with its key cannot be inserted next to it.
  EXPECT_EQ(Rows(7), std::vector<std::string>{"day rau0 Ist=1.00"});
  // Each failure logs one message, and the pass carries on past it: the marker delete is still
  // tried after the failed row delete, and the insert after that.
  EXPECT_EQ(Meldungen(), (std::vector<std::string>{"Nza_TAG_Loeschen|Nza_PKeyDel|-20000",
                                                   "Get_MerkLoeschen|Mrk_PKeyDel|-20000",
                                                   "Get_MerkLoeschen|Mrk_PKeyDel|-20000",
                                                   "Nzm_TagWrite|Nza_PKeyIns|-1"}));
}

// ---------------------------------------------------------------------------------------------------
// Both passes over one work list, as the person-day loop runs them

TEST_P(EvalPassTest, DayRowOfTheWorkedDayAfterTheStepPass) {
  // An NZM marker of the person, which the day pass must remove because the step pass leaves rows.
  Fx_Mrk("NZM", "0000000000", kPnr, "", "20040301120000", "000000000000", "00000");
  WriteList({{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "0"}, {"PA", "093000", "Y", "1"},
             {"PU", "100000", "Y", "1"}, {"BP", "120000", "", nullptr}, {"EP", "123000", "", nullptr},
             {"PW", "130000", "Y", "1"}, {"PE", "140000", "Y", "1"}, {"GH", "160000", "", nullptr},
             {"PE", "170000", "X", "0"}});
  PersonDay pd = Day();
  StepPass(pd);
  DayPass(pd);
  // Worked X: 90 alone to 09:30, plus 15 as half of 09:30 to 10:00, plus 180 while Y is
  // interrupted, plus 30 as half of 13:00 to 14:00, plus 180 alone afterwards, gives Bzr 495; less
  // the 30 of break, Nzr 465; less the hour after departure, Abz 435.
  EXPECT_EQ(Rows(6), (std::vector<std::string>{
                         "X rau0 Nzr=465.00 Bzr=495.00 Pzr=30.00 Abz=435.00",
                         "Y rau1 Nza=45.00 BzA=45.00 Uza=180.00 Abz=45.00 Nzu=150.00 Bzu=180.00 Pzu=30.00"}));
  // The day row adds both step rows (Abz 435+45=480) and takes Ist and Pau from attendance.
  EXPECT_EQ(Rows(7), std::vector<std::string>{"day rau0 Nzr=465.00 Bzr=495.00 Pzr=30.00 Nza=45.00 BzA=45.00 "
                                              "Uza=180.00 Abz=480.00 Nzu=150.00 Bzu=180.00 Pzu=30.00 "
                                              "Ist=540.00 Pau=30.00"});
  EXPECT_EQ(TestDb_Rows("select count(*) from Kvs563Mrk"), std::vector<std::string>{"0"});
  EXPECT_STREQ(ProtErf, kP5);
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});
}

// The step rows the pass keeps while the person is claimed: the rows and protocol rows are those of a
// pass that reads every row back and writes it at every change, with fewer reads and writes; so are the
// messages, except that a refused write is reported once for the changes it carried.
TEST_P(EvalPassTest, KeptStepRowsLeaveWhatRowsReadBackLeave) {
  // Each case runs twice, once reading every row back and once keeping rows, and the second run
  // must leave the same rows and protocol with fewer reads and writes.
  struct Case {
    const char* name;
    std::vector<Ev> list;
    const char* refuse;  // the statement refused for workplace BAD, or nullptr
    // Left empty when the kept run must log the same messages as the run that reads back.
    std::vector<std::string> keptMessages;  // when they differ from the messages of the pass reading back
  };
  const std::vector<Case> cases = {
      {"steps overlapping, interrupted and resumed",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "0"}, {"PA", "081500", "Y", "1"},
        {"PU", "090000", "X", "0"}, {"BP", "100000", "", nullptr}, {"EP", "101500", "", nullptr},
        {"PW", "110000", "X", "0"}, {"PE", "120000", "Y", "1"}, {"PA", "130000", "Y", "0"},
        {"PE", "140000", "X", "0"}, {"GH", "160000", "", nullptr}, {"PE", "170000", "Y", "0"}},
       nullptr,
       {}},
      // Rows written only at the end of the pass: a step never ended, one ended while interrupted (its
      // slot stays and keeps receiving shares), one begun twice over itself.
      {"steps still open when the list ends",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "X", "0"}, {"PA", "081000", "Y", "1"},
        {"PA", "082000", "Z", "0"}, {"PU", "090000", "Y", "1"}, {"PE", "093000", "Y", "1"},
        {"PA", "100000", "Z", "1"}, {"PE", "110000", "Z", "1"}, {"GH", "160000", "", nullptr}},
       nullptr,
       {}},
      {"a step row that cannot be updated",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "BAD", "0"}, {"PA", "083000", "BAD", "1"},
        {"PA", "083000", "X", "0"}, {"PE", "090000", "BAD", "0"}, {"PE", "090000", "X", "0"},
        {"GH", "100000", "", nullptr}},
       "Nza_PKeyUpd",
       // The end of BAD carries its refresh and shares; what the second slot adds after it, the end of
       // the pass.
       {"Nzm_Tageswerte|Nza_PKeyUpd|-20000", "Nzm_LstWertePA|Nza_PKeyUpd|-20000"}},
      {"a step row that cannot be inserted",
       {{"KM", "070000", "", nullptr}, {"PA", "080000", "BAD", "0"}, {"PA", "080000", "X", "0"},
        {"PE", "090000", "BAD", "0"}, {"PE", "090000", "X", "0"}, {"GH", "100000", "", nullptr}},
       "Nza_PKeyIns",
       {}},
  };
  // The destructor switches keeping off when the block ends, so the mode of a run cannot carry
  // into the next run or test.
  struct Keep {
    explicit Keep(bool on) { Arb_KeepRows(on); }
    ~Keep() { Arb_KeepRows(false); }
  };
  for (const Case& c : cases) {
    // Index 0 holds the run that reads back and index 1 the run that keeps rows.
    std::vector<std::string> rows[2], protocol[2], messages[2];
    long reads[2], writes[2];
    for (int keep = 0; keep < 2; keep++) {
      TestDb_Exec("delete from Kvs561Mlt");
      TestDb_Exec("delete from Kvs590Nza");
      TestDb_Exec("delete from Kvs554Err");
      // Clearing and then installing again gives each run exactly the refusal of its case.
      refusals_.clear();
      if (c.refuse) Refuse(c.refuse, "BAD");
      WriteList(c.list);
      // Messages from earlier runs are still in the log, so only the ones logged after this point
      // are compared.
      size_t logged = Meldungen().size();
      // Snapshot of the database counters; the differences after the pass are this run's reads and
      // writes.
      const DbCounts before = Db_GetCounts();
      {
        Keep k(keep == 1);
        StepPass(Day());
      }
      reads[keep] = Db_GetCounts().reads - before.reads;
      writes[keep] = Db_GetCounts().writes - before.writes;
      rows[keep] = Rows(6);
      protocol[keep] = Protocol();
      std::vector<std::string> all = Meldungen();
      messages[keep].assign(all.begin() + logged, all.end());
      // Removes the refusals, so the next run or case starts with none in force.
      TestFault_Install({});
    }
    EXPECT_EQ(rows[1], rows[0]) << c.name;
    EXPECT_EQ(protocol[1], protocol[0]) << c.name;
    EXPECT_EQ(messages[1], c.keptMessages.empty() ? messages[0] : c.keptMessages) << c.name;
    // A case must produce rows or messages, so two runs cannot match just by both doing nothing.
    EXPECT_FALSE(rows[0].empty() && messages[0].empty()) << c.name;
    // Strictly fewer: keeping rows must save reads and writes in every case, the refused ones
    // included.
    EXPECT_LT(reads[1], reads[0]) << c.name;
    EXPECT_LT(writes[1], writes[0]) << c.name;
  }
}

// Every test runs once for each backend that TestDb_Backends lists, named through TestDbName.
INSTANTIATE_TEST_SUITE_P(Eval, EvalPassTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace eval_pass_test
