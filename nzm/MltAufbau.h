// The work list of a person-day: the day check, the build with its builders, and the cleanup. The list
// lives in Kvs561Mlt under (MLT_OWNER, run stamp); every entry is committed by its own insert.
// Failures are written to the message log (type 4) and never stop the build; nothing here returns a
// database status.
#ifndef QUINDREL_NZM_MLTAUFBAU_H
#define QUINDREL_NZM_MLTAUFBAU_H

#include <cstdint>

#include "db/DbConv.h"
#include "db/DbMel.h"
#include "db/DbTag.h"
#include "nzm/Mlt.h"
#include "nzm/PersonDay.h"


// Takes a row of the daily time model into pd, and starts the build afresh: TgbFlag, BupFlag and
// ArbFlag 0, TagText 20 asterisks.
void Nzm_Zeitmodell(const ZtgRec& ztg, PersonDay* pd);

// The day check: reads the day's time model (newest rule version) into pd, whose ZtgPnr and ZtgVon
// are set, then the person's frames of the day over it. Nonzero when the day is to be computed; 0 when
// the person has no time model for the day (protocol row 7004 written) or the time model cannot be
// read at all (message "PA_TagPruefen" / "Ztg_PnrTag_Open"; pd keeps its values).
int PA_TagPruefen(PersonDay* pd);

// The reads of the day check without its reports: the day's time model (newest rule version) into pd,
// then the person's frames of the day over it. kDbOk when a time model was read; kDbNoData when there is
// none or its row cannot be read (the frames are still applied); the negative status of a time-model
// cursor that cannot be opened, with pd untouched.
DbStatus Mlt_TimeModelRead(PersonDay* pd);

// The build: writes the work list of pd under (MLT_OWNER, stamp); steps nonzero asks for the work-state
// and work-step entries too. Sets TgbFlag, BupFlag, ArbFlag and TagText of pd.
void Mlt_PA_Aufbau(const char* stamp, PersonDay* pd, int steps);

// The cleanup: deletes every entry under (MLT_OWNER, stamp). Reports nothing.
// Returns true when every entry is gone, false when the list could not be deleted (the caller must then
// not build another list under the stamp).
bool Mlt_PA_Loeschen(const char* stamp);

// The builders, in the order the build runs them. Each numbers its entries from *counter.

// Attendance: "KM", "GH" and the breaks "BP"/"EP" between booking pairs, moved into the target window;
// the target window itself when there is no booking pair. Sets TgbFlag, BupFlag and TagText. Without
// an attendance day row nothing is written (message "Tag_PKeyReadk" / "Mlt_PA_Daten_PZM").
void Mlt_PA_Daten_PZM(const char* stamp, PersonDay* pd, int32_t* counter);

// Breaks of the break model AzvPsm ("BP"/"EP"), personal windows over model windows, then the merge
// pass over the whole list: of consecutive equal codes the first stays, of consecutive "EP" the last.
void Mlt_PA_Pausen_PZM(const char* stamp, const PersonDay* pd, int32_t* counter);

// The work state at the start of the day, then the work and interruption steps.
void Mlt_PA_Schritte(const char* stamp, PersonDay* pd, int32_t* counter);

// One entry at the frame start AzvMav per message state recorded before it: "PU" when interrupted,
// an empty code otherwise.
void Mlt_PA_MapStatus(const char* stamp, const PersonDay* pd, int32_t* counter);

// Begin and end entries of the work steps touching the frame (widened by 120 minutes unless it is
// longer than 1200 minutes), each with its interruption steps. Sets ArbFlag when a work-step entry was
// stored; writes protocol row 7003 when none was.
void Mlt_PA_ArbSchritte(const char* stamp, PersonDay* pd, int32_t* counter);

// Begin and end entries of the interruption steps of work step w that touch its span.
void Mlt_PA_UntSchritte(const char* stamp, const NzaRec* w, int32_t* counter);

#endif  // QUINDREL_NZM_MLTAUFBAU_H
