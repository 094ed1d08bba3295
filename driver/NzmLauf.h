// The run modes and the person-day loop. Nothing here returns a status: every failure is written to
// the message log (type 4) or as a protocol row, and the run goes on.
#ifndef QUINDREL_DRIVER_NZMLAUF_H
#define QUINDREL_DRIVER_NZMLAUF_H

#include <chrono>
#include <string>
#include <vector>

#include "db/DbConv.h"
#include "db/DbMel.h"
#include "db/Dbstd.h"
#include "nzm/PersonDay.h"

// The parameter run: reads the run-control row, runs one pass of the person-day loop over persons
// P3..P4 and days P1..P2 when it switches the computation on, and writes the run status back.
void Nzm_ParameterLauf();

// The marker run: reads the run-control row and, when it switches the computation on, runs one pass
// per "NZM" marker (P1/P2 the marker's day, P3/P4 its person, MrkEsbText its MrkEsb) and deletes the
// marker after its pass; then writes the run status back.
void Nzm_MerkerLauf();

// The run-control row of action code 1 valid today. When it cannot be read (none valid, or an error),
// the message "Nzm_Parameter" / "Nzp_PKeyReadk" is written and the record is cleared except NzpAkz 1
// and NzpAak 2 (nothing is computed).
NzpRec Nzm_ParameterLesen();

// Sets rec->NzpAus to the recorder text ProtErf (cut to the field's 8 characters) and writes the run
// status into the row of rec's action code and validity dates. A failure is reported as "Nzm_Parameter"
// / "Nzp_PKeyUpd" with its status.
void Nzm_ParameterSchreiben(NzpRec* rec);

// Deletes the marker by its full key; a failure (kDbNoData when it is gone) is reported as
// "Get_MerkLoeschen" / "Mrk_PKeyDel" with its status.
void Get_MerkLoeschen(MrkRec* rec);

// One pass of the person-day loop over persons P3..P4 and days P1..P2 under one run stamp: per person
// taking part (PrvPzm 1) and calendar day, the old protocol rows of the day deleted, the day check, the
// build, the step pass, the day pass and the cleanup; the correction pass per day when MrkEsbText
// begins with "PZMKOR". A person not taking part gets protocol row 7005 and is skipped.
void Nzm_PA_Lauf();

// One person-day of pd->ZtgPnr on day (yyyymmdd), as a pass of the person-day loop computes it: the
// protocol rows of earlier runs deleted, the day check, the build under stamp, the step pass, the day
// pass and the cleanup. *computed says whether the day check let the day be computed. Returns false when
// the work list could not be deleted (the stamp must not be used again), true otherwise.
bool Nzm_PersonDay(const char* stamp, PersonDay* pd, const char* day, const char* p5, bool* computed);

// Takes a run stamp for a pass's work list that no other pass holds (claimed where it can be: returns
// whether the claim is the caller's to give back with Mlt_KeyFree).
bool Nzm_PA_ClaimStamp(char* stamp);

// Work-list key claims that another pass held when this process tried to take them, and holder rows
// that a killed pass left in the way, since the process started. Each was an insert refused by a unique
// key, counted by the session as a failed write; the run's summary leaves them out, since moving on or
// clearing a leftover is no failure. (A person held by another pass is a lock refused, no write.)
long Nzm_ClaimsHeld();

// Passes of the parameter run, and the persons their person cursors delivered, since the process
// started: a pass that read no person was given a person range that matches none.
long Nzm_ParameterPasses();
long Nzm_ParameterPersons();

// The persons this process left to another run that held them longer than QUINDREL_LOCK_WAIT_MAX_S
// (default 900 s), in the order left; each is said in the message log and on standard error.
const std::vector<std::string>& Nzm_PersonsLeft();

// Test seam, never called by the program: the wait for a person lock takes its time from now and pauses
// between two tries with pause (nullptr: the steady clock, and 50 ms of sleep), so that a test moves the
// clock on instead of waiting.
void Nzm_SetLockWaitClock(std::chrono::steady_clock::time_point (*now)(), void (*pause)());

// Writes protocol row 7005 of the person, dated date followed by "000001".
void Write_ProtokollPzm(const char* date, const char* pnr);

#endif  // QUINDREL_DRIVER_NZMLAUF_H
