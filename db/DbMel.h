// Shop-floor state, results, markers, error protocol, calendar range, attendance, time model, breaks
// and the work list. Each operation works through this unit's own host values; every cursor exists once
// and its result set is fixed when it opens (later commits do not change it).
//
// Common rules, written once here:
// - Every operation returns 0, kDbNoData (1403) or a negative status of DbConv.h.
// - An Open evaluates its selection at once; a failed Open leaves the cursor closed. Read fetches the
//   next row: 0, kDbNoData past the last, kDbOther when the cursor is not open. Close returns 0, or
//   kDbOther when the cursor is not open.
// - A single-row read that finds two rows returns kDbTooManyRows.
// - Every write runs under its savepoint "<operation>_Sp": committed at once on 0, rolled back to the
//   savepoint on kDbNoData (no row matched) and on any error. A stamp or date that is no valid moment
//   gives kDbBadStamp and writes nothing; an empty one stores NULL.
// - NULL columns read as the empty text or 0; longer column values are cut to their field.
// - Comparisons of dates with texts select exactly what a comparison of the column's formatted text
//   with that text selects; an empty text bound selects nothing.
#ifndef QUINDREL_DB_DBMEL_H
#define QUINDREL_DB_DBMEL_H

#include "db/DbConv.h"

// Message state of a person, object type "MPA", in order of message date, then message time (two
// columns, compared as texts). On a non-zero status Read sets MapBnr .. MapApp from the host values (of
// the last row fetched, or those bound by the Open) and leaves the other fields.
DbStatus Map_ObjPnr_Open(const char* pnr);
DbStatus Map_ObjPnr_Read(MapRec* rec);
DbStatus Map_ObjPnr_Close();

// Result rows by their six key columns (NzaDtm as date and time part). Reads hand their status to the
// Nza row copy: on 0 the record receives the row; otherwise the seven key fields come from the host
// values (the caller's key after Nza_PKeyReadk), every number is 0 and the other texts stay.
// Nza_PKeyIns stores the start "%8s%6s" of the NzaDtm parts and the end as the NzaEdt parts joined
// plainly; Nza_PKeyUpd pads both with "%8s%6s" and finds its row by the padded start stamp, so a start
// part of fewer digits matches no row (kDbNoData). Upd and Del return kDbNoData when no row matches.
DbStatus Nza_PKeyIns(NzaRec* rec);
DbStatus Nza_PKeyReadk(NzaRec* rec);
DbStatus Nza_PKeyUpd(NzaRec* rec);
DbStatus Nza_PKeyDel(NzaRec* rec);

// Rows of rec's kind and person whose start lies on the day rec->NzaDtmDate, grouped by workplace,
// order and operation, each group in start order. Reads use the Nza row copy.
DbStatus Nza_PnrTag_Open(const NzaRec* rec);
DbStatus Nza_PnrTag_Read(NzaRec* rec);
DbStatus Nza_PnrTag_Close();

// Kind-1 rows of the person whose start or end stamp lies in the window ("%8s%6s" of each date and time,
// both ends included; a row spanning the window is not taken), in start order. Reads use the row copy.
DbStatus Nza_SA1_Pnr_Open(const char* pnr, const char* fromDate, const char* fromTime, const char* toDate,
                          const char* toTime);
DbStatus Nza_SA1_Pnr_Read(NzaRec* rec);
DbStatus Nza_SA1_Pnr_Close();

// Kind-2 rows of rec's workplace, order, operation and person whose start or end stamp lies in the
// window from rec's NzaDtm to its NzaEdt, as for the kind-1 cursor.
DbStatus Nza_SA2_Key_Open(const NzaRec* rec);
DbStatus Nza_SA2_Key_Read(NzaRec* rec);
DbStatus Nza_SA2_Key_Close();

// Markers. Mrk_PKeyRead fills MrkKng .. MrkObj (never MrkEsb) and leaves rec unchanged on a non-zero
// status. The cursor delivers the markers of a kind by workplace, order, operation and time stamp, and
// leaves rec unchanged on a non-zero status. Mrk_PKeyIns does not write MrkEsb.
DbStatus Mrk_PKeyRead(MrkRec* rec);
DbStatus Mrk_Kng_Open(const char* kng);
DbStatus Mrk_Kng_Read(MrkRec* rec);
DbStatus Mrk_Kng_Close();
// The number of markers the open cursor selected (0 when it is not open), for the progress line.
int32_t Mrk_Kng_Count();
DbStatus Mrk_PKeyIns(MrkRec* rec);
DbStatus Mrk_PKeyDel(MrkRec* rec);

// Error protocol: insert one row; delete the rows of area "BDE", function "NZM", the person and the day
// of ErrEdt (kDbNoData when there are none).
DbStatus Err_PKeyIns(ErrRec* rec);
DbStatus Err_NZMDel(const char* pnr, const char* day);

// Calendar days from..to (both included) in date order. Read leaves rec untouched on a non-zero status.
DbStatus Bak_Range_Open(const char* from, const char* to);
DbStatus Bak_Range_Read(BakRec* rec);
DbStatus Bak_Range_Close();

// Attendance day row of rec->TagPnr and the day rec->TagTag (which stays); leaves rec untouched on a
// non-zero status.
DbStatus Tag_PKeyReadk(TagRec* rec);

// Booking pairs of the person that begin at or after TagVon followed by TagUhr and end at or before
// TagBis followed by TagEnd (texts joined plainly; a pair's stamp is its date and time texts joined, a
// missing part left out), in order of their begin. Read leaves rec untouched on a non-zero status.
DbStatus Bup_AbrTag_Open(const TagRec* tag);
DbStatus Bup_AbrTag_Read(BupRec* rec);
DbStatus Bup_AbrTag_Close();

// Time model of pd->ZtgPnr on day, newest rule version first. Read fills the leading fields of pd (the
// rule number cut to the 5 characters pd keeps), resets TgbFlag, BupFlag and ArbFlag to 0 and TagText to
// 20 asterisks; leaves pd untouched on a non-zero status.
DbStatus Ztg_PnrTag_Open(const PersonDay* pd, const char* day);
DbStatus Ztg_PnrTag_Read(PersonDay* pd);
DbStatus Ztg_PnrTag_Close();

// Personal frames of rec->GazPnr on rec->GazDtm; leaves rec untouched on a non-zero status.
DbStatus Gaz_PKeyRead(GazRec* rec);

// Entries of a break model in running-number order; personal break window of one entry (rec->GpsPnr,
// GpsDtm, GpsLfd). Both leave rec untouched on a non-zero status.
DbStatus Pse_PKey_Open(const char* num);
DbStatus Pse_PKey_Read(PseRec* rec);
DbStatus Pse_PKey_Close();
DbStatus Gps_PKeyRead(GpsRec* rec);

// Work list. The callers name the list owner ("Nza_MPA") in the record or argument. Mlt_PKeyIns stores
// MltMdt as "%8s%6s" of its date and time; Mlt_PKeyDel returns kDbNoData when the key is not stored.
DbStatus Mlt_PKeyIns(MltRec* rec);
DbStatus Mlt_PKeyDel(MltRec* rec);
// Sets *counter to the highest MltLfn of (owner, stamp); leaves it when the list is empty or the read
// fails.
void Mlt_MaxLfn(const char* stamp, const char* owner, int32_t* counter);
// The list (rec->MltErf, stamp) by MltMdt, then MltLfn. Read leaves rec untouched on a non-zero status.
DbStatus Mlt_ErfDat_Open(const MltRec* rec, const char* stamp);
DbStatus Mlt_ErfDat_Read(MltRec* rec);
DbStatus Mlt_ErfDat_Close();

// Deletes exactly the entry rec names by its key, code and stamp (of two entries alike in all of them,
// one). kDbNoData when none matches.
DbStatus Mlt_EntryDel(MltRec* rec);

// Deletes every entry of (owner, stamp) in one statement; kDbNoData when there was none.
DbStatus Mlt_ErfDat_Del(const char* owner, const char* stamp);

// Gives back the space of the deleted work-list entries (PostgreSQL keeps them until a vacuum, and reads
// of the list step over them). Cannot fail.
void Mlt_Tidy();

// Work-list keys of concurrent passes. Mlt_KeyClaim claims a run stamp for one pass: 0, or kDbDuplicate
// when another pass (running, or killed) holds it. Mlt_KeyFree gives it back at the end of the pass.
#define MLT_CLAIM_OWNER "Nza_RSV"
DbStatus Mlt_KeyClaim(const char* stamp);
DbStatus Mlt_KeyFree(const char* stamp);

#endif  // QUINDREL_DB_DBMEL_H
