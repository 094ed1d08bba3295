// Master data and run parameters: personnel, run control, order headers, and the calendar lookup.
// Each operation works through this unit's own host values.
//
// Every operation returns 0, kDbNoData (1403) or a negative status of DbConv.h; a single-row read that
// finds two rows returns kDbTooManyRows. NULL columns read as the empty text or 0; longer column values
// are cut to their field.
#ifndef QUINDREL_DB_DBSTD_H
#define QUINDREL_DB_DBSTD_H

#include "db/DbConv.h"

// Personnel cursor: the persons from first to last (text comparison, both included) whose validity has
// begun by today or is not set, in person-number order; the result set is fixed when it opens. Read
// leaves the record unchanged on a non-zero status (kDbOther when the cursor is not open); Close returns
// kDbOther when it is not open.
DbStatus Prv_Pnr_Open(const char* first, const char* last);
DbStatus Prv_Pnr_Read(PrvRec* rec);
DbStatus Prv_Pnr_Close();
// The number of persons the open cursor selected (0 when it is not open), for the progress line.
int32_t Prv_Pnr_Count();

// Reads the row of rec->NzpAkz valid today (begun strictly before today, ending strictly after it).
// Leaves rec unchanged on a non-zero status; kDbTooManyRows when two rows are valid.
DbStatus Nzp_PKeyReadk(NzpRec* rec);

// Writes NzpAan, NzpVfh, NzpNfh, NzpAus and the clock back into the row of action code and both
// validity dates (midnight of each). Commits on 0; kDbNoData (nothing committed) when no row matches,
// an empty date included; kDbBadStamp when a date is not "yyyymmdd".
DbStatus Nzp_PKeyUpd(NzpRec* rec);

// Reads the order rec->ApkApk. On a non-zero status the key is kept and every other field is cleared.
DbStatus Apk_PKeyReadk(ApkRec* rec);

// Reads the calendar day date + n days (whole days of the proleptic Gregorian calendar) into rec. Leaves
// rec untouched on a non-zero status: kDbNoData when the calendar lacks that day or date is empty,
// kDbBadStamp when date is not "yyyymmdd" or the day falls outside the years 1 to 9999.
DbStatus Bak_Offset_Read(const char* date, int32_t n, BakRec* rec);

#endif  // QUINDREL_DB_DBSTD_H
