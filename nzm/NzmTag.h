// The day pass: one day row (NzaSa 7) per person and day, with attendance and breaks from the work
// list, the target time and the sums of the day's step rows. The pass itself, Nzm_TAG_Auswerten, is
// declared in NzmEval.h with the step pass.
#ifndef QUINDREL_NZM_NZMTAG_H
#define QUINDREL_NZM_NZMTAG_H

#include "db/DbConv.h"
#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "nzm/EvalState.h"
#include "nzm/PersonDay.h"

// Deletes the day row of pd's person-day, which starts on pd->ZtgVon or, for a night shift whose first
// arrival lies after midnight, on the next day (Mom_DayRowBelongs decides), and no other. A cursor that
// cannot be opened deletes nothing; a failed delete is logged ("Nza_TAG_Loeschen" / "Nza_PKeyDel").
void Nza_TAG_Loeschen(const PersonDay* pd);

// Fills tmpl with the columns of the day row that come from pd (person, calendar, target time, texts)
// and, where the calendar's numbers cannot tell the day from a neighbour, the person-day in NzaRf1;
// everything else zero or empty. Cannot fail.
void Nzm_TagVorlage(const PersonDay* pd, NzaRec* tmpl);

// Walks the work list under stamp (arrival, departure and breaks only); when it saw an arrival and a
// departure, sums the step rows of the person-day on day (yyyymmdd) and inserts the day row made from
// tmpl. A list that cannot be opened writes nothing.
void Mlt_TAG_Auswerten(const char* stamp, const char* day, const NzaRec* tmpl);

// The departure of the day pass: accounts up to the entry's moment `at`, which becomes FrameEnd, and
// leaves the person absent. It does not distribute.
void Evt_TagGehen(EvalState& st, const MltRec& entry, int64_t at);

// Sets the thirteen step sums of st to the sums of the step rows of pnr that start on day (IstSec and
// PauSec stay) and deletes the person's "NZM" marker once per row read. Sums stay 0 when the rows
// cannot be read.
void Nzm_TagSumme(EvalState& st, const char* pnr, const char* day);

// Deletes the person marker ("NZM", zeros, row's NzaPnr, number 0) when it exists; a failed delete is
// logged ("Get_MerkLoeschen" / "Mrk_PKeyDel").
void Pnr_MerkLoeschen(const NzaRec& row);

// Inserts the day row: tmpl completed with kind 7, blank step key, the frame and st's seconds in
// minutes.seconds. A failed insert is logged ("Nzm_TagWrite" / "Nza_PKeyIns").
void Nzm_TagWrite(const EvalState& st, const NzaRec* tmpl);

#endif  // QUINDREL_NZM_NZMTAG_H
