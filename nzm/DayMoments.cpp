// The moments of a person-day (see DayMoments.h).
#include "nzm/DayMoments.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "db/DbBak.h"
#include "db/DbCache.h"
#include "nzm/Mlt.h"
#include "runtime/Dat.h"

namespace {

// A minute value as the work list uses it: below 0 counts as 0, above 1440 as 1440.
int32_t Clamp(int32_t minutes) { return minutes < 0 ? 0 : minutes > 1440 ? 1440 : minutes; }

// 00:00 of the calendar day n days after the person-day, and its day number; false (and nothing
// written) when the calendar lacks it or cannot be read.
bool Neighbour(const char* day, int32_t n, int64_t* at, int32_t* jtg, char* date) {
  BakRec rec;
  memset(&rec, 0, sizeof rec);
  if (Bak_Offset_Read(day, n, &rec) != kDbOk) return false;
  *at = Dat_DaySec(rec.BakDtm);
  *jtg = rec.BakJtg;
  memcpy(date, rec.BakDtm, sizeof rec.BakDtm);
  return true;
}

// The selection window of the work steps: the frame, its end on the next calendar day when it ends
// before it begins, widened by 120 minutes on either side unless it is longer than 1200 minutes. A
// widening over midnight moves to the calendar day before or after.
void StepWindow(const PersonDay* pd, DayMoments* m) {
  int32_t mav = Clamp(pd->AzvMav);
  int32_t mab = Clamp(pd->AzvMab);
  int32_t length = mab - mav + (mab < mav ? 1440 : 0);
  int64_t fromDay = m->Day;
  int64_t toDay = mav > mab ? m->NextDay : m->Day;
  if (length <= 1200) {
    mav -= 120;
    if (mav < 0) {
      mav += 1440;
      fromDay = m->PrevDay;
    }
    mab += 120;
    // Past midnight only when the frame ends on its own day: a frame over midnight is longer than 1200
    // minutes whenever its end plus 120 minutes passes 1440.
    if (mab > 1440) {
      mab -= 1440;
      toDay = m->NextDay;
    }
  }
  m->StepFrom = Mom_Minute(fromDay, mav);
  m->StepTo = Mom_Minute(toDay, mab);
}

// Does the row carry the year (the first four characters of date) and the day number of that day?
// Day rows carry both from their person-day's calendar row.
bool Carries(const NzaRec& row, const char* date, int32_t jtg) {
  return strncmp(row.NzaJwo, date, 4) == 0 && row.NzaJtg == jtg;
}

DayMoments g_last;  // the moments worked out last
bool g_have = false;

// The kept moments rest on calendar rows: they go with the read-once caches, when the session changes.
struct Forget : DbCacheBase {
  void Clear() override { g_have = false; }
} g_forget;

}  // namespace

int64_t Mom_Minute(int64_t day, int32_t minutes) { return day + Dat_MinToSec(minutes); }

void Mom_Compute(const PersonDay* pd, DayMoments* m) {
  memset(m, 0, sizeof *m);
  memcpy(m->Date, pd->ZtgVon, sizeof m->Date);
  m->Mav = pd->AzvMav;
  m->Mab = pd->AzvMab;
  m->Nov = pd->AzvNov;
  m->Nob = pd->AzvNob;
  m->Jtg = pd->BakJtg;

  m->Day = Dat_DaySec(pd->ZtgVon);
  char prev[9] = "", next[9] = "";
  m->PrevDay = m->NextDay = m->Day;
  m->HasPrev = Neighbour(pd->ZtgVon, -1, &m->PrevDay, &m->PrevJtg, prev);
  m->HasNext = Neighbour(pd->ZtgVon, 1, &m->NextDay, &m->NextJtg, next);

  // The step pass's frame ends on the next day when it ends before it begins (the values as the time
  // model holds them decide).
  m->FrameBegin = Mom_Minute(m->Day, pd->AzvMav);
  m->FrameEnd = Mom_Minute(pd->AzvMav > pd->AzvMab ? m->NextDay : m->Day, pd->AzvMab);
  // The target window likewise, its minute values taken as the work list places them.
  int32_t nov = Clamp(pd->AzvNov), nob = Clamp(pd->AzvNob);
  m->TargetBegin = Mom_Minute(m->Day, nov);
  m->TargetEnd = Mom_Minute(nob < nov ? m->NextDay : m->Day, nob);
  StepWindow(pd, m);

  // The numbers tell the day from a neighbour when they differ from the neighbour's in its year.
  bool likeDayBefore = m->HasPrev && strncmp(prev, pd->ZtgVon, 4) == 0 && m->PrevJtg == pd->BakJtg;
  bool likeDayAfter = m->HasNext && strncmp(next, pd->ZtgVon, 4) == 0 && m->NextJtg == pd->BakJtg;
  if (pd->BakJtg == 0 || likeDayBefore || likeDayAfter) m->Key = static_cast<int32_t>(atol(pd->ZtgVon));
}

const DayMoments& Mom_Refresh(const PersonDay* pd) {
  Mom_Compute(pd, &g_last);
  g_have = true;
  return g_last;
}

const DayMoments& Mom_Of(const PersonDay* pd) {
  bool same = g_have && strcmp(g_last.Date, pd->ZtgVon) == 0 && g_last.Mav == pd->AzvMav &&
              g_last.Mab == pd->AzvMab && g_last.Nov == pd->AzvNov && g_last.Nob == pd->AzvNob &&
              g_last.Jtg == pd->BakJtg;
  return same ? g_last : Mom_Refresh(pd);
}

int64_t Mom_Break(const DayMoments& m, int32_t minutes) {
  int64_t at = Mom_Minute(m.Day, minutes);
  return at >= m.TargetBegin ? at : Mom_Minute(m.NextDay, minutes);
}

int32_t Mom_RowPersonDay(const NzaRec& row, const MomRowCalendar& cal, bool tieBefore) {
  if (row.NzaSa != 6 && row.NzaSa != 7) return 0;
  const int32_t start = static_cast<int32_t>(atol(row.NzaDtmDate));
  if (row.NzaSa == 6) return start;
  // A day row that carries its person-day: exactly that one.
  if (row.NzaRf1 != 0) return static_cast<int32_t>(std::llround(row.NzaRf1));
  if (start == 0) return 0;
  char before[9];
  Dat_SecToDate(Dat_DaysLater(Dat_DaySec(row.NzaDtmDate), -1), before);
  const bool carriesBefore = cal.HasBefore && Carries(row, before, cal.BeforeJtg);
  const bool carriesStart = cal.HasStart && Carries(row, row.NzaDtmDate, cal.StartJtg);
  if (!carriesBefore || (carriesStart && !tieBefore)) return start;
  return static_cast<int32_t>(atol(before));
}

MomRowCalendar Mom_RowCalendar(const std::map<std::string, int32_t>& calendar, const char* date) {
  MomRowCalendar cal = {false, false, 0, 0};
  char before[9];
  Dat_SecToDate(Dat_DaysLater(Dat_DaySec(date), -1), before);
  auto start = calendar.find(date), prev = calendar.find(before);
  if (start != calendar.end()) cal.HasStart = true, cal.StartJtg = start->second;
  if (prev != calendar.end()) cal.HasBefore = true, cal.BeforeJtg = prev->second;
  return cal;
}

bool Mom_DayRowBelongs(const DayMoments& m, const NzaRec& row) {
  char start[15], bound[15];
  Mlt_StempelAus(row.NzaDtmDate, row.NzaDtmTime, start);
  NzaRec day = row;
  day.NzaSa = 7;  // the passes ask of day rows only
  MomRowCalendar cal;
  bool tieBefore;
  if (strcmp(row.NzaDtmDate, m.Date) == 0) {
    // On the day itself: the person-day's, unless it is the day before's night shift. Where the numbers
    // cannot tell, a person-day's first arrival lies inside its target window, so a row that starts
    // before the target begin is the day before's.
    cal = {true, m.HasPrev, m.Jtg, m.PrevJtg};
    Dat_SecToStamp(m.TargetBegin, bound);
    tieBefore = strcmp(start, bound) < 0;
  } else {
    // On the next day: the person-day's night shift, unless it is the next day's own. Where the numbers
    // cannot tell, the row is this person-day's when it starts before the end of a target window that
    // reaches into the next day; at the instant one window ends and the next begins, the later day's.
    cal = {m.HasNext, true, m.NextJtg, m.Jtg};
    Dat_SecToStamp(m.TargetEnd, bound);
    tieBefore = m.TargetEnd >= m.NextDay && strcmp(start, bound) < 0;
  }
  return Mom_RowPersonDay(day, cal, tieBefore) == atol(m.Date);
}
