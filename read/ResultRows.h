// The result rows (Kvs590Nza) as the tools read them: step rows (NzaSa 6), day rows (NzaSa 7) and the
// recorded work steps (NzaSa 1), every duration in whole seconds, every moment in seconds since
// 1970-01-01 00:00, each step or day row with its person-day (read/RowDay.h).
#ifndef QUINDREL_READ_RESULTROWS_H
#define QUINDREL_READ_RESULTROWS_H

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbMel.h"
#include "read/RowDay.h"

struct DayMoments;

// The duration columns of a row, each in whole seconds, named as the columns are.
struct ResultSeconds {
  int64_t Nzr = 0, Bzr = 0, Uzr = 0, Pzr = 0, Rbz = 0, Nza = 0, BzA = 0, Uza = 0, Pza = 0, Abz = 0, Nzu = 0,
          Bzu = 0, Pzu = 0, Ubz = 0, Sol = 0, Ist = 0, Pau = 0;
};

struct ResultRow {
  int kind = 0;                  // NzaSa: 1 recorded work step, 6 step row, 7 day row
  std::string pnr, apl, apk, app;
  int64_t begin = -1, end = -1;  // NzaDtm, NzaEdt; -1 when NULL (a recorded step never ended)
  int32_t personDay = 0;         // yyyymmdd of the row's person-day; 0 for a recorded step
  std::string clockings;         // NzaTnr: a day row's first and last clocking, ddmmyyHHMM each
  ResultSeconds sec;
  NzaRec stored;                 // the row as stored, for what the fields above leave out
  // Both families of a step row (NzaRau 0 and 1), setup included.
  int64_t Usage() const { return sec.Nzr + sec.Nza; }
  int64_t Occupation() const { return sec.Bzr + sec.BzA; }
  int64_t Interruption() const { return sec.Uzr + sec.Uza; }
  int64_t Setup() const { return sec.Pzr + sec.Pza; }
};

// The first and last clocking a day row records (NzaTnr, ddmmyyHHMM each, the century that of the row's
// person-day) as moments into *arrived and *left. False when the text is not twenty digits: a day without
// booking pairs, whose clockings were not cut.
bool Read_DayClockings(const ResultRow& row, int64_t* arrived, int64_t* left);

// A period of moments, from included to to excluded; whole: no bound.
struct ReadPeriod {
  bool whole = true;
  int64_t from = 0, to = 0;
};

// The rows of kind (1, 6 or 7) starting (NzaDtm) in the period into *out (added), in the order the
// database returns them; step and day rows with their person-day, told by the days of cal. Returns 0, or
// 1 with *error (out then holds the rows read before).
int Read_ResultRows(DbBackend* be, int kind, const ReadPeriod& period, const ReadCalendar& cal,
                    std::vector<ResultRow>* out, std::string* error);

// The rows of one person-day: its step rows (dated on the day) into *steps and the day rows starting on
// the day or the next one that belong to it into *days, as read from be, which may be the open session
// inside a transaction. With m (the person-day's moments), a day row belongs by the computation's own
// test (Mom_DayRowBelongs), a tie told by the target window; without, by Read_RowPersonDay. Returns 0,
// or 1 with *error.
int Read_PersonDayRows(DbBackend* be, const std::string& pnr, int32_t day, const DayMoments* m,
                       std::vector<ResultRow>* steps, std::vector<ResultRow>* days, std::string* error);

// The rows around one person-day, as read from be, which may be the open session inside a transaction: its
// step rows (dated on the day) into *steps, and every day row starting on the day or the next one into
// *nearDays (a night shift's starts after midnight), each with the person-day the calendar gives it.
// Returns 0, or 1 with *error.
int Read_PersonDayRowsNear(DbBackend* be, const std::string& pnr, int32_t day, std::vector<ResultRow>* steps,
                           std::vector<ResultRow>* nearDays, std::string* error);

// Those of nearDays that belong to the person-day whose moments are m, by the computation's own test
// (Mom_DayRowBelongs): a tie the calendar cannot tell is told by the target window.
std::vector<ResultRow> Read_DayRowsOf(const std::vector<ResultRow>& nearDays, const DayMoments& m);

// The person-days (person, yyyymmdd) that have step rows or a day row, over the whole table, into *out.
// Returns 0, or 1 with *error.
int Read_ResultPersonDays(DbBackend* be, const ReadCalendar& cal, std::set<std::pair<std::string, int32_t>>* out,
                          std::string* error);

// The number of step rows and of day rows. Returns 0, or 1 with *error.
int Read_ResultCounts(DbBackend* be, int64_t* steps, int64_t* days, std::string* error);

#endif  // QUINDREL_READ_RESULTROWS_H
