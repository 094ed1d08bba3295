// The parts of the state machine that need no database: the interval accounting, the counts and flags
// of the handlers while no step holds a slot, the open-step table and the shares of one slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/DbConv.h"
#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "nzm/MinSec.h"
#include "nzm/Mlt.h"
#include "nzm/NzmHandler.h"
#include "nzm/NzmSteps.h"
#include "runtime/Dat.h"

namespace eval_machine_test {

MltRec Entry(const char* code, const char* date, const char* time, const char* apl = "",
             const char* pnr = "00000815") {
  MltRec e;
  memset(&e, 0, sizeof e);
  Db_Copy(e.MltObj, code);
  Db_Copy(e.MltMdtDate, date);
  Db_Copy(e.MltMdtTime, time);
  Db_Copy(e.MltApl, apl);
  Db_Copy(e.MltApk, *apl ? (std::string("ORD") + apl).c_str() : "");
  Db_Copy(e.MltApp, *apl ? "0010" : "");
  Db_Copy(e.MltPnr, pnr);
  Db_Copy(e.Mlt00A, "0");
  return e;
}

// The moment of a stamp yyyymmddHHMMSS.
int64_t At(const char* stamp) { return Dat_StampSec(stamp); }

// Hands an entry to a handler with its moment, as the walk does.
void Handle(void (*handler)(EvalState&, const MltRec&, int64_t), EvalState& s, const MltRec& e) {
  handler(s, e, Mlt_Moment(e));
}

// The accumulators as "Nz Bz Uz Abz Pz Ist Pau Nzu Bzu Pzu" with the seconds of each.
std::string Accs(const EvalState& s) {
  return std::to_string(s.NzSec) + " " + std::to_string(s.BzSec) + " " + std::to_string(s.UzSec) + " " +
         std::to_string(s.AbzSec) + " " + std::to_string(s.PzSec) + " " + std::to_string(s.IstSec) + " " +
         std::to_string(s.PauSec) + " " + std::to_string(s.NzuSec) + " " + std::to_string(s.BzuSec) + " " +
         std::to_string(s.PzuSec);
}

TEST(EvalMachineTest, IntervalGoesToTheAccumulatorsOfTheThreeFlags) {
  struct Case { int present, work, brk; const char* accs; };
  //                                  Nz Bz Uz Abz Pz Ist Pau Nzu Bzu Pzu
  const Case cases[] = {
      {1, 1, 0, "61 61 61 61 0 0 0 61 61 0"},
      {1, 1, 1, "0 61 61 61 61 0 0 0 61 61"},
      {1, 0, 0, "0 0 61 61 0 61 0 61 61 0"},
      {1, 0, 1, "0 0 0 0 0 61 61 0 0 0"},
      {0, 1, 0, "61 61 61 0 0 0 0 0 61 0"},
      {0, 1, 1, "0 61 61 0 61 0 0 0 61 61"},
      {0, 0, 0, "0 0 0 0 0 0 0 0 0 0"},
      {0, 0, 1, "0 0 0 0 0 0 0 0 0 0"},
  };
  for (const Case& c : cases) {
    for (int interrupted = 0; interrupted <= 1; interrupted++) {  // takes no part in the choice
      EvalState s = {};
      s.PresentFlag = c.present;
      s.WorkFlag = c.work;
      s.BreakFlag = c.brk;
      s.InterruptFlag = interrupted;
      s.LastStamp = At("20040301075959");
      s.CurStamp = At("20040301080100");
      Nzm_Intervall(s);
      EXPECT_EQ(Accs(s), c.accs) << c.present << c.work << c.brk << interrupted;
      EXPECT_EQ(s.NzrSec + s.BzrSec + s.UzrSec + s.RbzSec + s.PzrSec, 0);
    }
  }
}

TEST(EvalMachineTest, IntervalCountsFullStampsAcrossMidnightAndYears) {
  struct Case { const char* last; const char* cur; int32_t sec; };
  const Case cases[] = {
      {"20040301233000", "20040302003000", 3600},
      {"20031231235959", "20040101000000", 1},
      {"20040228120000", "20040301120000", 2 * 86400},  // leap day
      {"20040301080000", "20040301080000", 0},
  };
  for (const Case& c : cases) {
    EvalState s = {};
    s.PresentFlag = 1;
    s.WorkFlag = 1;
    s.LastStamp = At(c.last);
    s.CurStamp = At(c.cur);
    Nzm_Intervall(s);
    EXPECT_EQ(s.NzSec, c.sec) << c.last << " " << c.cur;
  }
}

TEST(EvalMachineTest, AccumulatorsStopAtTheirBoundInsteadOfWrapping) {
  EvalState s = {};
  s.PresentFlag = 1;
  s.IstSec = INT32_MAX - 10;
  s.LastStamp = At("19700101000000");
  s.CurStamp = At("20371231000000");
  Nzm_Intervall(s);
  EXPECT_EQ(s.IstSec, INT32_MAX);
  int32_t acc = INT32_MIN + 1;
  Nzm_SecAdd(&acc, -5);
  EXPECT_EQ(acc, INT32_MIN);
}

// With no step in the table the handlers touch no row, so their flags and counts show on their own.
TEST(EvalMachineTest, HandlersSetFlagsAndCountsAsTabled) {
  Arb_Leeren();
  EvalState s = {};
  const char* d = "20040301";

  // The first entry finds the state idle and only starts the clock.
  Handle(Evt_PauseBeginn, s, Entry("BP", d, "063000"));
  EXPECT_EQ(s.BreakFlag, 1);
  EXPECT_EQ(s.LastStamp, At("20040301063000"));
  Handle(Evt_PauseEnde, s, Entry("EP", d, "064500"));  // a break outside attendance, no step: adds nothing
  EXPECT_EQ(Accs(s), "0 0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(s.BreakFlag, 0);

  Handle(Evt_Kommen, s, Entry("KM", d, "070000"));  // idle again: the clock restarts, nothing accounted
  EXPECT_EQ(s.LastStamp, At("20040301070000"));
  EXPECT_EQ(s.PresentFlag, 1);
  Handle(Evt_Kommen, s, Entry("KM", d, "071000"));  // a second arrival accounts attendance and stays present
  EXPECT_EQ(s.IstSec, 600);
  EXPECT_EQ(s.PresentFlag, 1);

  // An interruption begin with no running step.
  Handle(Evt_UntBeginn, s, Entry("UG", d, "080000", "X"));
  EXPECT_EQ(s.ActiveSteps, -1);
  EXPECT_EQ(s.InterruptedSteps, 1);
  EXPECT_EQ(s.WorkFlag, 0);
  EXPECT_EQ(s.InterruptFlag, 1);
  // The distribution empties the step accumulators; attendance without a step stays.
  EXPECT_EQ(Accs(s), "0 0 0 0 0 3600 0 0 0 0");

  // The following interruption end brings both counts back and counts as running.
  Handle(Evt_UntEnde, s, Entry("WG", d, "090000", "X"));
  EXPECT_EQ(s.ActiveSteps, 0);
  EXPECT_EQ(s.InterruptedSteps, 0);
  EXPECT_EQ(s.InterruptFlag, 0);
  EXPECT_EQ(s.WorkFlag, 1);
  EXPECT_EQ(s.IstSec, 7200);  // the interrupted hour counted as attendance without a running step

  Handle(Evt_Gehen, s, Entry("GH", d, "100000"));
  EXPECT_EQ(s.PresentFlag, 0);
  EXPECT_EQ(s.WorkFlag, 1);  // a departure leaves a running step running
  EXPECT_EQ(Accs(s), "0 0 0 0 0 7200 0 0 0 0");
  EXPECT_EQ(s.LastStamp, At("20040301100000"));
}

TEST(EvalMachineTest, SecondGroupHandlersOnAnIdleStateSetTheirFlagFirst) {
  Arb_Leeren();
  EvalState s = {};
  Handle(Evt_Gehen, s, Entry("GH", "20040301", "160000"));
  EXPECT_EQ(s.PresentFlag, 0);
  EXPECT_EQ(s.LastStamp, At("20040301160000"));
  EXPECT_EQ(s.CurStamp, At("20040301160000"));

  s = {};
  Handle(Evt_UntEnde, s, Entry("WG", "20040301", "160000", "X"));
  EXPECT_EQ(s.InterruptedSteps, -1);
  EXPECT_EQ(s.InterruptFlag, 1);  // set on the idle state, not cleared: the count is not 0
  EXPECT_EQ(s.ActiveSteps, 1);
  EXPECT_EQ(s.WorkFlag, 1);

  s = {};
  Handle(Evt_PauseEnde, s, Entry("EP", "20040301", "160000"));
  EXPECT_EQ(s.BreakFlag, 0);
  EXPECT_EQ(Accs(s), "0 0 0 0 0 0 0 0 0 0");
}

TEST(EvalMachineTest, OpenStepTableHasTenSlotsSearchedFirstToLast) {
  Arb_Leeren();
  auto key = [](const char* apl) { return Entry("PA", "20040301", "080000", apl); };
  auto kinds = [] {
    std::string k;
    for (int i = 0; i < kArbSlots; i++) {
      const Slot& s = Arb_Slots()[i];
      k += std::string(i ? "," : "") + (s.Kind[0] ? s.Kind : "-");
    }
    return k;
  };
  for (int i = 0; i < 11; i++) Arb_Eintragen(key(("S" + std::to_string(i)).c_str()), At("20040301080000") + i);
  EXPECT_EQ(kinds(), "ARB,ARB,ARB,ARB,ARB,ARB,ARB,ARB,ARB,ARB");
  EXPECT_STREQ(Arb_Slots()[9].StepApl, "S9");  // the 11th found no slot
  EXPECT_STREQ(Arb_Slots()[9].StepApk, "ORDS9");
  EXPECT_STREQ(Arb_Slots()[9].StepApp, "0010");
  EXPECT_STREQ(Arb_Slots()[9].StepPnr, "00000815");
  EXPECT_EQ(Arb_Slots()[9].Begin, At("20040301080000") + 9);

  Arb_Austragen(key("S10"));  // holds no slot: nothing happens
  Arb_Austragen(key("S3"));
  Arb_Unterbrechen(key("S5"));
  EXPECT_EQ(kinds(), "ARB,ARB,ARB,-,ARB,UNT,ARB,ARB,ARB,ARB");
  Arb_Austragen(key("S5"));     // only an "ARB" slot is freed
  Arb_Fortsetzen(key("S4"));    // only an "UNT" slot resumes
  EXPECT_EQ(kinds(), "ARB,ARB,ARB,-,ARB,UNT,ARB,ARB,ARB,ARB");
  Arb_Eintragen(key("S5"), At("20040301090000"));  // the first free slot
  EXPECT_STREQ(Arb_Slots()[3].StepApl, "S5");
  Arb_Unterbrechen(key("S5"));  // the first "ARB" slot of the key: now slot 4
  Arb_Fortsetzen(key("S5"));    // the first "UNT" slot of the key: slot 4 again
  EXPECT_EQ(kinds(), "ARB,ARB,ARB,ARB,ARB,UNT,ARB,ARB,ARB,ARB");

  // The step key is all four texts.
  MltRec other = key("S0");
  Db_Copy(other.MltPnr, "00000816");
  Arb_Austragen(other);
  other = key("S0");
  Db_Copy(other.MltApp, "0020");
  Arb_Austragen(other);
  EXPECT_STREQ(Arb_Slots()[0].Kind, "ARB");

  Arb_Leeren();
  EXPECT_EQ(kinds(), "-,-,-,-,-,-,-,-,-,-");
}

TEST(EvalMachineTest, ShareGoesToOneFamilyBySlotKindAndCount) {
  EvalState s = {};
  s.NzSec = 61;
  s.BzSec = 121;
  s.UzSec = 181;
  s.AbzSec = 241;
  s.PzSec = 301;
  s.NzuSec = 361;
  s.BzuSec = 421;
  s.PzuSec = 481;
  Slot arb = {}, unt = {}, free = {};
  Db_Copy(arb.Kind, "ARB");
  Db_Copy(unt.Kind, "UNT");
  // Row values shown as "Nzr Bzr Uzr Pzr Nza BzA Uza Pza Abz Nzu Bzu Pzu".
  auto cols = [](const NzaRec& r) {
    char b[200];
    snprintf(b, sizeof b, "%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f", r.NzaNzr, r.NzaBzr,
             r.NzaUzr, r.NzaPzr, r.NzaNza, r.NzaBzA, r.NzaUza, r.NzaPza, r.NzaAbz, r.NzaNzu, r.NzaBzu,
             r.NzaPzu);
    return std::string(b);
  };
  struct Case { const Slot* slot; int rau; int active; int interrupted; const char* row; };
  const Case cases[] = {
      {&arb, 0, 2, 0, "1.30 2.00 1.00 3.30 0.00 0.00 0.00 0.00 3.00 1.00 1.00 1.00"},
      {&arb, 1, 2, 0, "1.00 1.00 1.00 1.00 0.30 1.00 0.00 2.30 3.00 1.00 1.00 1.00"},
      {&arb, 5, 1, 0, "1.00 1.00 1.00 1.00 1.01 2.01 0.00 5.01 5.01 1.00 1.00 1.00"},
      {&unt, 0, 0, 2, "1.00 1.00 2.30 1.00 0.00 0.00 0.00 0.00 1.00 4.00 4.30 5.00"},
      {&unt, 1, 9, 1, "1.00 1.00 1.00 1.00 0.00 0.00 3.01 0.00 1.00 7.01 8.01 9.01"},
      {&arb, 0, 0, 5, "1.00 1.00 1.00 1.00 0.00 0.00 0.00 0.00 1.00 1.00 1.00 1.00"},
      {&arb, 0, -1, 5, "1.00 1.00 1.00 1.00 0.00 0.00 0.00 0.00 1.00 1.00 1.00 1.00"},
      {&unt, 0, 5, 0, "1.00 1.00 1.00 1.00 0.00 0.00 0.00 0.00 1.00 1.00 1.00 1.00"},
      {&unt, 0, 5, -2, "1.00 1.00 1.00 1.00 0.00 0.00 0.00 0.00 1.00 1.00 1.00 1.00"},
      {&free, 0, 5, 5, "1.00 1.00 1.00 1.00 0.00 0.00 0.00 0.00 1.00 1.00 1.00 1.00"},
  };
  for (const Case& c : cases) {
    NzaRec r;
    memset(&r, 0, sizeof r);
    r.NzaRau = c.rau;
    // Rows already hold 1 minute in the family of NzaRau 0 and the shared columns.
    r.NzaNzr = r.NzaBzr = r.NzaUzr = r.NzaPzr = r.NzaAbz = r.NzaNzu = r.NzaBzu = r.NzaPzu = 1.00;
    s.ActiveSteps = c.active;
    s.InterruptedSteps = c.interrupted;
    Nzm_AnteilBuchen(s, &r, *c.slot);
    EXPECT_EQ(cols(r), c.row) << c.slot->Kind << " rau " << c.rau << " " << c.active << "/" << c.interrupted;
  }
  EXPECT_EQ(s.NzSec, 61);  // a share does not reduce the accumulator
}

}  // namespace eval_machine_test
