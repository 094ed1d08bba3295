#include "nzm/NzmHandler.h"

#include <cstdio>
#include <cstring>

#include "nzm/NzmObserver.h"
#include "nzm/NzmSteps.h"
#include "runtime/Dat.h"

const Nzm_Spalte kNzmSpalten[13] = {
    {&EvalState::NzSec, &NzaRec::NzaNza, 'A', &NzaRec::NzaNzr, &NzaRec::NzaNza},
    {&EvalState::BzSec, &NzaRec::NzaBzA, 'A', &NzaRec::NzaBzr, &NzaRec::NzaBzA},
    {&EvalState::AbzSec, &NzaRec::NzaAbz, 'A', &NzaRec::NzaAbz, &NzaRec::NzaAbz},
    {&EvalState::PzSec, &NzaRec::NzaPza, 'A', &NzaRec::NzaPzr, &NzaRec::NzaPza},
    {&EvalState::UzSec, &NzaRec::NzaUza, 'U', &NzaRec::NzaUzr, &NzaRec::NzaUza},
    {&EvalState::NzuSec, &NzaRec::NzaNzu, 'U', &NzaRec::NzaNzu, &NzaRec::NzaNzu},
    {&EvalState::BzuSec, &NzaRec::NzaBzu, 'U', &NzaRec::NzaBzu, &NzaRec::NzaBzu},
    {&EvalState::PzuSec, &NzaRec::NzaPzu, 'U', &NzaRec::NzaPzu, &NzaRec::NzaPzu},
    {&EvalState::NzrSec, &NzaRec::NzaNzr, 0, nullptr, nullptr},
    {&EvalState::BzrSec, &NzaRec::NzaBzr, 0, nullptr, nullptr},
    {&EvalState::UzrSec, &NzaRec::NzaUzr, 0, nullptr, nullptr},
    {&EvalState::RbzSec, &NzaRec::NzaRbz, 0, nullptr, nullptr},
    {&EvalState::PzrSec, &NzaRec::NzaPzr, 0, nullptr, nullptr},
};

void Nzm_SecAdd(int32_t* acc, int64_t t) {
  int64_t v = static_cast<int64_t>(*acc) + t;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *acc = static_cast<int32_t>(v);
}

void Nzm_StampColumns(int64_t moment, char* date, char* time) {
  char stamp[15];
  Dat_SecToStamp(moment, stamp);
  memcpy(time, stamp + 8, 7);
  stamp[8] = '\0';
  memcpy(date, stamp, 9);
}

bool Nzm_Idle(const EvalState& st) {
  return st.WorkFlag == 0 && st.PresentFlag == 0 && st.InterruptFlag == 0 && st.BreakFlag == 0;
}

// The accumulators an interval goes to, by PresentFlag, WorkFlag and BreakFlag (index P*4 + W*2 + B).
// InterruptFlag takes no part: the interrupted side accrues by the same three flags.
typedef int32_t EvalState::*Acc;
static const Acc kBooked[8][7] = {
    // absent, no step: nothing, break or not
    {nullptr},
    {nullptr},
    // absent, a step runs; then the same during a break
    {&EvalState::NzSec, &EvalState::BzSec, &EvalState::UzSec, &EvalState::BzuSec, nullptr},
    {&EvalState::BzSec, &EvalState::UzSec, &EvalState::PzSec, &EvalState::BzuSec, &EvalState::PzuSec,
     nullptr},
    // present, no step; then the same during a break
    {&EvalState::UzSec, &EvalState::AbzSec, &EvalState::IstSec, &EvalState::NzuSec, &EvalState::BzuSec,
     nullptr},
    {&EvalState::IstSec, &EvalState::PauSec, nullptr},
    // present, a step runs; then the same during a break
    {&EvalState::NzSec, &EvalState::BzSec, &EvalState::UzSec, &EvalState::AbzSec, &EvalState::NzuSec,
     &EvalState::BzuSec, nullptr},
    {&EvalState::BzSec, &EvalState::UzSec, &EvalState::AbzSec, &EvalState::PzSec, &EvalState::BzuSec,
     &EvalState::PzuSec, nullptr},
};

void Nzm_Intervall(EvalState& st) {
  // Held at the 32-bit bounds, as an interval of more than 68 years would be.
  const int64_t span = st.CurStamp - st.LastStamp;
  const int32_t d = span > INT32_MAX ? INT32_MAX : span < INT32_MIN ? INT32_MIN : static_cast<int32_t>(span);
  // A step runs for this day only while a step it owns runs (steps another day owns are left out).
  bool work = st.WorkFlag != 0;
  int32_t active, interrupted;
  if (work && Arb_OwnedCounts(st, &active, &interrupted)) work = active > 0;
  const int row = (st.PresentFlag != 0) * 4 + work * 2 + (st.BreakFlag != 0);
  if (g_nzmObserver && g_nzmObserver->Interval) {
    // The observer sees the flags the day counts by: no step runs for it while only steps another day
    // owns run.
    EvalState seen = st;
    seen.WorkFlag = work;
    g_nzmObserver->Interval(g_nzmObserver->ctx, seen, d);
  }
  for (const Acc* a = kBooked[row]; *a; a++) Nzm_SecAdd(&(st.**a), d);
}

void Nzm_OwnerChanges(EvalState& st, int64_t until) {
  for (;;) {
    const int64_t at = Arb_NextOwnerChange();
    if (at > until) return;
    // What was accounted up to the change is shared among the steps the day owned until then.
    if (!Nzm_Idle(st) && st.LastStamp <= at) {
      st.CurStamp = at;
      Nzm_Intervall(st);
      st.LastStamp = at;
      Nzm_LstWertePA(st);
    }
    Arb_OwnerAdvance(at);
  }
}

// Accounting the entry: the interval from LastStamp up to the entry's moment, under the current flags.
static void Account(EvalState& st, int64_t at) {
  st.CurStamp = at;
  Nzm_Intervall(st);
  st.LastStamp = at;
}

// The first group of handlers starts the clock on an idle state and accounts nothing.
static void StartOrAccount(EvalState& st, int64_t at) {
  if (Nzm_Idle(st))
    st.LastStamp = at;
  else
    Account(st, at);
}

// The second group sets its flag on an idle state, starts the clock and accounts the (empty) interval.
static void StartWithFlagAndAccount(EvalState& st, int64_t at, int32_t* flag) {
  if (Nzm_Idle(st)) {
    st.LastStamp = at;
    *flag = 1;
  }
  Account(st, at);
}

void Evt_Kommen(EvalState& st, const MltRec&, int64_t at) {
  StartOrAccount(st, at);
  st.PresentFlag = 1;
}

void Evt_Gehen(EvalState& st, const MltRec&, int64_t at) {
  StartWithFlagAndAccount(st, at, &st.PresentFlag);
  Nzm_LstWertePA(st);
  st.PresentFlag = 0;
}

void Evt_Beginn(EvalState& st, const MltRec& e, int64_t at) {
  StartOrAccount(st, at);
  // The interval up to the begin goes to the steps open before it; the new step gets nothing of it.
  Nzm_LstWertePA(st);
  st.WorkFlag = 1;
  st.ActiveSteps++;
  Nzm_TagesWertePA(st, e, at);
}

void Evt_Ende(EvalState& st, const MltRec& e, int64_t at) {
  StartWithFlagAndAccount(st, at, &st.WorkFlag);
  // Distributed while the ending step still holds its slot, so it gets its share of the interval.
  Nzm_LstWertePA(st);
  Nzm_Tageswerte(st, e);
  if (st.ActiveSteps == 0) st.WorkFlag = 0;
}

void Evt_PauseBeginn(EvalState& st, const MltRec&, int64_t at) {
  StartOrAccount(st, at);
  st.BreakFlag = 1;
}

void Evt_PauseEnde(EvalState& st, const MltRec&, int64_t at) {
  StartWithFlagAndAccount(st, at, &st.BreakFlag);
  st.BreakFlag = 0;
}

void Evt_UntBeginn(EvalState& st, const MltRec& e, int64_t at) {
  StartOrAccount(st, at);
  Nzm_LstWertePA(st);
  Arb_Unterbrechen(e);
  st.ActiveSteps--;
  st.InterruptedSteps++;
  if (st.ActiveSteps == 0) st.WorkFlag = 0;
  st.InterruptFlag = 1;
}

void Evt_UntEnde(EvalState& st, const MltRec& e, int64_t at) {
  StartWithFlagAndAccount(st, at, &st.InterruptFlag);
  Nzm_LstWertePA(st);
  st.ActiveSteps++;
  st.InterruptedSteps--;
  if (st.InterruptedSteps == 0) st.InterruptFlag = 0;
  Arb_Fortsetzen(e);
  st.WorkFlag = 1;
}
