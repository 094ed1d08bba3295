// Which person-day accounts each second of a recorded work step.
//
// A day's work list takes every recorded step (kind 1) whose begin or end lies in the day's selection
// window, the frame widened by two hours. Where the windows of two days of a person overlap, both lists
// take the step, and each day would count it whole. So every second t of such a step is accounted by one
// day only, its owner among the days that take it:
//   1. the day whose frame holds t (begin included, end excluded; a frame of length 0 holds nothing),
//   2. else (no frame, or more than one): the earliest day whose selection window holds t (both ends
//      included),
//   3. else the earliest day that takes the step.
// A step taken by one day only is that day's whole. A day leaves a step out at the seconds it does not
// own, as if the step were not open then: its events do not count in the day's numbers of running and
// interrupted steps; the day's presence and breaks stay its own.
//
// What a day writes so depends only on the steps its list takes and on the time models of its
// neighbouring days, never on which days a run covers.
#ifndef QUINDREL_NZM_STEPOWNER_H
#define QUINDREL_NZM_STEPOWNER_H

#include <cstdint>
#include <string>
#include <vector>

#include "db/DbMel.h"
#include "nzm/PersonDay.h"

// The reach of a computed person-day: its frame and its selection window, as seconds since 1970.
struct OwnDay {
  char Day[9];          // yyyymmdd
  int64_t FrameBegin;   // AzvMav on the day
  int64_t FrameEnd;     // AzvMab, on the next calendar day when AzvMav > AzvMab
  int64_t StepFrom;     // the selection window, both ends included
  int64_t StepTo;
};

// A recorded work step as the day's list takes it, with the days that take it (earliest first).
struct OwnStep {
  char Apl[11], Apk[13], App[6], Pnr[9];
  int64_t Begin;               // NzaDtm
  int64_t End;                 // NzaEdt; kOwnNoEnd when the step has none (still running)
  std::vector<OwnDay> Days;    // every computed day that takes it; the day itself among them
  int Self;                    // the day itself, an index into Days
};
const int64_t kOwnNoEnd = INT64_MIN;

// Why a day owns a second: the rule of the list above that chose it (0: the step is the day's alone).
enum OwnRule { kOwnAlone = 0, kOwnFrame = 1, kOwnWindow = 2, kOwnEarliest = 3 };

// The index into days (n > 0, earliest first) of the owner of second t, and the rule that chose it.
// Cannot fail.
int Own_Owner(const OwnDay* days, int n, int64_t t, OwnRule* rule = nullptr);

// Does the step's own day account second t? True for a step taken by one day only.
bool Own_Owns(const OwnStep& s, int64_t t);

// The first moment after t at which Own_Owns(s, .) changes; INT64_MAX when it never does.
int64_t Own_NextChange(const OwnStep& s, int64_t t);

// Does the day's window hold moment t, both ends included?
bool Own_InWindow(const OwnDay& d, int64_t t);

// The reach of pd's person-day as the day check left it (its moments worked out). Cannot fail.
OwnDay Own_DayOf(const PersonDay* pd);

// The reach of person pnr's day (yyyymmdd) when it is computed: a calendar day for which the person has
// a time model, with the person's own frame of the day over it. False when it is not computed, or when
// its time model cannot be read (then reported in the message log). Kept per person while the person
// stays the same, so that a pass reads each neighbour once.
bool Own_Day(const char* pnr, const char* day, OwnDay* out);

// Forgets the days kept by Own_Day (the time models may have changed). Cannot fail.
void Own_Forget();

// The steps the list of the person-day being computed takes, in the order the build read them.
// Own_Begin starts a person-day's list afresh; Own_Take adds the recorded step row w (kind 1); Own_Resolve
// finds, for each, the days that take it (reading the neighbouring days' time models); Own_Steps gives
// them back. Own_Find returns the step of key (apl, apk, app, pnr) that begins at moment `begin`, or
// nullptr.
void Own_Begin();
void Own_Take(const NzaRec& w);
void Own_Resolve(const PersonDay* pd);
const std::vector<OwnStep>& Own_Steps();
bool Own_ResolvedFor(const PersonDay* pd);  // were the steps resolved for pd's person and day?
const OwnStep* Own_Find(const char* apl, const char* apk, const char* app, const char* pnr, int64_t begin);

// The step key (Apl, Apk, App, Pnr joined by tabs), as step rows and work-list entries name it.
std::string Own_Key(const char* apl, const char* apk, const char* app, const char* pnr);

#endif  // QUINDREL_NZM_STEPOWNER_H
