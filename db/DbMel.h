// Shop-floor message state (Kvs565Map), usage-time results (Kvs590Nza) and markers (Kvs563Mrk). The
// three share their workplace, order and operation host values.
//
// Common rules of every table operation, written once here:
// - Every operation returns 0, kDbNoData (1403) or a negative status of DbConv.h.
// - An Open evaluates its selection at once; a failed Open leaves the cursor closed. Read fetches the
//   next row: 0, kDbNoData past the last, kDbOther when the cursor is not open. Close returns 0, or
//   kDbOther when the cursor is not open. Every cursor exists once; its result set is fixed when it
//   opens (later commits do not change it).
// - A single-row read that finds two rows returns kDbTooManyRows.
// - Every write runs under its savepoint "<operation>_Sp": committed at once on 0, rolled back to the
//   savepoint on kDbNoData (no row matched) and on any error. A stamp or date that is no valid moment
//   gives kDbBadStamp and writes nothing; an empty one stores NULL.
// - NULL columns read as the empty text or 0; longer column values are cut to their field.
// - Comparisons of dates with texts select exactly what a comparison of the column's formatted text
//   with that text selects; an empty text bound selects nothing.
// - Texts bind as they stand, and an empty text is stored as the empty text; only an empty stamp or date
//   is stored as NULL.
#ifndef QUINDREL_DB_DBMEL_H
#define QUINDREL_DB_DBMEL_H

#include "db/DbConv.h"

struct MapRec {  // Kvs565Map, shop-floor message state
  int32_t MapBnr;
  char MapObj[4];
  char MapPnr[9];
  char MapApl[11];
  char MapApk[13];
  char MapApp[6];
  char Map00E[2];
  char Map00R[2];
  char Map00A[2];
  char Map00U[2];
  char Map00S[2];
  char Map006[2];
  char Map007[2];
  char Map008[2];
  char Map009[2];
  char Map010[2];
  char Map011[2];
  char Map012[2];
  char Map013[2];
  char Map014[2];
  char Map015[2];
  char Map016[2];
  char MapMdt[9];   // message date, yyyymmdd
  char MapMzt[7];   // message time, HHMMSS (own column)
  char MapErf[9];
  char MapSts[2];
  char MapUbg[6];
  char MapTnr[21];
};

struct NzaRec {  // Kvs590Nza, usage-time results; key: NzaSa .. NzaDtm
  int16_t NzaSa;    // 1 work step, 2 interruption step (read only), 6 step row, 7 day row
  char NzaApl[11];
  char NzaApk[13];
  char NzaApp[6];
  char NzaPnr[11];
  char NzaDtmDate[9];
  char NzaDtmTime[7];
  int32_t NzaBeg;
  int32_t NzaBbn;
  int32_t NzaBln;
  char NzaBmk[4];
  char NzaEdtDate[9];
  char NzaEdtTime[7];
  int32_t NzaEnd;
  int32_t NzaEbn;
  int32_t NzaEln;
  char NzaEmk[4];
  char NzaUbg[6];
  int32_t NzaRau;
  int32_t NzaVar;
  int32_t Nza00A;
  int32_t Nza00U;
  int32_t Nza00S;
  char NzaEmo[11];
  int32_t NzaWtg;
  int32_t NzaJtg;
  char NzaTtp[4];
  char NzaJwo[5];
  int32_t NzaWoc;
  int32_t NzaPzm;
  int32_t NzaMaz;
  // Durations NzaNzr .. NzaPau in minutes.seconds (90.15 = 1 h 30 min 15 s).
  double NzaNzr;
  double NzaBzr;
  double NzaUzr;
  double NzaPzr;
  double NzaRbz;
  double NzaNza;
  double NzaBzA;
  double NzaUza;
  double NzaPza;
  double NzaAbz;
  double NzaNzu;
  double NzaBzu;
  double NzaPzu;
  double NzaUbz;
  double NzaSol;
  double NzaIst;
  double NzaPau;
  double NzaRf1;
  double NzaRf2;
  double NzaRf3;
  int32_t NzaFnr;
  char NzaErf[9];
  double NzaGum;
  double NzaAum;
  char NzaTnr[21];
};

struct MrkRec {  // Kvs563Mrk, markers; key: MrkKng .. MrkBnr
  char MrkKng[4];   // "NZM" recalculation marker, "NZA" correction marker
  char MrkApl[11];
  char MrkApk[13];
  char MrkApp[6];
  char MrkPnr[9];
  int32_t MrkBnr;
  char MrkMdt[15];  // stamp
  char MrkObj[4];
  char MrkEsb[9];   // read by the cursor only
};

// Message state of a person, object type "MPA", in order of message date, then message time (two
// columns, compared as texts). On a non-zero status Read sets MapBnr .. MapApp from the host values (of
// the last row fetched, or those bound by the Open) and leaves the other fields.
DbStatus Map_ObjPnr_Open(const char* pnr);
// Sends the cursor's query ahead (Db_Prefetch).
void Map_ObjPnr_Vorlesen(const char* pnr);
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

// The row the database holds after Nza_PKeyIns or Nza_PKeyUpd stored rec with status 0, as
// Nza_PKeyReadk would read it back, into *out; false when that cannot be told without reading it (a date
// part not of its full width, a duration that is no finite number or is -0).
bool Nza_Stored(const NzaRec* rec, NzaRec* out);
// Takes a row read or stored before, as Nza_PKeyReadk reading it would: the record and the host values
// receive it.
void Nza_Kept(const NzaRec& row, NzaRec* rec);

// Rows of rec's kind and person whose start lies on the day rec->NzaDtmDate, grouped by workplace,
// order and operation, each group in start order. Reads use the Nza row copy.
DbStatus Nza_PnrTag_Open(const NzaRec* rec);
// Sends the cursor's query for kind sa, person pnr and day ahead (Db_Prefetch).
void Nza_PnrTag_Vorlesen(int16_t sa, const char* pnr, const char* day);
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

#endif  // QUINDREL_DB_DBMEL_H
