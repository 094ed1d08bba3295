// The state of one evaluation pass of a person-day, which the state machine (NzmHandler), the open-step
// table (NzmSteps) and the day pass (NzmTag) share, and the table of its accumulators and the result
// columns they fill.
#ifndef QUINDREL_NZM_EVALSTATE_H
#define QUINDREL_NZM_EVALSTATE_H

#include <cstdint>

#include "db/DbMel.h"

// The state of one evaluation pass of one person-day; a pass starts from a zeroed value (EvalState s =
// {}). The four stamps are moments, seconds since 1970-01-01 00:00 as DayMoments holds them: an entry's
// stamp is turned into one where the walk takes the entry (Mlt_Moment), and a moment into text only where
// a row is written. Accumulators are whole seconds.
struct EvalState {
  int64_t FrameBegin;  // step pass: day at AzvMav; day pass: first arrival. NzaDtm of every row.
  int64_t FrameEnd;    // step pass: end of the day frame; day pass: last departure. NzaEdt.
  int64_t LastStamp;   // accounted up to here
  int64_t CurStamp;    // stamp of the entry whose interval is being accounted
  int32_t ActiveSteps;       // work steps running; may go negative
  int32_t InterruptedSteps;  // work steps interrupted; may go negative
  int32_t NzSec;   // step pass: usage of the running steps; day pass: sum of NzaNza
  int32_t BzSec;   // occupation of the running steps; day pass: sum of NzaBzA
  int32_t UzSec;   // interruption of the interrupted steps; day pass: sum of NzaUza
  int32_t AbzSec;  // running steps during attendance; day pass: sum of NzaAbz
  int32_t PzSec;   // break time of the running steps; day pass: sum of NzaPza
  int32_t NzrSec;  // day pass only: sum of NzaNzr
  int32_t BzrSec;  // day pass only: sum of NzaBzr
  int32_t UzrSec;  // day pass only: sum of NzaUzr
  int32_t RbzSec;  // day pass only: sum of NzaRbz
  int32_t PzrSec;  // day pass only: sum of NzaPzr
  int32_t IstSec;  // attendance without a running step
  int32_t PauSec;  // break during attendance without a running step
  int32_t NzuSec;  // usage of the interrupted steps; day pass: sum of NzaNzu
  int32_t BzuSec;  // occupation of the interrupted steps; day pass: sum of NzaBzu
  int32_t PzuSec;  // break time of the interrupted steps; day pass: sum of NzaPzu
  int32_t WorkFlag;       // 1: at least one work step runs
  int32_t PresentFlag;    // 1: between arrival and departure
  int32_t InterruptFlag;  // 1: at least one work step is interrupted
  int32_t BreakFlag;      // 1: a break is in progress
};

// The accumulators and the result columns they fill, in one table for both passes:
// - the step pass shares the accumulators of a kind ('A' running steps, 'U' interrupted steps) among the
//   open steps of that kind, into the step row's column for a step without setup (NzaRau 0) or with it;
// - the day pass sums each column `day` over the person-day's step rows into its accumulator, and
//   writes the accumulators into the same columns of the day row.
struct Nzm_Spalte {
  int32_t EvalState::*sec;
  double NzaRec::*day;
  char kind;                // 'A', 'U', or 0 for the day pass's own sums
  double NzaRec::*rau0;     // the step row's column for NzaRau 0
  double NzaRec::*rauSet;   // ... for any other NzaRau
};
extern const Nzm_Spalte kNzmSpalten[13];

// Adds t seconds to an accumulator, held at the 32-bit bounds instead of wrapping. Cannot fail.
void Nzm_SecAdd(int32_t* acc, int64_t t);

// True when all four flags are 0.
bool Nzm_Idle(const EvalState& st);

// Writes the date and the time of a moment into a row's two stamp columns (at least 9 and 7 bytes).
void Nzm_StampColumns(int64_t moment, char* date, char* time);

#endif  // QUINDREL_NZM_EVALSTATE_H
