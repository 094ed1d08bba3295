// The work list of a person-day: the day check, the build and the cleanup.
#ifndef QUINDREL_NZM_MLTAUFBAU_H
#define QUINDREL_NZM_MLTAUFBAU_H

#include "db/DbConv.h"

// The list owner of every work list of this program.
#define MLT_OWNER "Nza_MPA"

// The day check: reads the day's time model into pd (ZtgPnr and ZtgVon set). Nonzero when the day is
// to be computed; 0 (protocol row 7004 written) when the person has no time model for the day.
int PA_TagPruefen(PersonDay* pd);

// The build: writes the work list of pd under (MLT_OWNER, stamp); steps nonzero asks for the work-state
// and work-step entries too. Sets TgbFlag, BupFlag, ArbFlag and TagText of pd.
void Mlt_PA_Aufbau(const char* stamp, PersonDay* pd, int steps);

// The cleanup: deletes the work list under (MLT_OWNER, stamp).
void Mlt_PA_Loeschen(const char* stamp);

#endif  // QUINDREL_NZM_MLTAUFBAU_H
