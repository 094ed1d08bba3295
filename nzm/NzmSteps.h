// The open-step table of the step pass and the step rows (NzaSa 6) it keeps in Kvs590Nza.
//
// A step row is keyed by the step key of its work-list entries (MltApl, MltApk, MltApp, MltPnr) and the
// begin of the day frame. It is created when the step begins, receives a share of the accounted seconds
// at every distribution while its step holds a slot, and is written back when the step ends.
#ifndef QUINDREL_NZM_NZMSTEPS_H
#define QUINDREL_NZM_NZMSTEPS_H

#include "db/DbConv.h"
#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "nzm/EvalState.h"
#include "nzm/StepOwner.h"

enum { kArbSlots = 10 };  // the table never grows: an 11th open step gets no slot

// One open step. Kind "ARB" runs, "UNT" is interrupted, "" is a free slot.
struct Slot {
  char Kind[4];
  char StepApl[11];
  char StepApk[13];
  char StepApp[6];
  char StepPnr[9];
  int64_t Begin;  // the moment of the begin entry; kept, not read by the evaluation
  // A step other days take too (StepOwner.h): its recorded step, whether this day owns it now and the
  // moment that changes, and what the step's own events added to ActiveSteps and InterruptedSteps, which
  // the day leaves out while it does not own the step. Step nullptr: the day's alone, always owned.
  const OwnStep* Step;
  bool Owned;
  int64_t OwnedUntil;
  int32_t CountA;
  int32_t CountU;
};

// The process-wide table, for reading (tests, diagnostics). Always kArbSlots slots.
const Slot* Arb_Slots();

// Frees all slots and forgets the kept step rows. Cannot fail.
void Arb_Leeren();

// Whether the step pass keeps the step rows it has read or written, and takes them from memory instead
// of reading them back (off at the start). Sound only while no other process writes the person-day's
// step rows: the batch switches it on while it holds the person's claim. A row whose write failed is
// forgotten and read again, so that what the database holds decides as before.
// While rows are kept, a step row's changes are written when its step ends and, for the rest, by
// Arb_WriteKeptRows at the end of the pass: no statement reads a step row in between. A failed write
// is logged under the function whose change it carried last and loses what it carried, as a failed
// write of each change would. Switching keeping off writes what is left first.
void Arb_KeepRows(bool on);
void Arb_WriteKeptRows();
// Enters the entry's step, begun at moment `at`, as "ARB" into the first free slot; with all slots in
// use nothing is stored and nothing reported (an observer, when one is set, is shown the step at every
// later sharing).
void Arb_Eintragen(const MltRec& entry, int64_t at);
// Frees the first "ARB" slot of the entry's step key; nothing happens when there is none.
void Arb_Austragen(const MltRec& entry);
// Turns the first "ARB" slot of the entry's step key into "UNT"; nothing happens when there is none.
void Arb_Unterbrechen(const MltRec& entry);
// Turns the first "UNT" slot of the entry's step key into "ARB"; nothing happens when there is none.
void Arb_Fortsetzen(const MltRec& entry);

// The numbers of running and interrupted steps the day counts now: st's own, less what the events of
// the open steps it does not own at this moment added to them. Returns false (and st's own numbers) when
// the day owns every open step. Cannot fail.
bool Arb_OwnedCounts(const EvalState& st, int32_t* active, int32_t* interrupted);

// The first moment at which the day's ownership of an open step changes; INT64_MAX when none will.
int64_t Arb_NextOwnerChange();

// Takes the ownership of the open steps that changes at moment `at` (Arb_NextOwnerChange). Cannot fail.
void Arb_OwnerAdvance(int64_t at);

// At a step begin at moment `at`: creates the step row (or refreshes NzaRau of the one that exists) and
// enters the step into the table, whatever the write did. A failed write goes to the message log
// ("Nzm_TagesWertePA" / "Nza_PKeyIns" or "Nza_PKeyUpd").
void Nzm_TagesWertePA(EvalState& st, const MltRec& entry, int64_t at);

// Adds the shares of the accumulated seconds to the row of every occupied slot, then sets the thirteen
// distributed accumulators to 0 (IstSec, PauSec, counts and flags stay). A row that cannot be read or
// written loses its share and is logged ("Nzm_LstWertePA" / "Nza_PKeyReadk" or "Nza_PKeyUpd").
void Nzm_LstWertePA(EvalState& st);

// Adds one slot's shares to row in memory: the running-side columns of row's family for an "ARB" slot
// while ActiveSteps > 0, the interruption-side columns for a "UNT" slot while InterruptedSteps > 0;
// each share is the accumulator divided by that count, truncated. Otherwise row is unchanged.
void Nzm_AnteilBuchen(const EvalState& st, NzaRec* row, const Slot& slot);

// At a step end: writes the step row back, counts the step out (ActiveSteps - 1 while > 0) and frees
// its "ARB" slot. Without a row: protocol row 5005, nothing changed. A failed write is logged
// ("Nzm_Tageswerte" / "Nza_PKeyUpd") and changes nothing either.
void Nzm_Tageswerte(EvalState& st, const MltRec& entry);

#endif  // QUINDREL_NZM_NZMSTEPS_H
