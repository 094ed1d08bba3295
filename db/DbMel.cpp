// Shop-floor state, results, markers, error protocol, calendar range, attendance, time model, breaks and
// the work list.
//
// Every operation copies its inputs into this unit's host values, runs its statement with them and copies
// the outputs back from them. The workplace, order and operation are one host value each for Map, Nza
// and Mrk. Cursors read their whole result set when they open, so they keep delivering their rows while
// rows of the same table are written and committed.
//
// Date columns are compared as ranges on the stored value (an index can serve them); a comparison of a
// formatted column with a text becomes the range of moments whose text compares that way
// (Db_StampCeil / Db_StampFloor). An empty bound selects nothing, as an empty text bound as NULL does.
//
// Texts bind as they stand, and an empty text is stored as the empty text; only an empty stamp or date
// is stored as NULL.
#include "db/DbMel.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "db/DbDb.h"
#include "db/DbRow.h"

namespace {

using namespace DbRow;

// The unit's host values: one field per column the statements bind or fetch.
struct Host {
  // Shared by Map, Nza and Mrk.
  char Apl[11];
  char Apk[13];
  char App[6];

  // Map
  int32_t MapBnr;
  char MapObj[4];
  char MapPnr[9];
  char Map00E[2], Map00R[2], Map00A[2], Map00U[2], Map00S[2], Map006[2], Map007[2], Map008[2], Map009[2],
      Map010[2], Map011[2], Map012[2], Map013[2], Map014[2], Map015[2], Map016[2];
  char MapMdt[9];
  char MapMzt[7];
  char MapErf[9];
  char MapSts[2];
  char MapUbg[6];
  char MapTnr[21];

  // Nza
  int16_t NzaSa;
  char NzaPnr[11];
  char NzaDtmDate[9];
  char NzaDtmTime[7];
  int32_t NzaBeg, NzaBbn, NzaBln;
  char NzaBmk[4];
  char NzaEdtDate[9];
  char NzaEdtTime[7];
  int32_t NzaEnd, NzaEbn, NzaEln;
  char NzaEmk[4];
  char NzaUbg[6];
  int32_t NzaRau, NzaVar, Nza00A, Nza00U, Nza00S;
  char NzaEmo[11];
  int32_t NzaWtg, NzaJtg;
  char NzaTtp[4];
  char NzaJwo[5];
  int32_t NzaWoc, NzaPzm, NzaMaz;
  double NzaNzr, NzaBzr, NzaUzr, NzaPzr, NzaRbz, NzaNza, NzaBzA, NzaUza, NzaPza, NzaAbz, NzaNzu, NzaBzu,
      NzaPzu, NzaUbz, NzaSol, NzaIst, NzaPau, NzaRf1, NzaRf2, NzaRf3;
  int32_t NzaFnr;
  char NzaErf[9];
  double NzaGum, NzaAum;
  char NzaTnr[21];
  char NzaFrom[15];   // window start stamp of the kind cursors
  char NzaTo[15];     // window end stamp
  char NzaStart[15];  // start stamp of a write
  char NzaStop[15];   // end stamp of a write

  // Mrk
  char MrkKng[4];
  char MrkPnr[9];
  int32_t MrkBnr;
  char MrkMdt[15];
  char MrkObj[4];
  char MrkEsb[9];

  // Err
  char ErrErf[9];
  char ErrEdt[15];
  char ErrBer[4];
  char ErrPnr[9];
  char ErrApl[11];
  char ErrApk[13];
  char ErrApp[6];
  int32_t ErrFnr, ErrBnr;
  char ErrPgm[11];
  char ErrFun[4];
  char ErrObj[4];
  char ErrDay[9];

  // Bak
  char BakFrom[9];
  char BakTo[9];
  char BakDtm[9];
  int32_t BakJhr, BakMon, BakTag, BakWch, BakWtg, BakJtg;

  // Tag
  char TagPnr[9];
  char TagTag[9];
  char TagVon[9];
  char TagUhr[7];
  char TagBis[9];
  char TagEnd[7];
  char TagTgb[6];
  int32_t TagOne;

  // Bup
  char BupPnr[9];
  char BupBeg[15];  // attendance begin, TagVon followed by TagUhr
  char BupEnde[15]; // attendance end, TagBis followed by TagEnd
  char BupVon[9];
  char BupUhr[7];
  int32_t BupFkt;
  char BupBis[9];
  char BupEnd[7];
  int32_t BupFfk, BupTvo, BupTbi, BupAvo, BupAbi, BupWzv, BupWzb;

  // Ztg / Azv
  char ZtgPnr[9];
  char ZtgDay[9];
  char ZtgVon[9];
  char ZtgAzt[8];
  char AzvPsm[6];
  int32_t AzvMav, AzvMab, AzvNov, AzvNob, AzvGlv, AzvGlb, AzvKev, AzvKeb;
  char ZtgAgr[6];
  char ZtgTtp[4];
  int32_t AzvSol, ZtgWch, ZtgWtg, ZtgJtg;

  // Gaz
  char GazPnr[9];
  char GazDtm[9];
  int32_t GazMav, GazMab, GazNov, GazNob, GazKev, GazGlv, GazGlb, GazKeb, GazSol;

  // Pse
  char PseKey[6];
  char PseNum[6];
  int32_t PseLfd, PseVon, PseBis, PseMin, PseMax, PseInt, PsePse;

  // Gps
  char GpsPnr[9];
  char GpsDtm[9];
  int32_t GpsLfd, GpsVon, GpsBis, GpsMin, GpsMax, GpsInt, GpsPse;

  // Mlt
  char MltErf[9];
  char MltDat[15];
  int32_t MltLfn;
  char MltObj[4];
  char MltPnr[9];
  char MltApl[11];
  char MltApk[13];
  char MltApp[6];
  char Mlt00E[2], Mlt00R[2], Mlt00A[2], Mlt00S[2], Mlt00U[2];
  char MltBkg[2];
  char MltPbe[2];
  char MltArg[11];
  char MltEmo[11];
  char MltTtp[4];
  int32_t MltWoc, MltWtg, MltJtg;
  char MltJwo[5];
  char MltMdtDate[9];
  char MltMdtTime[7];
  char MltMdt[15];
  char MltUbg[6];
  int32_t MltMax;
};

Host h;  // kept between calls; nothing clears it

// The cursors, each once.
std::unique_ptr<DbRows> g_map, g_nzaTag, g_nzaSa1, g_nzaSa2, g_mrk, g_bak, g_bup, g_ztg, g_pse, g_mlt;


}  // namespace

// ---------------------------------------------------------------------------------------------------
// Map: message state

static DbStmt kMapObjPnr = DB_STMT(
    "Map_ObjPnr_Open",
    "select MapBnr,MapObj,MapPnr,MapApl,MapApk,MapApp,Map00E,Map00R,Map00A,Map00U,Map00S,Map006,Map007,"
    "Map008,Map009,Map010,Map011,Map012,Map013,Map014,Map015,Map016,MapMdt,MapMzt,MapErf,MapSts,MapUbg,"
    "MapTnr from Kvs565Map where MapObj=$1 and MapPnr=$2 "
    // Date and time come from two columns and sort as their texts.
    "order by MapObj,MapPnr,{ymd:MapMdt} nulls last,{hms:MapMzt} nulls last");

DbStatus Map_ObjPnr_Open(const char* pnr) {
  Db_Copy(h.MapObj, "MPA");
  Db_Copy(h.MapPnr, pnr);
  DbArg a[] = {DbArgText(h.MapObj), DbArgText(h.MapPnr)};
  return OpenCursor(g_map, kMapObjPnr, a, 2);
}

DbStatus Map_ObjPnr_Read(MapRec* rec) {
  DbStatus st = FetchCursor(g_map);
  if (st == kDbOk) {
    Cols k{g_map.get(), 0, "Map_ObjPnr_Read"};
    Get(k, h.MapBnr); Get(k, h.MapObj); Get(k, h.MapPnr); Get(k, h.Apl); Get(k, h.Apk); Get(k, h.App);
    Get(k, h.Map00E); Get(k, h.Map00R); Get(k, h.Map00A); Get(k, h.Map00U); Get(k, h.Map00S);
    Get(k, h.Map006); Get(k, h.Map007); Get(k, h.Map008); Get(k, h.Map009); Get(k, h.Map010);
    Get(k, h.Map011); Get(k, h.Map012); Get(k, h.Map013); Get(k, h.Map014); Get(k, h.Map015);
    Get(k, h.Map016);
    GetDate(k, h.MapMdt); GetTime(k, h.MapMzt);
    Get(k, h.MapErf); Get(k, h.MapSts); Get(k, h.MapUbg); Get(k, h.MapTnr);
    st = k.st;
  }
  rec->MapBnr = h.MapBnr;
  Put(rec->MapObj, h.MapObj);
  Put(rec->MapPnr, h.MapPnr);
  Put(rec->MapApl, h.Apl);
  Put(rec->MapApk, h.Apk);
  Put(rec->MapApp, h.App);
  if (st != kDbOk) return st;
  Put(rec->Map00E, h.Map00E); Put(rec->Map00R, h.Map00R); Put(rec->Map00A, h.Map00A);
  Put(rec->Map00U, h.Map00U); Put(rec->Map00S, h.Map00S); Put(rec->Map006, h.Map006);
  Put(rec->Map007, h.Map007); Put(rec->Map008, h.Map008); Put(rec->Map009, h.Map009);
  Put(rec->Map010, h.Map010); Put(rec->Map011, h.Map011); Put(rec->Map012, h.Map012);
  Put(rec->Map013, h.Map013); Put(rec->Map014, h.Map014); Put(rec->Map015, h.Map015);
  Put(rec->Map016, h.Map016);
  Put(rec->MapMdt, h.MapMdt);
  Put(rec->MapMzt, h.MapMzt);
  Put(rec->MapErf, h.MapErf);
  Put(rec->MapSts, h.MapSts);
  Put(rec->MapUbg, h.MapUbg);
  Put(rec->MapTnr, h.MapTnr);
  return kDbOk;
}

DbStatus Map_ObjPnr_Close() { return CloseCursor(g_map); }

// ---------------------------------------------------------------------------------------------------
// Nza: usage-time results

// The select list of all four reads; NzaDtm and NzaEdt each give a date and a time part.
#define NZA_COLUMNS                                                                                      \
  "NzaSa,NzaApl,NzaApk,NzaApp,NzaPnr,NzaDtm,NzaBeg,NzaBbn,NzaBln,NzaBmk,NzaEdt,NzaEnd,NzaEbn,NzaEln,"    \
  "NzaEmk,NzaUbg,NzaRau,NzaVar,Nza00A,Nza00U,Nza00S,NzaEmo,NzaWtg,NzaJtg,NzaTtp,NzaJwo,NzaWoc,NzaPzm,"   \
  "NzaMaz,NzaNzr,NzaBzr,NzaUzr,NzaPzr,NzaRbz,NzaNza,NzaBzA,NzaUza,NzaPza,NzaAbz,NzaNzu,NzaBzu,NzaPzu,"   \
  "NzaUbz,NzaSol,NzaIst,NzaPau,NzaRf1,NzaRf2,NzaRf3,NzaFnr,NzaErf,NzaGum,NzaAum,NzaTnr"

static DbStmt kNzaIns = DB_STMT(
    "Nza_PKeyIns",
    "insert into Kvs590Nza (NzaSa,NzaApl,NzaApk,NzaApp,NzaPnr,NzaDtm,NzaBeg,NzaBbn,NzaBln,NzaBmk,NzaEdt,"
    "NzaEnd,NzaEbn,NzaEln,NzaEmk,NzaUbg,NzaRau,NzaVar,Nza00A,Nza00U,Nza00S,NzaEmo,NzaWtg,NzaJtg,NzaTtp,"
    "NzaJwo,NzaWoc,NzaPzm,NzaMaz,NzaNzr,NzaBzr,NzaUzr,NzaPzr,NzaRbz,NzaNza,NzaBzA,NzaUza,NzaPza,NzaAbz,"
    "NzaNzu,NzaBzu,NzaPzu,NzaUbz,NzaSol,NzaIst,NzaPau,NzaRf1,NzaRf2,NzaRf3,NzaFnr,NzaDat,NzaErf,NzaGum,"
    "NzaAum,NzaTnr) values ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18,$19,$20,$21,"
    "$22,$23,$24,$25,$26,$27,$28,$29,$30,$31,$32,$33,$34,$35,$36,$37,$38,$39,$40,$41,$42,$43,$44,$45,$46,"
    "$47,$48,$49,$50,{sysdate},$51,$52,$53,$54)");

// The key columns are set to the values they are matched on ($1..$5); $55/$56 bound the start stamp.
static DbStmt kNzaUpd = DB_STMT(
    "Nza_PKeyUpd",
    "update Kvs590Nza set NzaSa=$1,NzaApl=$2,NzaApk=$3,NzaApp=$4,NzaPnr=$5,NzaDtm=$6,NzaBeg=$7,NzaBbn=$8,"
    "NzaBln=$9,NzaBmk=$10,NzaEdt=$11,NzaEnd=$12,NzaEbn=$13,NzaEln=$14,NzaEmk=$15,NzaUbg=$16,NzaRau=$17,"
    "NzaVar=$18,Nza00A=$19,Nza00U=$20,Nza00S=$21,NzaWtg=$23,NzaJtg=$24,NzaTtp=$25,NzaEmo=$22,NzaJwo=$26,"
    "NzaWoc=$27,NzaPzm=$28,NzaMaz=$29,NzaNzr=$30,NzaBzr=$31,NzaUzr=$32,NzaPzr=$33,NzaRbz=$34,NzaNza=$35,"
    "NzaBzA=$36,NzaUza=$37,NzaPza=$38,NzaAbz=$39,NzaNzu=$40,NzaBzu=$41,NzaPzu=$42,NzaUbz=$43,NzaSol=$44,"
    "NzaIst=$45,NzaPau=$46,NzaRf1=$47,NzaRf2=$48,NzaRf3=$49,NzaFnr=$50,NzaDat={sysdate},NzaErf=$51,"
    "NzaGum=$52,NzaAum=$53,NzaTnr=$54 "
    "where NzaSa=$1 and NzaApl=$2 and NzaApk=$3 and NzaApp=$4 and NzaPnr=$5 and {d:NzaDtm}>=$55 and "
    "{d:NzaDtm}<=$56");

static DbStmt kNzaRead = DB_STMT(
    "Nza_PKeyReadk",
    "select " NZA_COLUMNS " from Kvs590Nza where NzaSa=$1 and NzaApl=$2 and NzaApk=$3 and NzaApp=$4 and "
    "NzaPnr=$5 and {d:NzaDtm}>=$6 and {d:NzaDtm}<=$7");

static DbStmt kNzaDel = DB_STMT(
    "Nza_PKeyDel",
    "delete from Kvs590Nza where NzaSa=$1 and NzaApl=$2 and NzaApk=$3 and NzaApp=$4 and NzaPnr=$5 and "
    "{d:NzaDtm}>=$6 and {d:NzaDtm}<=$7");

static DbStmt kNzaPnrTag = DB_STMT(
    "Nza_PnrTag_Open",
    "select " NZA_COLUMNS " from Kvs590Nza where NzaSa=$1 and NzaPnr=$2 and {d:NzaDtm}>=$3 and "
    "{d:NzaDtm}<=$4 order by NzaSa,NzaPnr,NzaApl nulls last,NzaApk nulls last,NzaApp nulls last,"
    "{d:NzaDtm} nulls last");

// Start or end inside the window, both ends included; a row spanning the window is not selected.
static DbStmt kNzaSa1 = DB_STMT(
    "Nza_SA1_Pnr_Open",
    "select " NZA_COLUMNS " from Kvs590Nza where NzaSa=1 and NzaPnr=$1 and (({d:NzaDtm}>=$2 and "
    "{d:NzaDtm}<=$3) or ({d:NzaEdt}>=$2 and {d:NzaEdt}<=$3)) order by {d:NzaDtm} nulls last");

static DbStmt kNzaSa2 = DB_STMT(
    "Nza_SA2_Key_Open",
    "select " NZA_COLUMNS " from Kvs590Nza where NzaSa=2 and NzaApl=$1 and NzaApk=$2 and NzaApp=$3 and "
    "NzaPnr=$4 and (({d:NzaDtm}>=$5 and {d:NzaDtm}<=$6) or ({d:NzaEdt}>=$5 and {d:NzaEdt}<=$6)) "
    "order by {d:NzaDtm} nulls last");

// Fetches the current row into the host values for operation op: 0, or kDbBadNumber.
static DbStatus NzaFetch(DbRows* rows, const char* op) {
  Cols k{rows, 0, op};
  Get(k, h.NzaSa); Get(k, h.Apl); Get(k, h.Apk); Get(k, h.App); Get(k, h.NzaPnr);
  GetDateTime(k, h.NzaDtmDate, h.NzaDtmTime);
  Get(k, h.NzaBeg); Get(k, h.NzaBbn); Get(k, h.NzaBln); Get(k, h.NzaBmk);
  GetDateTime(k, h.NzaEdtDate, h.NzaEdtTime);
  Get(k, h.NzaEnd); Get(k, h.NzaEbn); Get(k, h.NzaEln); Get(k, h.NzaEmk); Get(k, h.NzaUbg);
  Get(k, h.NzaRau); Get(k, h.NzaVar); Get(k, h.Nza00A); Get(k, h.Nza00U); Get(k, h.Nza00S);
  Get(k, h.NzaEmo); Get(k, h.NzaWtg); Get(k, h.NzaJtg); Get(k, h.NzaTtp); Get(k, h.NzaJwo);
  Get(k, h.NzaWoc); Get(k, h.NzaPzm); Get(k, h.NzaMaz);
  Get(k, h.NzaNzr); Get(k, h.NzaBzr); Get(k, h.NzaUzr); Get(k, h.NzaPzr); Get(k, h.NzaRbz);
  Get(k, h.NzaNza); Get(k, h.NzaBzA); Get(k, h.NzaUza); Get(k, h.NzaPza); Get(k, h.NzaAbz);
  Get(k, h.NzaNzu); Get(k, h.NzaBzu); Get(k, h.NzaPzu); Get(k, h.NzaUbz); Get(k, h.NzaSol);
  Get(k, h.NzaIst); Get(k, h.NzaPau); Get(k, h.NzaRf1); Get(k, h.NzaRf2); Get(k, h.NzaRf3);
  Get(k, h.NzaFnr); Get(k, h.NzaErf); Get(k, h.NzaGum); Get(k, h.NzaAum); Get(k, h.NzaTnr);
  return k.st;
}

// The Nza row copy: on 0 the whole row; otherwise the key from the host values, every number 0, the
// other texts as they were.
static DbStatus NzaCopy(DbStatus st, NzaRec* rec) {
  rec->NzaSa = h.NzaSa;
  Put(rec->NzaApl, h.Apl);
  Put(rec->NzaApk, h.Apk);
  Put(rec->NzaApp, h.App);
  Put(rec->NzaPnr, h.NzaPnr);
  Put(rec->NzaDtmDate, h.NzaDtmDate);
  Put(rec->NzaDtmTime, h.NzaDtmTime);
  if (st != kDbOk) {
    rec->NzaBeg = rec->NzaBbn = rec->NzaBln = 0;
    rec->NzaEnd = rec->NzaEbn = rec->NzaEln = 0;
    rec->NzaRau = rec->NzaVar = rec->Nza00A = rec->Nza00U = rec->Nza00S = 0;
    rec->NzaWtg = rec->NzaJtg = rec->NzaWoc = rec->NzaPzm = rec->NzaMaz = 0;
    rec->NzaNzr = rec->NzaBzr = rec->NzaUzr = rec->NzaPzr = rec->NzaRbz = 0;
    rec->NzaNza = rec->NzaBzA = rec->NzaUza = rec->NzaPza = rec->NzaAbz = 0;
    rec->NzaNzu = rec->NzaBzu = rec->NzaPzu = rec->NzaUbz = rec->NzaSol = 0;
    rec->NzaIst = rec->NzaPau = rec->NzaRf1 = rec->NzaRf2 = rec->NzaRf3 = 0;
    rec->NzaFnr = 0;
    rec->NzaGum = rec->NzaAum = 0;
    return st;
  }
  rec->NzaBeg = h.NzaBeg; rec->NzaBbn = h.NzaBbn; rec->NzaBln = h.NzaBln;
  Put(rec->NzaBmk, h.NzaBmk);
  Put(rec->NzaEdtDate, h.NzaEdtDate);
  Put(rec->NzaEdtTime, h.NzaEdtTime);
  rec->NzaEnd = h.NzaEnd; rec->NzaEbn = h.NzaEbn; rec->NzaEln = h.NzaEln;
  Put(rec->NzaEmk, h.NzaEmk);
  Put(rec->NzaUbg, h.NzaUbg);
  rec->NzaRau = h.NzaRau; rec->NzaVar = h.NzaVar;
  rec->Nza00A = h.Nza00A; rec->Nza00U = h.Nza00U; rec->Nza00S = h.Nza00S;
  Put(rec->NzaEmo, h.NzaEmo);
  rec->NzaWtg = h.NzaWtg; rec->NzaJtg = h.NzaJtg;
  Put(rec->NzaTtp, h.NzaTtp);
  Put(rec->NzaJwo, h.NzaJwo);
  rec->NzaWoc = h.NzaWoc; rec->NzaPzm = h.NzaPzm; rec->NzaMaz = h.NzaMaz;
  rec->NzaNzr = h.NzaNzr; rec->NzaBzr = h.NzaBzr; rec->NzaUzr = h.NzaUzr; rec->NzaPzr = h.NzaPzr;
  rec->NzaRbz = h.NzaRbz; rec->NzaNza = h.NzaNza; rec->NzaBzA = h.NzaBzA; rec->NzaUza = h.NzaUza;
  rec->NzaPza = h.NzaPza; rec->NzaAbz = h.NzaAbz; rec->NzaNzu = h.NzaNzu; rec->NzaBzu = h.NzaBzu;
  rec->NzaPzu = h.NzaPzu; rec->NzaUbz = h.NzaUbz; rec->NzaSol = h.NzaSol; rec->NzaIst = h.NzaIst;
  rec->NzaPau = h.NzaPau; rec->NzaRf1 = h.NzaRf1; rec->NzaRf2 = h.NzaRf2; rec->NzaRf3 = h.NzaRf3;
  rec->NzaFnr = h.NzaFnr;
  Put(rec->NzaErf, h.NzaErf);
  rec->NzaGum = h.NzaGum; rec->NzaAum = h.NzaAum;
  Put(rec->NzaTnr, h.NzaTnr);
  return kDbOk;
}

// Copies the seven key fields of rec into the host values.
static void NzaKeyIn(const NzaRec* rec) {
  h.NzaSa = rec->NzaSa;
  Db_Copy(h.Apl, rec->NzaApl);
  Db_Copy(h.Apk, rec->NzaApk);
  Db_Copy(h.App, rec->NzaApp);
  Db_Copy(h.NzaPnr, rec->NzaPnr);
  Db_Copy(h.NzaDtmDate, rec->NzaDtmDate);
  Db_Copy(h.NzaDtmTime, rec->NzaDtmTime);
}

// The range of the key's start: date part and time part equal exactly when both have their full width
// and the stored stamp equals their concatenation.
static void NzaKeyRange(char* lo, char* hi, DbArg* args) {
  char stamp[15];
  if (strlen(h.NzaDtmDate) == kLenDate && strlen(h.NzaDtmTime) == kLenTime) {
    snprintf(stamp, sizeof stamp, "%s%s", h.NzaDtmDate, h.NzaDtmTime);
    args[0] = Lo(stamp, kLenStamp, lo);
    args[1] = Hi(stamp, kLenStamp, hi);
  } else {
    args[0] = args[1] = DbArgNull();
  }
}

// Copies the whole record into the host values.
static void NzaIn(const NzaRec* rec) {
  NzaKeyIn(rec);
  h.NzaBeg = rec->NzaBeg; h.NzaBbn = rec->NzaBbn; h.NzaBln = rec->NzaBln;
  Db_Copy(h.NzaBmk, rec->NzaBmk);
  Db_Copy(h.NzaEdtDate, rec->NzaEdtDate);
  Db_Copy(h.NzaEdtTime, rec->NzaEdtTime);
  h.NzaEnd = rec->NzaEnd; h.NzaEbn = rec->NzaEbn; h.NzaEln = rec->NzaEln;
  Db_Copy(h.NzaEmk, rec->NzaEmk);
  Db_Copy(h.NzaUbg, rec->NzaUbg);
  h.NzaRau = rec->NzaRau; h.NzaVar = rec->NzaVar;
  h.Nza00A = rec->Nza00A; h.Nza00U = rec->Nza00U; h.Nza00S = rec->Nza00S;
  Db_Copy(h.NzaEmo, rec->NzaEmo);
  h.NzaWtg = rec->NzaWtg; h.NzaJtg = rec->NzaJtg;
  Db_Copy(h.NzaTtp, rec->NzaTtp);
  Db_Copy(h.NzaJwo, rec->NzaJwo);
  h.NzaWoc = rec->NzaWoc; h.NzaPzm = rec->NzaPzm; h.NzaMaz = rec->NzaMaz;
  h.NzaNzr = rec->NzaNzr; h.NzaBzr = rec->NzaBzr; h.NzaUzr = rec->NzaUzr; h.NzaPzr = rec->NzaPzr;
  h.NzaRbz = rec->NzaRbz; h.NzaNza = rec->NzaNza; h.NzaBzA = rec->NzaBzA; h.NzaUza = rec->NzaUza;
  h.NzaPza = rec->NzaPza; h.NzaAbz = rec->NzaAbz; h.NzaNzu = rec->NzaNzu; h.NzaBzu = rec->NzaBzu;
  h.NzaPzu = rec->NzaPzu; h.NzaUbz = rec->NzaUbz; h.NzaSol = rec->NzaSol; h.NzaIst = rec->NzaIst;
  h.NzaPau = rec->NzaPau; h.NzaRf1 = rec->NzaRf1; h.NzaRf2 = rec->NzaRf2; h.NzaRf3 = rec->NzaRf3;
  h.NzaFnr = rec->NzaFnr;
  Db_Copy(h.NzaErf, rec->NzaErf);
  h.NzaGum = rec->NzaGum; h.NzaAum = rec->NzaAum;
  Db_Copy(h.NzaTnr, rec->NzaTnr);
}

// Binds the 54 stored values from the host values, in the order of the insert's column list.
static void NzaBind(DbArg* a, const DbArg& start, const DbArg& stop) {
  int i = 0;
  a[i++] = DbArgInt(h.NzaSa);
  a[i++] = DbArgText(h.Apl);
  a[i++] = DbArgText(h.Apk);
  a[i++] = DbArgText(h.App);
  a[i++] = DbArgText(h.NzaPnr);
  a[i++] = start;
  a[i++] = DbArgInt(h.NzaBeg);
  a[i++] = DbArgInt(h.NzaBbn);
  a[i++] = DbArgInt(h.NzaBln);
  a[i++] = DbArgText(h.NzaBmk);
  a[i++] = stop;
  a[i++] = DbArgInt(h.NzaEnd);
  a[i++] = DbArgInt(h.NzaEbn);
  a[i++] = DbArgInt(h.NzaEln);
  a[i++] = DbArgText(h.NzaEmk);
  a[i++] = DbArgText(h.NzaUbg);
  a[i++] = DbArgInt(h.NzaRau);
  a[i++] = DbArgInt(h.NzaVar);
  a[i++] = DbArgInt(h.Nza00A);
  a[i++] = DbArgInt(h.Nza00U);
  a[i++] = DbArgInt(h.Nza00S);
  a[i++] = DbArgText(h.NzaEmo);
  a[i++] = DbArgInt(h.NzaWtg);
  a[i++] = DbArgInt(h.NzaJtg);
  a[i++] = DbArgText(h.NzaTtp);
  a[i++] = DbArgText(h.NzaJwo);
  a[i++] = DbArgInt(h.NzaWoc);
  a[i++] = DbArgInt(h.NzaPzm);
  a[i++] = DbArgInt(h.NzaMaz);
  const double d[] = {h.NzaNzr, h.NzaBzr, h.NzaUzr, h.NzaPzr, h.NzaRbz, h.NzaNza, h.NzaBzA,
                      h.NzaUza, h.NzaPza, h.NzaAbz, h.NzaNzu, h.NzaBzu, h.NzaPzu, h.NzaUbz,
                      h.NzaSol, h.NzaIst, h.NzaPau, h.NzaRf1, h.NzaRf2, h.NzaRf3};
  for (double v : d) a[i++] = DbArgDbl(v);
  a[i++] = DbArgInt(h.NzaFnr);
  a[i++] = DbArgText(h.NzaErf);
  a[i++] = DbArgDbl(h.NzaGum);
  a[i++] = DbArgDbl(h.NzaAum);
  a[i++] = DbArgText(h.NzaTnr);
}

DbStatus Nza_PKeyIns(NzaRec* rec) {
  NzaIn(rec);
  // The start stamp pads its parts with blanks; the end stamp is the plain concatenation.
  snprintf(h.NzaStart, sizeof h.NzaStart, "%8s%6s", h.NzaDtmDate, h.NzaDtmTime);
  snprintf(h.NzaStop, sizeof h.NzaStop, "%s%s", h.NzaEdtDate, h.NzaEdtTime);
  char startIso[20], stopIso[20];
  DbArg start, stop;
  DbStatus st = StampArg(h.NzaStart, startIso, &start);
  if (st == kDbOk) st = StampArg(h.NzaStop, stopIso, &stop);
  if (st) return st;
  DbArg a[54];
  NzaBind(a, start, stop);
  return Db_Write(kNzaIns, a, 54);
}

DbStatus Nza_PKeyReadk(NzaRec* rec) {
  NzaKeyIn(rec);
  char lo[20], hi[20];
  DbArg a[7] = {DbArgInt(h.NzaSa), DbArgText(h.Apl), DbArgText(h.Apk), DbArgText(h.App),
                DbArgText(h.NzaPnr)};
  NzaKeyRange(lo, hi, a + 5);
  std::unique_ptr<DbRows> rows;
  DbStatus st = QueryOne(kNzaRead, a, 7, &rows);
  if (st == kDbOk) st = NzaFetch(rows.get(), "Nza_PKeyReadk");
  if (st == kDbOk) st = TooMany(rows.get());
  return NzaCopy(st, rec);
}

DbStatus Nza_PKeyUpd(NzaRec* rec) {
  NzaIn(rec);
  snprintf(h.NzaStart, sizeof h.NzaStart, "%8s%6s", h.NzaDtmDate, h.NzaDtmTime);
  snprintf(h.NzaStop, sizeof h.NzaStop, "%8s%6s", h.NzaEdtDate, h.NzaEdtTime);
  char startIso[20], stopIso[20], lo[20], hi[20];
  DbArg start, stop;
  // A start stamp that is no moment matches no row; the update then changes nothing (kDbNoData).
  if (StampArg(h.NzaStart, startIso, &start) != kDbOk) start = DbArgNull();
  DbStatus st = StampArg(h.NzaStop, stopIso, &stop);
  if (st) return st;
  DbArg a[56];
  NzaBind(a, start, stop);
  a[54] = Lo(h.NzaStart, kLenStamp, lo);
  a[55] = Hi(h.NzaStart, kLenStamp, hi);
  return Db_Write(kNzaUpd, a, 56);
}

DbStatus Nza_PKeyDel(NzaRec* rec) {
  NzaKeyIn(rec);
  char lo[20], hi[20];
  DbArg a[7] = {DbArgInt(h.NzaSa), DbArgText(h.Apl), DbArgText(h.Apk), DbArgText(h.App),
                DbArgText(h.NzaPnr)};
  NzaKeyRange(lo, hi, a + 5);
  return Db_Write(kNzaDel, a, 7);
}

DbStatus Nza_PnrTag_Open(const NzaRec* rec) {
  h.NzaSa = rec->NzaSa;
  Db_Copy(h.NzaPnr, rec->NzaPnr);
  Db_Copy(h.NzaDtmDate, rec->NzaDtmDate);
  char lo[20], hi[20];
  DbArg a[4] = {DbArgInt(h.NzaSa), DbArgText(h.NzaPnr)};
  DayRange(h.NzaDtmDate, lo, hi, a + 2);
  return OpenCursor(g_nzaTag, kNzaPnrTag, a, 4);
}

// A cursor read of a result row: the fetch into the host values, then the row copy.
static DbStatus NzaCursorRead(const std::unique_ptr<DbRows>& cur, NzaRec* rec, const char* op) {
  DbStatus st = FetchCursor(cur);
  if (st == kDbOk) st = NzaFetch(cur.get(), op);
  return NzaCopy(st, rec);
}

DbStatus Nza_PnrTag_Read(NzaRec* rec) { return NzaCursorRead(g_nzaTag, rec, "Nza_PnrTag_Read"); }

DbStatus Nza_PnrTag_Close() { return CloseCursor(g_nzaTag); }

// The window's bounds as a range of stored moments, both ends included.
static void NzaWindow(char* lo, char* hi, DbArg* args) {
  args[0] = Lo(h.NzaFrom, kLenStamp, lo);
  args[1] = Hi(h.NzaTo, kLenStamp, hi);
}

DbStatus Nza_SA1_Pnr_Open(const char* pnr, const char* fromDate, const char* fromTime, const char* toDate,
                          const char* toTime) {
  Db_Copy(h.NzaPnr, pnr);
  snprintf(h.NzaFrom, sizeof h.NzaFrom, "%8s%6s", fromDate, fromTime);
  snprintf(h.NzaTo, sizeof h.NzaTo, "%8s%6s", toDate, toTime);
  char lo[20], hi[20];
  DbArg a[3] = {DbArgText(h.NzaPnr)};
  NzaWindow(lo, hi, a + 1);
  return OpenCursor(g_nzaSa1, kNzaSa1, a, 3);
}

DbStatus Nza_SA1_Pnr_Read(NzaRec* rec) { return NzaCursorRead(g_nzaSa1, rec, "Nza_SA1_Pnr_Read"); }

DbStatus Nza_SA1_Pnr_Close() { return CloseCursor(g_nzaSa1); }

DbStatus Nza_SA2_Key_Open(const NzaRec* rec) {
  Db_Copy(h.Apl, rec->NzaApl);
  Db_Copy(h.Apk, rec->NzaApk);
  Db_Copy(h.App, rec->NzaApp);
  Db_Copy(h.NzaPnr, rec->NzaPnr);
  snprintf(h.NzaFrom, sizeof h.NzaFrom, "%8s%6s", rec->NzaDtmDate, rec->NzaDtmTime);
  snprintf(h.NzaTo, sizeof h.NzaTo, "%8s%6s", rec->NzaEdtDate, rec->NzaEdtTime);
  char lo[20], hi[20];
  DbArg a[6] = {DbArgText(h.Apl), DbArgText(h.Apk), DbArgText(h.App), DbArgText(h.NzaPnr)};
  NzaWindow(lo, hi, a + 4);
  return OpenCursor(g_nzaSa2, kNzaSa2, a, 6);
}

DbStatus Nza_SA2_Key_Read(NzaRec* rec) { return NzaCursorRead(g_nzaSa2, rec, "Nza_SA2_Key_Read"); }

DbStatus Nza_SA2_Key_Close() { return CloseCursor(g_nzaSa2); }

// ---------------------------------------------------------------------------------------------------
// Mrk: markers

static DbStmt kMrkRead = DB_STMT(
    "Mrk_PKeyRead",
    "select MrkKng,MrkApl,MrkApk,MrkApp,MrkPnr,MrkMdt,MrkObj,MrkBnr from Kvs563Mrk where MrkKng=$1 and "
    "MrkApl=$2 and MrkApk=$3 and MrkApp=$4 and MrkPnr=$5 and MrkBnr=$6");

static DbStmt kMrkKng = DB_STMT(
    "Mrk_Kng_Open",
    "select MrkKng,MrkApl,MrkApk,MrkApp,MrkPnr,MrkBnr,MrkMdt,MrkObj,MrkEsb from Kvs563Mrk where MrkKng=$1 "
    "order by MrkApl nulls last,MrkApk nulls last,MrkApp nulls last,{d:MrkMdt} nulls last");

static DbStmt kMrkIns = DB_STMT(
    "Mrk_PKeyIns",
    "insert into Kvs563Mrk (MrkKng,MrkApl,MrkApk,MrkApp,MrkPnr,MrkMdt,MrkDat,MrkObj,MrkBnr) values "
    "($1,$2,$3,$4,$5,$6,{sysdate},$7,$8)");

static DbStmt kMrkDel = DB_STMT(
    "Mrk_PKeyDel",
    "delete from Kvs563Mrk where MrkKng=$1 and MrkApl=$2 and MrkApk=$3 and MrkApp=$4 and MrkPnr=$5 and "
    "MrkBnr=$6");

static void MrkKeyIn(const MrkRec* rec, DbArg* a) {
  Db_Copy(h.MrkKng, rec->MrkKng);
  Db_Copy(h.Apl, rec->MrkApl);
  Db_Copy(h.Apk, rec->MrkApk);
  Db_Copy(h.App, rec->MrkApp);
  Db_Copy(h.MrkPnr, rec->MrkPnr);
  h.MrkBnr = rec->MrkBnr;
  a[0] = DbArgText(h.MrkKng);
  a[1] = DbArgText(h.Apl);
  a[2] = DbArgText(h.Apk);
  a[3] = DbArgText(h.App);
  a[4] = DbArgText(h.MrkPnr);
  a[5] = DbArgInt(h.MrkBnr);
}

DbStatus Mrk_PKeyRead(MrkRec* rec) {
  DbArg a[6];
  MrkKeyIn(rec, a);
  std::unique_ptr<DbRows> rows;
  DbStatus st = QueryOne(kMrkRead, a, 6, &rows);
  if (st) return st;
  Cols k{rows.get(), 0, "Mrk_PKeyRead"};
  Get(k, h.MrkKng); Get(k, h.Apl); Get(k, h.Apk); Get(k, h.App); Get(k, h.MrkPnr);
  GetStamp(k, h.MrkMdt); Get(k, h.MrkObj); Get(k, h.MrkBnr);
  if (k.st) return k.st;
  st = TooMany(rows.get());
  if (st) return st;
  Put(rec->MrkKng, h.MrkKng);
  Put(rec->MrkApl, h.Apl);
  Put(rec->MrkApk, h.Apk);
  Put(rec->MrkApp, h.App);
  Put(rec->MrkPnr, h.MrkPnr);
  Put(rec->MrkMdt, h.MrkMdt);
  Put(rec->MrkObj, h.MrkObj);
  rec->MrkBnr = h.MrkBnr;
  return kDbOk;
}

DbStatus Mrk_Kng_Open(const char* kng) {
  Db_Copy(h.MrkKng, kng);
  DbArg a[] = {DbArgText(h.MrkKng)};
  return OpenCursor(g_mrk, kMrkKng, a, 1);
}

DbStatus Mrk_Kng_Read(MrkRec* rec) {
  DbStatus st = FetchCursor(g_mrk);
  if (st) return st;
  Cols k{g_mrk.get(), 0, "Mrk_Kng_Read"};
  Get(k, h.MrkKng); Get(k, h.Apl); Get(k, h.Apk); Get(k, h.App); Get(k, h.MrkPnr); Get(k, h.MrkBnr);
  GetStamp(k, h.MrkMdt); Get(k, h.MrkObj); Get(k, h.MrkEsb);
  if (k.st) return k.st;
  Put(rec->MrkKng, h.MrkKng);
  Put(rec->MrkApl, h.Apl);
  Put(rec->MrkApk, h.Apk);
  Put(rec->MrkApp, h.App);
  Put(rec->MrkPnr, h.MrkPnr);
  rec->MrkBnr = h.MrkBnr;
  Put(rec->MrkMdt, h.MrkMdt);
  Put(rec->MrkObj, h.MrkObj);
  Put(rec->MrkEsb, h.MrkEsb);
  return kDbOk;
}

DbStatus Mrk_Kng_Close() { return CloseCursor(g_mrk); }

int32_t Mrk_Kng_Count() { return g_mrk ? (int32_t)g_mrk->Count() : 0; }

DbStatus Mrk_PKeyIns(MrkRec* rec) {
  DbArg key[6];
  MrkKeyIn(rec, key);
  Db_Copy(h.MrkMdt, rec->MrkMdt);
  Db_Copy(h.MrkObj, rec->MrkObj);
  char iso[20];
  DbArg mdt;
  DbStatus st = StampArg(h.MrkMdt, iso, &mdt);
  if (st) return st;
  DbArg a[] = {key[0], key[1], key[2], key[3], key[4], mdt, DbArgText(h.MrkObj), key[5]};
  return Db_Write(kMrkIns, a, 8);
}

DbStatus Mrk_PKeyDel(MrkRec* rec) {
  DbArg a[6];
  MrkKeyIn(rec, a);
  return Db_Write(kMrkDel, a, 6);
}

// ---------------------------------------------------------------------------------------------------
// Err: error protocol

static DbStmt kErrIns = DB_STMT(
    "Err_PKeyIns",
    "insert into Kvs554Err (ErrErf,ErrEdt,ErrBer,ErrPnr,ErrApl,ErrApk,ErrApp,ErrFnr,ErrBnr,ErrPgm,ErrFun,"
    "ErrDat,ErrObj) values ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,{sysdate},$12)");

static DbStmt kErrNzmDel = DB_STMT(
    "Err_NZMDel",
    "delete from Kvs554Err where ErrBer=$1 and {d:ErrEdt}>=$2 and {d:ErrEdt}<=$3 and ErrFun=$4 and "
    "ErrPnr=$5");

// ErrErf holds 8 characters: a longer recorder text was cut when it was put into the record.
DbStatus Err_PKeyIns(ErrRec* rec) {
  Db_Copy(h.ErrErf, rec->ErrErf);
  Db_Copy(h.ErrEdt, rec->ErrEdt);
  Db_Copy(h.ErrBer, rec->ErrBer);
  Db_Copy(h.ErrPnr, rec->ErrPnr);
  Db_Copy(h.ErrApl, rec->ErrApl);
  Db_Copy(h.ErrApk, rec->ErrApk);
  Db_Copy(h.ErrApp, rec->ErrApp);
  h.ErrFnr = rec->ErrFnr;
  h.ErrBnr = rec->ErrBnr;
  Db_Copy(h.ErrPgm, rec->ErrPgm);
  Db_Copy(h.ErrFun, rec->ErrFun);
  Db_Copy(h.ErrObj, rec->ErrObj);
  char iso[20];
  DbArg edt;
  DbStatus st = StampArg(h.ErrEdt, iso, &edt);
  if (st) return st;
  DbArg a[] = {DbArgText(h.ErrErf), edt,
               DbArgText(h.ErrBer), DbArgText(h.ErrPnr),
               DbArgText(h.ErrApl), DbArgText(h.ErrApk),
               DbArgText(h.ErrApp), DbArgInt(h.ErrFnr),
               DbArgInt(h.ErrBnr),  DbArgText(h.ErrPgm),
               DbArgText(h.ErrFun), DbArgText(h.ErrObj)};
  return Db_Write(kErrIns, a, 12);
}

DbStatus Err_NZMDel(const char* pnr, const char* day) {
  Db_Copy(h.ErrBer, "BDE");
  Db_Copy(h.ErrDay, day);
  Db_Copy(h.ErrFun, "NZM");
  Db_Copy(h.ErrPnr, pnr);
  char lo[20], hi[20];
  DbArg a[5] = {DbArgText(h.ErrBer)};
  DayRange(h.ErrDay, lo, hi, a + 1);
  a[3] = DbArgText(h.ErrFun);
  a[4] = DbArgText(h.ErrPnr);
  return Db_Write(kErrNzmDel, a, 5);
}

// ---------------------------------------------------------------------------------------------------
// Bak: calendar range

static DbStmt kBakRange = DB_STMT(
    "Bak_Range_Open",
    "select BakDtm,BakJhr,BakMon,BakTag,BakWch,BakWtg,BakJtg from KvSystem.Kvs133Bak where "
    "{d:BakDtm}>=$1 and {d:BakDtm}<=$2 order by {d:BakDtm}");

DbStatus Bak_Range_Open(const char* from, const char* to) {
  Db_Copy(h.BakFrom, from);
  Db_Copy(h.BakTo, to);
  char lo[20], hi[20];
  DbArg a[] = {Lo(h.BakFrom, kLenDate, lo), Hi(h.BakTo, kLenDate, hi)};
  return OpenCursor(g_bak, kBakRange, a, 2);
}

DbStatus Bak_Range_Read(BakRec* rec) {
  DbStatus st = FetchCursor(g_bak);
  if (st) return st;
  Cols k{g_bak.get(), 0, "Bak_Range_Read"};
  GetDate(k, h.BakDtm);
  Get(k, h.BakJhr); Get(k, h.BakMon); Get(k, h.BakTag); Get(k, h.BakWch); Get(k, h.BakWtg);
  Get(k, h.BakJtg);
  if (k.st) return k.st;
  Put(rec->BakDtm, h.BakDtm);
  rec->BakJhr = h.BakJhr;
  rec->BakMon = h.BakMon;
  rec->BakTag = h.BakTag;
  rec->BakWch = h.BakWch;
  rec->BakWtg = h.BakWtg;
  rec->BakJtg = h.BakJtg;
  return kDbOk;
}

DbStatus Bak_Range_Close() { return CloseCursor(g_bak); }

// ---------------------------------------------------------------------------------------------------
// Tag and Bup: attendance

static DbStmt kTagRead = DB_STMT(
    "Tag_PKeyReadk",
    "select TagPnr,TagVon,TagUhr,TagBis,TagEnd,TagTgb,TagOne from Kvs327Tag where TagPnr=$1 and "
    "{d:TagTag}>=$2 and {d:TagTag}<=$3");

// The pair's stamps are the texts of date and time joined, NULL only when both are NULL (a NULL joined
// to a text is the text). The range on the person and BupVon comes first and narrows the rows: a
// joined begin >= $3 needs a begin date whose text is >= the first 8 characters of $3 (or none).
static DbStmt kBupAbrTag = DB_STMT(
    "Bup_AbrTag_Open",
    "select BupPnr,BupVon,BupUhr,BupFkt,BupBis,BupEnd,BupFfk,BupTvo,BupTbi,BupAvo,BupAbi,BupWzv,BupWzb "
    "from Kvs328Bup where BupPnr=$1 and ({d:BupVon}>=$2 or {d:BupVon} is null) and "
    "nullif(coalesce({ymd:BupVon},'')||coalesce({hms:BupUhr},''),'')>=$3 and "
    "nullif(coalesce({ymd:BupBis},'')||coalesce({hms:BupEnd},''),'')<=$4 "
    "order by BupPnr,{d:BupVon} nulls last,{d:BupUhr} nulls last");

DbStatus Tag_PKeyReadk(TagRec* rec) {
  Db_Copy(h.TagPnr, rec->TagPnr);
  Db_Copy(h.TagTag, rec->TagTag);
  char lo[20], hi[20];
  DbArg a[3] = {DbArgText(h.TagPnr)};
  DayRange(h.TagTag, lo, hi, a + 1);
  std::unique_ptr<DbRows> rows;
  DbStatus st = QueryOne(kTagRead, a, 3, &rows);
  if (st) return st;
  Cols k{rows.get(), 0, "Tag_PKeyReadk"};
  Get(k, h.TagPnr); GetDate(k, h.TagVon); GetTime(k, h.TagUhr); GetDate(k, h.TagBis);
  GetTime(k, h.TagEnd); Get(k, h.TagTgb); Get(k, h.TagOne);
  if (k.st) return k.st;
  st = TooMany(rows.get());
  if (st) return st;
  Put(rec->TagPnr, h.TagPnr);
  Put(rec->TagVon, h.TagVon);
  Put(rec->TagUhr, h.TagUhr);
  Put(rec->TagBis, h.TagBis);
  Put(rec->TagEnd, h.TagEnd);
  Put(rec->TagTgb, h.TagTgb);
  rec->TagOne = h.TagOne;
  return kDbOk;
}

DbStatus Bup_AbrTag_Open(const TagRec* tag) {
  Db_Copy(h.BupPnr, tag->TagPnr);
  snprintf(h.BupBeg, sizeof h.BupBeg, "%s%s", tag->TagVon, tag->TagUhr);
  snprintf(h.BupEnde, sizeof h.BupEnde, "%s%s", tag->TagBis, tag->TagEnd);
  char first[9], lo[20];
  Db_Copy(first, h.BupBeg);
  DbArg a[] = {DbArgText(h.BupPnr), Lo(first, kLenDate, lo),
               // An empty stamp compares with nothing.
               *h.BupBeg ? DbArgText(h.BupBeg) : DbArgNull(), *h.BupEnde ? DbArgText(h.BupEnde) : DbArgNull()};
  return OpenCursor(g_bup, kBupAbrTag, a, 4);
}

DbStatus Bup_AbrTag_Read(BupRec* rec) {
  DbStatus st = FetchCursor(g_bup);
  if (st) return st;
  Cols k{g_bup.get(), 0, "Bup_AbrTag_Read"};
  Get(k, h.BupPnr); GetDate(k, h.BupVon); GetTime(k, h.BupUhr); Get(k, h.BupFkt); GetDate(k, h.BupBis);
  GetTime(k, h.BupEnd); Get(k, h.BupFfk); Get(k, h.BupTvo); Get(k, h.BupTbi); Get(k, h.BupAvo);
  Get(k, h.BupAbi); Get(k, h.BupWzv); Get(k, h.BupWzb);
  if (k.st) return k.st;
  Put(rec->BupPnr, h.BupPnr);
  Put(rec->BupVon, h.BupVon);
  Put(rec->BupUhr, h.BupUhr);
  rec->BupFkt = h.BupFkt;
  Put(rec->BupBis, h.BupBis);
  Put(rec->BupEnd, h.BupEnd);
  rec->BupFfk = h.BupFfk;
  rec->BupTvo = h.BupTvo;
  rec->BupTbi = h.BupTbi;
  rec->BupAvo = h.BupAvo;
  rec->BupAbi = h.BupAbi;
  rec->BupWzv = h.BupWzv;
  rec->BupWzb = h.BupWzb;
  return kDbOk;
}

DbStatus Bup_AbrTag_Close() { return CloseCursor(g_bup); }

// ---------------------------------------------------------------------------------------------------
// Ztg / Azv / Gaz: daily time model

// The person's assignment of the day, every version of its rule valid by that day (newest first), and
// the calendar row of the day.
static DbStmt kZtgPnrTag = DB_STMT(
    "Ztg_PnrTag_Open",
    "select ZtgPnr,ZtgVon,ZtgAzt,AzvPsm,AzvMav,AzvMab,AzvNov,AzvNob,AzvGlv,AzvGlb,AzvKev,AzvKeb,ZtgAgr,"
    "ZtgTtp,AzvSol,BakWch,BakWtg,BakJtg from Kvs329Ztg,Kvs140Azv,KvSystem.Kvs133Bak where ZtgPnr=$1 and "
    "{d:ZtgVon}>=$2 and {d:ZtgVon}<=$3 and {d:BakDtm}>=$2 and {d:BakDtm}<=$3 and ZtgAzt=AzvNum and "
    "{d:AzvGvo}<=$3 order by {d:AzvGvo} desc");

static DbStmt kGazRead = DB_STMT(
    "Gaz_PKeyRead",
    "select GazPnr,GazDtm,GazMav,GazMab,GazNov,GazNob,GazKev,GazGlv,GazGlb,GazKeb,GazSol from Kvs322Gaz "
    "where GazPnr=$1 and {d:GazDtm}>=$2 and {d:GazDtm}<=$3");

DbStatus Ztg_PnrTag_Open(const PersonDay* pd, const char* day) {
  Db_Copy(h.ZtgPnr, pd->ZtgPnr);
  Db_Copy(h.ZtgDay, day);
  char lo[20], hi[20];
  DbArg a[3] = {DbArgText(h.ZtgPnr)};
  DayRange(h.ZtgDay, lo, hi, a + 1);
  return OpenCursor(g_ztg, kZtgPnrTag, a, 3);
}

DbStatus Ztg_PnrTag_Read(PersonDay* pd) {
  DbStatus st = FetchCursor(g_ztg);
  if (st) return st;
  Cols k{g_ztg.get(), 0, "Ztg_PnrTag_Read"};
  Get(k, h.ZtgPnr); GetDate(k, h.ZtgVon); Get(k, h.ZtgAzt); Get(k, h.AzvPsm); Get(k, h.AzvMav);
  Get(k, h.AzvMab); Get(k, h.AzvNov); Get(k, h.AzvNob); Get(k, h.AzvGlv); Get(k, h.AzvGlb);
  Get(k, h.AzvKev); Get(k, h.AzvKeb); Get(k, h.ZtgAgr); Get(k, h.ZtgTtp); Get(k, h.AzvSol);
  Get(k, h.ZtgWch); Get(k, h.ZtgWtg); Get(k, h.ZtgJtg);
  if (k.st) return k.st;
  Put(pd->ZtgPnr, h.ZtgPnr);
  Put(pd->ZtgVon, h.ZtgVon);
  Db_Copy(pd->ZtgAzt, h.ZtgAzt);  // the context keeps 5 of the 7 characters
  Put(pd->AzvPsm, h.AzvPsm);
  pd->AzvMav = h.AzvMav;
  pd->AzvMab = h.AzvMab;
  pd->AzvNov = h.AzvNov;
  pd->AzvNob = h.AzvNob;
  pd->AzvGlv = h.AzvGlv;
  pd->AzvGlb = h.AzvGlb;
  pd->AzvKev = h.AzvKev;
  pd->AzvKeb = h.AzvKeb;
  Put(pd->ZtgAgr, h.ZtgAgr);
  Put(pd->ZtgTtp, h.ZtgTtp);
  pd->AzvSol = h.AzvSol;
  pd->BakWch = h.ZtgWch;
  pd->BakWtg = h.ZtgWtg;
  pd->BakJtg = h.ZtgJtg;
  // A new day model starts the build afresh.
  pd->TgbFlag = 0;
  pd->BupFlag = 0;
  pd->ArbFlag = 0;
  Db_Copy(pd->TagText, "********************");
  return kDbOk;
}

DbStatus Ztg_PnrTag_Close() { return CloseCursor(g_ztg); }

DbStatus Gaz_PKeyRead(GazRec* rec) {
  Db_Copy(h.GazPnr, rec->GazPnr);
  Db_Copy(h.GazDtm, rec->GazDtm);
  char lo[20], hi[20];
  DbArg a[3] = {DbArgText(h.GazPnr)};
  DayRange(h.GazDtm, lo, hi, a + 1);
  std::unique_ptr<DbRows> rows;
  DbStatus st = QueryOne(kGazRead, a, 3, &rows);
  if (st) return st;
  Cols k{rows.get(), 0, "Gaz_PKeyRead"};
  Get(k, h.GazPnr); GetDate(k, h.GazDtm); Get(k, h.GazMav); Get(k, h.GazMab); Get(k, h.GazNov);
  Get(k, h.GazNob); Get(k, h.GazKev); Get(k, h.GazGlv); Get(k, h.GazGlb); Get(k, h.GazKeb);
  Get(k, h.GazSol);
  if (k.st) return k.st;
  st = TooMany(rows.get());
  if (st) return st;
  Put(rec->GazPnr, h.GazPnr);
  Put(rec->GazDtm, h.GazDtm);
  rec->GazMav = h.GazMav;
  rec->GazMab = h.GazMab;
  rec->GazNov = h.GazNov;
  rec->GazNob = h.GazNob;
  rec->GazKev = h.GazKev;
  rec->GazGlv = h.GazGlv;
  rec->GazGlb = h.GazGlb;
  rec->GazKeb = h.GazKeb;
  rec->GazSol = h.GazSol;
  return kDbOk;
}

// ---------------------------------------------------------------------------------------------------
// Pse / Gps: breaks

static DbStmt kPseKey = DB_STMT(
    "Pse_PKey_Open",
    "select PseNum,PseLfd,PseVon,PseBis,PseMin,PseMax,PseInt,PsePse from Kvs143Pse where PseNum=$1 "
    "order by PseNum,PseLfd nulls last");

static DbStmt kGpsRead = DB_STMT(
    "Gps_PKeyRead",
    "select GpsPnr,GpsDtm,GpsLfd,GpsVon,GpsBis,GpsMin,GpsMax,GpsInt,GpsPse from Kvs323Gps where "
    "GpsPnr=$1 and {d:GpsDtm}>=$2 and {d:GpsDtm}<=$3 and GpsLfd=$4");

DbStatus Pse_PKey_Open(const char* num) {
  Db_Copy(h.PseKey, num);
  DbArg a[] = {DbArgText(h.PseKey)};
  return OpenCursor(g_pse, kPseKey, a, 1);
}

DbStatus Pse_PKey_Read(PseRec* rec) {
  DbStatus st = FetchCursor(g_pse);
  if (st) return st;
  Cols k{g_pse.get(), 0, "Pse_PKey_Read"};
  Get(k, h.PseNum); Get(k, h.PseLfd); Get(k, h.PseVon); Get(k, h.PseBis); Get(k, h.PseMin);
  Get(k, h.PseMax); Get(k, h.PseInt); Get(k, h.PsePse);
  if (k.st) return k.st;
  Put(rec->PseNum, h.PseNum);
  rec->PseLfd = h.PseLfd;
  rec->PseVon = h.PseVon;
  rec->PseBis = h.PseBis;
  rec->PseMin = h.PseMin;
  rec->PseMax = h.PseMax;
  rec->PseInt = h.PseInt;
  rec->PsePse = h.PsePse;
  return kDbOk;
}

DbStatus Pse_PKey_Close() { return CloseCursor(g_pse); }

DbStatus Gps_PKeyRead(GpsRec* rec) {
  Db_Copy(h.GpsPnr, rec->GpsPnr);
  Db_Copy(h.GpsDtm, rec->GpsDtm);
  h.GpsLfd = rec->GpsLfd;
  char lo[20], hi[20];
  DbArg a[4] = {DbArgText(h.GpsPnr)};
  DayRange(h.GpsDtm, lo, hi, a + 1);
  a[3] = DbArgInt(h.GpsLfd);
  std::unique_ptr<DbRows> rows;
  DbStatus st = QueryOne(kGpsRead, a, 4, &rows);
  if (st) return st;
  Cols k{rows.get(), 0, "Gps_PKeyRead"};
  Get(k, h.GpsPnr); GetDate(k, h.GpsDtm); Get(k, h.GpsLfd); Get(k, h.GpsVon); Get(k, h.GpsBis);
  Get(k, h.GpsMin); Get(k, h.GpsMax); Get(k, h.GpsInt); Get(k, h.GpsPse);
  if (k.st) return k.st;
  st = TooMany(rows.get());
  if (st) return st;
  Put(rec->GpsPnr, h.GpsPnr);
  Put(rec->GpsDtm, h.GpsDtm);
  rec->GpsLfd = h.GpsLfd;
  rec->GpsVon = h.GpsVon;
  rec->GpsBis = h.GpsBis;
  rec->GpsMin = h.GpsMin;
  rec->GpsMax = h.GpsMax;
  rec->GpsInt = h.GpsInt;
  rec->GpsPse = h.GpsPse;
  return kDbOk;
}

// ---------------------------------------------------------------------------------------------------
// Mlt: work list. The list owner ("Nza_MPA") comes from the callers, as the signatures hand it over.

static DbStmt kMltIns = DB_STMT(
    "Mlt_PKeyIns",
    "insert into Kvs561Mlt (MltErf,MltDat,MltLfn,MltObj,MltPnr,MltApl,MltApk,MltApp,Mlt00E,Mlt00R,Mlt00A,"
    "Mlt00S,Mlt00U,MltBkg,MltPbe,MltArg,MltEmo,MltTtp,MltWoc,MltWtg,MltJtg,MltJwo,MltMdt,MltUbg) values "
    "($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18,$19,$20,$21,$22,$23,$24)");

static DbStmt kMltDel = DB_STMT(
    "Mlt_PKeyDel", "delete from Kvs561Mlt where MltErf=$1 and MltDat=$2 and MltLfn=$3");

static DbStmt kMltMax = DB_STMT(
    "Mlt_MaxLfn", "select max(MltLfn) from Kvs561Mlt where MltErf=$1 and MltDat=$2");

static DbStmt kMltErfDat = DB_STMT(
    "Mlt_ErfDat_Open",
    "select MltErf,MltDat,MltLfn,MltObj,MltPnr,MltApl,MltApk,MltApp,Mlt00E,Mlt00R,Mlt00A,Mlt00U,Mlt00S,"
    "MltBkg,MltPbe,MltArg,MltEmo,MltTtp,MltWoc,MltWtg,MltJtg,MltJwo,MltMdt,MltUbg from Kvs561Mlt where "
    "MltErf=$1 and MltDat=$2 order by MltErf,MltDat,{d:MltMdt} nulls last,MltLfn nulls last");

DbStatus Mlt_PKeyIns(MltRec* rec) {
  Db_Copy(h.MltErf, rec->MltErf);
  Db_Copy(h.MltDat, rec->MltDat);
  h.MltLfn = rec->MltLfn;
  Db_Copy(h.MltObj, rec->MltObj);
  Db_Copy(h.MltPnr, rec->MltPnr);
  Db_Copy(h.MltApl, rec->MltApl);
  Db_Copy(h.MltApk, rec->MltApk);
  Db_Copy(h.MltApp, rec->MltApp);
  Db_Copy(h.Mlt00E, rec->Mlt00E);
  Db_Copy(h.Mlt00R, rec->Mlt00R);
  Db_Copy(h.Mlt00A, rec->Mlt00A);
  Db_Copy(h.Mlt00S, rec->Mlt00S);
  Db_Copy(h.Mlt00U, rec->Mlt00U);
  Db_Copy(h.MltBkg, rec->MltBkg);
  Db_Copy(h.MltPbe, rec->MltPbe);
  Db_Copy(h.MltArg, rec->MltArg);
  Db_Copy(h.MltEmo, rec->MltEmo);
  Db_Copy(h.MltTtp, rec->MltTtp);
  h.MltWoc = rec->MltWoc;
  h.MltWtg = rec->MltWtg;
  h.MltJtg = rec->MltJtg;
  Db_Copy(h.MltJwo, rec->MltJwo);
  Db_Copy(h.MltMdtDate, rec->MltMdtDate);
  Db_Copy(h.MltMdtTime, rec->MltMdtTime);
  snprintf(h.MltMdt, sizeof h.MltMdt, "%8s%6s", h.MltMdtDate, h.MltMdtTime);
  Db_Copy(h.MltUbg, rec->MltUbg);
  char iso[20];
  DbArg mdt;
  DbStatus st = StampArg(h.MltMdt, iso, &mdt);
  if (st) return st;
  DbArg a[] = {DbArgText(h.MltErf), DbArgText(h.MltDat), DbArgInt(h.MltLfn), DbArgText(h.MltObj),
               DbArgText(h.MltPnr), DbArgText(h.MltApl), DbArgText(h.MltApk), DbArgText(h.MltApp),
               DbArgText(h.Mlt00E), DbArgText(h.Mlt00R), DbArgText(h.Mlt00A), DbArgText(h.Mlt00S),
               DbArgText(h.Mlt00U), DbArgText(h.MltBkg), DbArgText(h.MltPbe), DbArgText(h.MltArg),
               DbArgText(h.MltEmo), DbArgText(h.MltTtp), DbArgInt(h.MltWoc),  DbArgInt(h.MltWtg),
               DbArgInt(h.MltJtg),  DbArgText(h.MltJwo), mdt,                 DbArgText(h.MltUbg)};
  return Db_Write(kMltIns, a, 24);
}

DbStatus Mlt_PKeyDel(MltRec* rec) {
  Db_Copy(h.MltErf, rec->MltErf);
  Db_Copy(h.MltDat, rec->MltDat);
  h.MltLfn = rec->MltLfn;
  DbArg a[] = {DbArgText(h.MltErf), DbArgText(h.MltDat), DbArgInt(h.MltLfn)};
  return Db_Write(kMltDel, a, 3);
}

void Mlt_MaxLfn(const char* stamp, const char* owner, int32_t* counter) {
  Db_Copy(h.MltErf, owner);
  Db_Copy(h.MltDat, stamp);
  DbArg a[] = {DbArgText(h.MltErf), DbArgText(h.MltDat)};
  std::unique_ptr<DbRows> rows;
  if (QueryOne(kMltMax, a, 2, &rows) != kDbOk || rows->IsNull(0)) return;  // empty list: no maximum
  h.MltMax = (int32_t)rows->Int(0);
  *counter = h.MltMax;
}

DbStatus Mlt_ErfDat_Open(const MltRec* rec, const char* stamp) {
  Db_Copy(h.MltErf, rec->MltErf);
  Db_Copy(h.MltDat, stamp);
  DbArg a[] = {DbArgText(h.MltErf), DbArgText(h.MltDat)};
  return OpenCursor(g_mlt, kMltErfDat, a, 2);
}

DbStatus Mlt_ErfDat_Read(MltRec* rec) {
  DbStatus st = FetchCursor(g_mlt);
  if (st) return st;
  Cols k{g_mlt.get(), 0, "Mlt_ErfDat_Read"};
  Get(k, h.MltErf); Get(k, h.MltDat); Get(k, h.MltLfn); Get(k, h.MltObj); Get(k, h.MltPnr);
  Get(k, h.MltApl); Get(k, h.MltApk); Get(k, h.MltApp); Get(k, h.Mlt00E); Get(k, h.Mlt00R);
  Get(k, h.Mlt00A); Get(k, h.Mlt00U); Get(k, h.Mlt00S); Get(k, h.MltBkg); Get(k, h.MltPbe);
  Get(k, h.MltArg); Get(k, h.MltEmo); Get(k, h.MltTtp); Get(k, h.MltWoc); Get(k, h.MltWtg);
  Get(k, h.MltJtg); Get(k, h.MltJwo); GetDateTime(k, h.MltMdtDate, h.MltMdtTime); Get(k, h.MltUbg);
  if (k.st) return k.st;
  Put(rec->MltErf, h.MltErf);
  Put(rec->MltDat, h.MltDat);
  rec->MltLfn = h.MltLfn;
  Put(rec->MltObj, h.MltObj);
  Put(rec->MltPnr, h.MltPnr);
  Put(rec->MltApl, h.MltApl);
  Put(rec->MltApk, h.MltApk);
  Put(rec->MltApp, h.MltApp);
  Put(rec->Mlt00E, h.Mlt00E);
  Put(rec->Mlt00R, h.Mlt00R);
  Put(rec->Mlt00A, h.Mlt00A);
  Put(rec->Mlt00S, h.Mlt00S);
  Put(rec->Mlt00U, h.Mlt00U);
  Put(rec->MltBkg, h.MltBkg);
  Put(rec->MltPbe, h.MltPbe);
  Put(rec->MltArg, h.MltArg);
  Put(rec->MltEmo, h.MltEmo);
  Put(rec->MltTtp, h.MltTtp);
  rec->MltWoc = h.MltWoc;
  rec->MltWtg = h.MltWtg;
  rec->MltJtg = h.MltJtg;
  Put(rec->MltJwo, h.MltJwo);
  Put(rec->MltMdtDate, h.MltMdtDate);
  Put(rec->MltMdtTime, h.MltMdtTime);
  Put(rec->MltUbg, h.MltUbg);
  return kDbOk;
}

DbStatus Mlt_ErfDat_Close() { return CloseCursor(g_mlt); }

// The break merge deletes one entry; its key does not tell it from another "GH" numbered 999, so the
// entry is named by its code and stamp as well, and of two alike only one goes.
static DbStmt kMltEntryDel = DB_STMT(
    "Mlt_EntryDel",
    "delete from Kvs561Mlt where {rowid} in (select {rowid} from Kvs561Mlt where MltErf=$1 and MltDat=$2 and "
    "MltLfn=$3 and MltObj=$4 and {d:MltMdt}=$5 limit 1)");

DbStatus Mlt_EntryDel(MltRec* rec) {
  Db_Copy(h.MltErf, rec->MltErf);
  Db_Copy(h.MltDat, rec->MltDat);
  h.MltLfn = rec->MltLfn;
  Db_Copy(h.MltObj, rec->MltObj);
  Db_Copy(h.MltMdtDate, rec->MltMdtDate);
  Db_Copy(h.MltMdtTime, rec->MltMdtTime);
  snprintf(h.MltMdt, sizeof h.MltMdt, "%8s%6s", h.MltMdtDate, h.MltMdtTime);
  char iso[20];
  DbArg mdt;
  DbStatus st = StampArg(h.MltMdt, iso, &mdt);
  if (st) return st;
  DbArg a[] = {DbArgText(h.MltErf), DbArgText(h.MltDat), DbArgInt(h.MltLfn), DbArgText(h.MltObj), mdt};
  return Db_Write(kMltEntryDel, a, 5);
}

// The whole work list of (owner, stamp) in one statement, for the cleanup of a person-day.
static DbStmt kMltErfDatDel = DB_STMT("Mlt_ErfDat_Del", "delete from Kvs561Mlt where MltErf=$1 and MltDat=$2");

DbStatus Mlt_ErfDat_Del(const char* owner, const char* stamp) {
  Db_Copy(h.MltErf, owner);
  Db_Copy(h.MltDat, stamp);
  DbArg a[] = {DbArgText(h.MltErf), DbArgText(h.MltDat)};
  return Db_Write(kMltErfDatDel, a, 2);
}

void Mlt_Tidy() {
  Db_Tidy("Kvs561Mlt");
}

// Work-list keys: a claim is a row of owner MLT_CLAIM_OWNER holding the stamp, which a unique index
// admits once.
static DbStmt kMltClaim = DB_STMT(
    "Mlt_KeyClaim", "insert into Kvs561Mlt (MltErf,MltDat,MltLfn) values ('" MLT_CLAIM_OWNER "',$1,0)");
static DbStmt kMltFree = DB_STMT(
    "Mlt_KeyFree", "delete from Kvs561Mlt where MltErf='" MLT_CLAIM_OWNER "' and MltDat=$1");

DbStatus Mlt_KeyClaim(const char* stamp) {
  Db_Copy(h.MltDat, stamp);
  DbArg a[] = {DbArgText(h.MltDat)};
  return Db_Write(kMltClaim, a, 1);
}

DbStatus Mlt_KeyFree(const char* stamp) {
  Db_Copy(h.MltDat, stamp);
  DbArg a[] = {DbArgText(h.MltDat)};
  return Db_Write(kMltFree, a, 1);
}
