// The factory calendar, table KvSystem.Kvs133Bak: the days the runs step through, never computed, and
// each day's week, weekday and day of the year as the plant numbers them.
//
// The rules common to every table operation are written once in DbMel.h.
#ifndef QUINDREL_DB_DBBAK_H
#define QUINDREL_DB_DBBAK_H

#include "db/DbConv.h"

struct BakRec {  // KvSystem.Kvs133Bak, factory calendar
  char BakDtm[9];
  int32_t BakJhr;
  int32_t BakMon;
  int32_t BakTag;
  int32_t BakWch;   // calendar week
  int32_t BakWtg;   // weekday
  int32_t BakJtg;   // day of the year
};

// Calendar days from..to (both included) in date order. Read leaves rec untouched on a non-zero status.
DbStatus Bak_Range_Open(const char* from, const char* to);
DbStatus Bak_Range_Read(BakRec* rec);
DbStatus Bak_Range_Close();

// The number of days the open range cursor delivers in all; 0 when none is open. Cannot fail.
long Bak_Range_Count();

// Reads the calendar day date + n days (whole days of the proleptic Gregorian calendar) into rec. Leaves
// rec untouched on a non-zero status: kDbNoData when the calendar lacks that day or date is empty,
// kDbBadStamp when date is not "yyyymmdd" or the day falls outside the years 1 to 9999.
DbStatus Bak_Offset_Read(const char* date, int32_t n, BakRec* rec);

// Writes the calendar day n days after date (yyyymmdd) into out (at least 9 bytes), looked up in the
// factory calendar (Bak_Offset_Read), never computed. Returns the status of the lookup; on a non-zero
// status (no such calendar row, or a database error) out receives date unchanged. out may be date.
DbStatus Dat_DayOffset(const char* date, int32_t n, char* out);

#endif  // QUINDREL_DB_DBBAK_H
