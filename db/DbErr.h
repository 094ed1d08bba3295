// The error protocol, table Kvs554Err: the rows the computation writes for the situations it reports to
// the plant (see db/DbProt.h), and their deletion when a person-day is computed again.
//
// The rules common to every table operation are written once in DbMel.h.
#ifndef QUINDREL_DB_DBERR_H
#define QUINDREL_DB_DBERR_H

#include <vector>

#include "db/DbConv.h"

struct ErrRec {  // Kvs554Err, error protocol
  char ErrErf[9];
  char ErrEdt[15];  // stamp
  char ErrBer[4];
  char ErrPnr[9];
  char ErrApl[11];
  char ErrApk[13];
  char ErrApp[6];
  int32_t ErrFnr;
  int32_t ErrBnr;
  char ErrPgm[11];
  char ErrFun[4];
  char ErrObj[4];
};

// Inserts one row; ErrDat gets the database's clock. ErrErf holds 8 characters: a longer recorder text
// was cut when it was put into the record.
DbStatus Err_PKeyIns(ErrRec* rec);

// Deletes the rows of area "BDE", function "NZM", the person and the day of ErrEdt (kDbNoData when
// there are none).
DbStatus Err_NZMDel(const char* pnr, const char* day);

// The rows of area "BDE", function "NZM", the person and the day of ErrEdt, in stamp order, each row
// with every column of the record: into *rows (cleared first). Returns 0 (no row is 0 too) or the
// status of the failed read; *rows then holds the rows read before it.
DbStatus Err_NZMRows(const char* pnr, const char* day, std::vector<ErrRec>* rows);

#endif  // QUINDREL_DB_DBERR_H
