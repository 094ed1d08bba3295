// The protocol writer: completes an error protocol row (ErrRec) with the fields
// that name this computation and inserts it into Kvs554Err.
#ifndef QUINDREL_DB_DBPROT_H
#define QUINDREL_DB_DBPROT_H

#include "db/DbConv.h"
#include "db/DbErr.h"

// The recorder text of protocol rows and of the run-status update: at most 9 characters, empty when the
// program starts; the step pass and the day pass set it to P5 with Prot_SetErf. Read it here; write it
// only through Prot_SetErf.
extern char ProtErf[10];

// Copies p5 into ProtErf, cut to 9 characters (NULL gives the empty text). Cannot fail.
void Prot_SetErf(const char* p5);

// Sets ErrPgm "Nza_MPA", ErrErf = ProtErf, ErrBer "BDE" and ErrFun "NZM", whatever the caller put there,
// and inserts the row with Err_PKeyIns. A failed insert is written to the message log (type 4,
// "Write_Protokoll" / "Err_PKeyIns" / the status) and the row is lost; the caller is not told.
void Write_Protokoll(ErrRec* rec);

// The protocol row of a situation of the computation (7003, 7004, 7005, 5005): the person, dated on the
// day (yyyymmdd) at "000001", with the step's workplace, order and operation where one is named (nullptr
// for none), written by Write_Protokoll.
void Prot_Zeile(int32_t fnr, const char* pnr, const char* day, const char* apl = nullptr,
                const char* apk = nullptr, const char* app = nullptr);

#endif  // QUINDREL_DB_DBPROT_H
