// An optional observer of the computation of a person-day: it is told what the state machine does, in
// the order it does it, and changes nothing. The batch runs without one; the companion tool's explain
// command sets one to show how a person-day's figures come about. Every hook may be nullptr.
#ifndef QUINDREL_NZM_NZMBEOBACHTER_H
#define QUINDREL_NZM_NZMBEOBACHTER_H

#include <cstdint>

#include "db/DbConv.h"
#include "db/DbMel.h"
#include "nzm/EvalState.h"
#include "nzm/PersonDay.h"

struct Slot;  // nzm/NzmSteps.h, which tells the observer

struct NzmObserver {
  void* ctx;
  // The work list of the person-day is built under stamp and not yet evaluated.
  void (*Built)(void* ctx, const char* stamp, const PersonDay& pd);
  // An evaluation pass starts: 'S' the step pass, 'T' the day pass.
  void (*Pass)(void* ctx, char pass);
  // An interval from st.LastStamp to st.CurStamp of that many seconds is accounted under st's flags
  // (WorkFlag as the day counts it: 0 while only steps another day owns run).
  void (*Interval)(void* ctx, const EvalState& st, int32_t seconds);
  // The accounted seconds of st are about to be shared among the open steps (and then set to 0). Besides
  // the slots (Arb_Slots), the steps counted as open that hold none: they began while every slot was
  // taken, count in the division and receive nothing (unslotted[0..n-1], Kind "ARB" or "UNT").
  void (*Sharing)(void* ctx, const EvalState& st, const Slot* unslotted, int n);
  // One open step's row after its share was added (before: as read); write is the update's status.
  void (*Share)(void* ctx, const EvalState& st, const Slot& slot, const NzaRec& before, const NzaRec& after,
                 DbStatus write);
};

// The observer now set, or nullptr (the batch's case).
extern const NzmObserver* g_nzmObserver;

// Sets the observer (nullptr for none); the caller keeps it alive while it is set. Cannot fail.
void Nzm_SetObserver(const NzmObserver* b);

#endif  // QUINDREL_NZM_NZMBEOBACHTER_H
