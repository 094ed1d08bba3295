// The evaluation passes of a person-day: the step pass (here and in NzmHandler, NzmSteps) and the day
// pass (NzmTag). Both read the work list under (MLT_OWNER, stamp), report their failures in the message
// log and protocol rows, and return nothing.
#ifndef QUINDREL_NZM_NZMEVAL_H
#define QUINDREL_NZM_NZMEVAL_H

#include "db/DbConv.h"
#include "nzm/PersonDay.h"

// The step pass: sets ProtErf to p5, deletes the person-day's step rows (NzaSa 6) of earlier runs and
// writes them anew from the work list under stamp. pd is only read.
void Nzm_PA_Auswerten(const char* stamp, PersonDay* pd, const char* p5);

// The day pass: sets ProtErf to p5, deletes the person-day's day row (NzaSa 7) and writes it anew when
// the work list holds an arrival and a departure; deletes the person's "NZM" marker when the day has
// step rows. pd is only read.
void Nzm_TAG_Auswerten(const char* stamp, PersonDay* pd, const char* p5);

// Deletes every step row of pd->ZtgPnr whose NzaDtm falls on pd->ZtgVon. A cursor that cannot be
// opened deletes nothing; a failed delete is logged ("Nza_PA_Loeschen" / "Nza_PKeyDel") and skipped.
void Nza_PA_Loeschen(const PersonDay* pd);

// Walks the work list under stamp with a fresh state and the day frame of pd, handing every entry to
// the handler of its event code. An empty list, or one that cannot be opened, writes nothing.
void Mlt_PA_Auswerten(const char* stamp, const PersonDay* pd);

#endif  // QUINDREL_NZM_NZMEVAL_H
