// The state machine of the evaluation: the interval accounting and the handlers of the work-list events.
#ifndef QUINDREL_NZM_NZMHANDLER_H
#define QUINDREL_NZM_NZMHANDLER_H

#include <cstdint>

#include "db/DbMlt.h"
#include "nzm/EvalState.h"

// Accounts the seconds from LastStamp to CurStamp (full stamps, so across midnight in full) to the
// accumulators that PresentFlag, WorkFlag and BreakFlag select. Touches nothing else; cannot fail.
void Nzm_Intervall(EvalState& st);

// Before an entry at moment `until` is handled: at every moment up to it at which this day's ownership
// of an open step changes (StepOwner.h), the interval up to that moment is accounted and distributed
// under the ownership before it, so that each stretch is shared among the steps the day owned during
// it. Does nothing while the day owns every open step throughout.
void Nzm_OwnerChanges(EvalState& st, int64_t until);

// The handlers of the step pass, one per event; each accounts the interval up to the entry's stamp, the
// moment `at` (Mlt_Moment of the entry, taken once by the walk), under the flags valid before it, then
// applies the event. The state goes by reference, so each handler sees what the earlier ones did; the
// entry by const reference, which no handler changes. Failures of the row operations they call are
// reported by those (message log, protocol row 5005); the walk goes on.
void Evt_Kommen(EvalState& st, const MltRec& entry, int64_t at);       // "KM"
void Evt_Gehen(EvalState& st, const MltRec& entry, int64_t at);        // "GH"
void Evt_Beginn(EvalState& st, const MltRec& entry, int64_t at);       // "AB", "PA", "BG"
void Evt_Ende(EvalState& st, const MltRec& entry, int64_t at);         // "AE", "AT", "EG", "PE"
void Evt_PauseBeginn(EvalState& st, const MltRec& entry, int64_t at);  // "BP"
void Evt_PauseEnde(EvalState& st, const MltRec& entry, int64_t at);    // "EP"
void Evt_UntBeginn(EvalState& st, const MltRec& entry, int64_t at);    // "PU", "AU", "UG"
void Evt_UntEnde(EvalState& st, const MltRec& entry, int64_t at);      // "PW", "AW", "WG"

#endif  // QUINDREL_NZM_NZMHANDLER_H
