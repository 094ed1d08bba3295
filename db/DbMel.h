// Shop-floor state, results, markers, error protocol, calendar range, attendance, time model, breaks
// and the work list. Each operation works through this unit's own host values; every cursor exists once
// and its result set is fixed when it opens (later commits do not change it).
#ifndef QUINDREL_DB_DBMEL_H
#define QUINDREL_DB_DBMEL_H

#include "db/DbConv.h"

// Message state of a person, object type "MPA", in message date and time order. On a non-zero status
// Read sets MapBnr .. MapApp from the host values and leaves the rest.
DbStatus Map_ObjPnr_Open(const char* pnr);
DbStatus Map_ObjPnr_Read(MapRec* rec);
DbStatus Map_ObjPnr_Close();

// Result rows by their six key columns. Reads hand their status to the Nza row copy: on a non-zero
// status the key fields come from the host values, every number is 0, the other texts stay.
DbStatus Nza_PKeyIns(NzaRec* rec);
DbStatus Nza_PKeyReadk(NzaRec* rec);
DbStatus Nza_PKeyUpd(NzaRec* rec);
DbStatus Nza_PKeyDel(NzaRec* rec);

// Rows of rec's kind and person that start on the day rec->NzaDtmDate, grouped by workplace, order and
// operation, each group in start order.
DbStatus Nza_PnrTag_Open(const NzaRec* rec);
DbStatus Nza_PnrTag_Read(NzaRec* rec);
DbStatus Nza_PnrTag_Close();

// Kind-1 rows of the person whose start or end stamp lies in the window (both ends included).
DbStatus Nza_SA1_Pnr_Open(const char* pnr, const char* fromDate, const char* fromTime, const char* toDate,
                          const char* toTime);
DbStatus Nza_SA1_Pnr_Read(NzaRec* rec);
DbStatus Nza_SA1_Pnr_Close();

// Kind-2 rows of rec's workplace, order, operation and person whose start or end stamp lies in the
// window from rec's NzaDtm to its NzaEdt.
DbStatus Nza_SA2_Key_Open(const NzaRec* rec);
DbStatus Nza_SA2_Key_Read(NzaRec* rec);
DbStatus Nza_SA2_Key_Close();

// Markers. Mrk_PKeyRead leaves rec unchanged on a non-zero status and never touches MrkEsb.
DbStatus Mrk_PKeyRead(MrkRec* rec);
DbStatus Mrk_Kng_Open(const char* kng);
DbStatus Mrk_Kng_Read(MrkRec* rec);
DbStatus Mrk_Kng_Close();
DbStatus Mrk_PKeyIns(MrkRec* rec);
DbStatus Mrk_PKeyDel(MrkRec* rec);

// Error protocol: insert one row; delete the rows of area "BDE", function "NZM", the person and the day.
DbStatus Err_PKeyIns(ErrRec* rec);
DbStatus Err_NZMDel(const char* pnr, const char* day);

// Calendar days from..to (both included) in date order. Read leaves rec untouched on a non-zero status.
DbStatus Bak_Range_Open(const char* from, const char* to);
DbStatus Bak_Range_Read(BakRec* rec);
DbStatus Bak_Range_Close();

// Attendance day row of rec->TagPnr and rec->TagTag; leaves rec untouched on a non-zero status.
DbStatus Tag_PKeyReadk(TagRec* rec);

// Booking pairs of the person inside the attendance span of tag, in order of their begin.
DbStatus Bup_AbrTag_Open(const TagRec* tag);
DbStatus Bup_AbrTag_Read(BupRec* rec);
DbStatus Bup_AbrTag_Close();

// Time model of pd->ZtgPnr on day, newest rule version first. Read fills the leading fields of pd and
// resets its build results; leaves pd untouched on a non-zero status.
DbStatus Ztg_PnrTag_Open(const PersonDay* pd, const char* day);
DbStatus Ztg_PnrTag_Read(PersonDay* pd);
DbStatus Ztg_PnrTag_Close();

// Personal frames of rec->GazPnr on rec->GazDtm; leaves rec untouched on a non-zero status.
DbStatus Gaz_PKeyRead(GazRec* rec);

// Entries of a break model in running-number order; personal break window of one entry.
DbStatus Pse_PKey_Open(const char* num);
DbStatus Pse_PKey_Read(PseRec* rec);
DbStatus Pse_PKey_Close();
DbStatus Gps_PKeyRead(GpsRec* rec);

// Work list.
DbStatus Mlt_PKeyIns(MltRec* rec);
DbStatus Mlt_PKeyDel(MltRec* rec);
// Sets *counter to the highest MltLfn of (owner, stamp); leaves it when the list is empty or the read
// fails.
void Mlt_MaxLfn(const char* stamp, const char* owner, int32_t* counter);
DbStatus Mlt_ErfDat_Open(const MltRec* rec, const char* stamp);
DbStatus Mlt_ErfDat_Read(MltRec* rec);
DbStatus Mlt_ErfDat_Close();

#endif  // QUINDREL_DB_DBMEL_H
