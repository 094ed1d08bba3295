// Master data and run parameters: personnel, run control, order headers, and the calendar lookup.
// Each operation works through this unit's own host values.
#ifndef QUINDREL_DB_DBSTD_H
#define QUINDREL_DB_DBSTD_H

#include "db/DbConv.h"

// Personnel cursor: the persons from first to last (text comparison, both included) whose validity has
// begun by today or is not set, in person-number order. Read leaves the record unchanged on a non-zero
// status.
DbStatus Prv_Pnr_Open(const char* first, const char* last);
DbStatus Prv_Pnr_Read(PrvRec* rec);
DbStatus Prv_Pnr_Close();

// Reads the row of rec->NzpAkz valid today (begun strictly before today, ending strictly after it).
// Leaves rec unchanged on a non-zero status; kDbTooManyRows when two rows are valid.
DbStatus Nzp_PKeyReadk(NzpRec* rec);

// Writes NzpAan, NzpVfh, NzpNfh, NzpAus and the clock back into the row of action code and both
// validity dates. kDbNoData (nothing committed) when no row matches.
DbStatus Nzp_PKeyUpd(NzpRec* rec);

// Reads the order rec->ApkApk. On a non-zero status the key is kept and every other field is cleared.
DbStatus Apk_PKeyReadk(ApkRec* rec);

// Reads the calendar day date + n days into rec. Leaves rec untouched on a non-zero status (kDbNoData
// when the calendar lacks that day).
DbStatus Bak_Offset_Read(const char* date, int32_t n, BakRec* rec);

#endif  // QUINDREL_DB_DBSTD_H
