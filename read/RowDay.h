// Which person-day a result row belongs to, for the tools: the computation's own rule
// (Mom_RowPersonDay, nzm/DayMoments.h) over the factory calendar's day numbers, read here.
#ifndef QUINDREL_READ_ROWDAY_H
#define QUINDREL_READ_ROWDAY_H

#include <cstdint>
#include <map>
#include <string>

#include "db/DbBackend.h"
#include "db/DbMel.h"

// The factory calendar's day numbers: yyyymmdd -> BakJtg (NULL as 0), the days a reader holds.
using ReadCalendar = std::map<std::string, int32_t>;

// Reads the calendar days from the moment from up to before the moment to into *cal (added to what it
// holds); with whole, every day of the calendar. Returns 0, or 1 with *error.
int Read_Calendar(DbBackend* be, bool whole, int64_t from, int64_t to, ReadCalendar* cal, std::string* error);

// The person-day (yyyymmdd as a number) of the result row, as Mom_RowPersonDay decides it with the days
// of cal; a tie of a day row between its start date and the day before goes to the start date, as for
// every reader without the time models. 0 for a row of another kind or without a start. Cannot fail.
int32_t Read_RowPersonDay(const ReadCalendar& cal, const NzaRec& row);

#endif  // QUINDREL_READ_ROWDAY_H
