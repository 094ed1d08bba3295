// The moments of a person-day, and the one place that says which calendar day a moment belongs to.
//
// A person-day's frame, target window and step window are minute values of its time model; a window that
// ends before it begins ends on the next calendar day, found through the factory calendar (the day
// itself when the calendar lacks it). All of it is worked out here once, right after the day check, as
// whole seconds since 1970-01-01 00:00; the builders, both passes and explain read it from here and make
// text stamps only where a statement or a log record needs one.
//
// A night shift's day row starts at its first arrival, which may lie after midnight, and so on the next
// calendar day. Which person-day a result row belongs to is decided here too, once, for the passes
// (Mom_DayRowBelongs) and for the tools that read the rows (Mom_RowPersonDay).
#ifndef QUINDREL_NZM_DAYMOMENTS_H
#define QUINDREL_NZM_DAYMOMENTS_H

#include <cstdint>
#include <map>
#include <string>

#include "db/DbMel.h"
#include "nzm/PersonDay.h"

struct DayMoments {
  // What they were worked out from: the day, the time model's four minute values and the day number.
  char Date[9];
  int32_t Mav, Mab, Nov, Nob, Jtg;

  int64_t Day;      // 00:00 of the person-day
  int64_t PrevDay;  // 00:00 of the calendar day before; Day when the calendar lacks it
  int64_t NextDay;  // 00:00 of the calendar day after; Day when the calendar lacks it
  bool HasPrev, HasNext;
  int32_t PrevJtg, NextJtg;  // the neighbours' day numbers as the calendar holds them (NULL as 0)

  int64_t FrameBegin, FrameEnd;    // AzvMav .. AzvMab: the step pass's frame, NzaDtm/NzaEdt of step rows
  int64_t TargetBegin, TargetEnd;  // AzvNov .. AzvNob: attendance is moved into this window
  int64_t StepFrom, StepTo;        // the work steps selected: the frame widened by 120 minutes

  // The person-day as yyyymmdd, carried by its day row in NzaRf1 where the calendar's day numbers cannot
  // tell the day from a neighbour (NULL, or shared with the day before or after); 0 where they can.
  int32_t Key;
};

// Works out the moments of pd's day from its time model (after the day check) and the calendar's days
// around it. A calendar lookup that fails counts as a missing day. Cannot fail otherwise.
void Mom_Compute(const PersonDay* pd, DayMoments* m);

// Works out the moments of pd's day afresh and keeps them for Mom_Of: the person-day loop calls it
// once, right after the day check.
const DayMoments& Mom_Refresh(const PersonDay* pd);

// The moments of pd's day: those kept, when they were worked out for the same day and time model and the
// database session has not changed since; else Mom_Refresh(pd).
const DayMoments& Mom_Of(const PersonDay* pd);

// 00:00 of day plus the minute value as the work list places it (Dat_MinToSec).
int64_t Mom_Minute(int64_t day, int32_t minutes);

// The moment of a break model's minute value: on the day itself from the target begin on, else on the
// next calendar day (a break of a shift that runs over midnight).
int64_t Mom_Break(const DayMoments& m, int32_t minutes);

// The factory calendar's day numbers of a day row's start date and of the calendar day before it, as far
// as the calendar holds those days.
struct MomRowCalendar {
  bool HasStart, HasBefore;
  int32_t StartJtg, BeforeJtg;  // BakJtg, NULL as 0
};

// The person-day (yyyymmdd) a result row belongs to, as the computation decides it; 0 for a row of
// another kind or without a start. A step row (NzaSa 6) is dated on its person-day: the date of NzaDtm.
// A day row (NzaSa 7) carrying NzaRf1 belongs to that day. Another day row belongs to its start date,
// unless the day before carries the row's year and day number and the start date does not: then to the
// day before (a night shift that began there). Where both carry them (a row written before rows carried
// their day), `tieBefore` decides: the computation tells it by the row's start against the target
// windows (Mom_DayRowBelongs); a reader without the time models passes false, the start date.
// Cannot fail.
int32_t Mom_RowPersonDay(const NzaRec& row, const MomRowCalendar& cal, bool tieBefore);

// The MomRowCalendar of a row starting on date (yyyymmdd), from the calendar's days as a reader holds
// them (yyyymmdd -> BakJtg, NULL as 0). Cannot fail.
MomRowCalendar Mom_RowCalendar(const std::map<std::string, int32_t>& calendar, const char* date);

// Does the day row `row` (NzaSa 7, of the person, starting on the person-day's day or the day after)
// belong to the person-day of m? A row that carries a person-day in NzaRf1 belongs to that one. The
// others were written where the calendar's numbers tell the days apart: they belong by their year and day
// of the year; where two neighbours' numbers agree (a row written before rows carried their day, or a
// calendar renumbered since), by their start against m's target window. The same rule as
// Mom_RowPersonDay's, with the tie told by m's target window.
bool Mom_DayRowBelongs(const DayMoments& m, const NzaRec& row);

#endif  // QUINDREL_NZM_DAYMOMENTS_H
