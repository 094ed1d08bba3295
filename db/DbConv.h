// Shared conventions of the database layer: the status values every table operation returns, the
// fixed text widths, the conversions of date columns at the boundary, and the table records.
//
// Records hold one field per selected column. A text of n characters is a buffer of n+1 bytes, always
// NUL-terminated; a column value longer than its field is cut on reading. A date column that the program
// needs as date and time is held as two fields, the date part "yyyymmdd" (<Col>Date) and the time part
// "HHMMSS" (<Col>Time).
#ifndef QUINDREL_DB_DBCONV_H
#define QUINDREL_DB_DBCONV_H

#include <cstddef>
#include <cstdint>

typedef int32_t DbStatus;

// Status values. Every database operation returns 0, kDbNoData or a negative error number; the negative
// numbers are stable and the same on both backends (README lists them).
enum : DbStatus {
  kDbOk = 0,
  kDbNoData = 1403,         // no row read, fetch past the last row, or no row matched a write
  kDbDuplicate = -1,        // a unique key already holds the values
  kDbLocked = -54,          // the database stayed locked or busy past the wait
  kDbDeadlock = -60,        // the server broke a deadlock by failing this statement
  kDbNoTable = -942,        // a table or column the statement names does not exist
  kDbNotNull = -1400,       // a NOT NULL column was given no value
  kDbTooManyRows = -1422,   // a single-row read found more than one row
  kDbBadNumber = -1722,     // a value could not be taken as a number
  kDbBadStamp = -1861,      // a date or stamp text could not be converted to a date
  kDbLogin = -1017,         // the server refused the login or password
  kDbNotConnected = -3114,  // no session, or the connection to the server was lost
  kDbNoService = -12154,    // the net service names no reachable database (file missing, server refused)
  kDbTooLarge = -12899,     // a value does not fit its column
  kDbOther = -20000,        // any other failure of the database
};

// Text widths in characters (buffers are one byte longer).
enum {
  kLenDate = 8,    // yyyymmdd
  kLenTime = 6,    // HHMMSS
  kLenStamp = 14,  // yyyymmddHHMMSS
};

// ---------------------------------------------------------------------------------------------------
// Conversions at the boundary. Inside, dates travel as the fixed-width digit texts above; in the
// database they are timestamps (PostgreSQL) or ISO texts "YYYY-MM-DD HH:MM:SS" (SQLite).

// Converts a stored value (any of "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]", "YYYY-MM-DDTHH:MM[:SS]",
// "HH:MM[:SS]") into the date part, the time part or the whole stamp. NULL, or a text of no such form,
// gives the empty text. out must hold 9, 7 or 15 bytes.
void Db_IsoToDate(const char* iso, char* out);
void Db_IsoToTime(const char* iso, char* out);
void Db_IsoToStamp(const char* iso, char* out);

// Converts a stamp "yyyymmdd[HH[MM[SS]]]" (trailing blanks ignored; missing time fields are 0) into
// "YYYY-MM-DD HH:MM:SS". Returns 0 and fills out (20 bytes); 1 when the stamp is empty (the column gets
// NULL); kDbBadStamp when it is no valid date and time (out is then empty).
DbStatus Db_StampToIso(const char* stamp, char* out);

// The smallest ISO moment t whose stamp text is >= bound (Db_StampCeil) or the largest whose stamp text
// is <= bound (Db_StampFloor), comparing byte by byte as the database compares text. This turns a text
// comparison on a formatted column into a range on the column itself, which an index can serve. width
// is the length of the formatted text being compared (8 for a date, 14 for a stamp). Returns false
// when no such moment exists (the comparison can never hold).
bool Db_StampCeil(const char* bound, int width, char* iso);
bool Db_StampFloor(const char* bound, int width, char* iso);

// Copies src into a field of n characters (dst holds n+1 bytes), cutting a longer text. NULL gives "".
void Db_CopyText(char* dst, const char* src, size_t n);
template <size_t N>
inline void Db_Copy(char (&dst)[N], const char* src) { Db_CopyText(dst, src, N - 1); }

// ---------------------------------------------------------------------------------------------------
// Table records

struct PrvRec {  // Kvs510Prv, personnel
  char PrvPnr[9];
  char PrvGvo[9];   // valid from, yyyymmdd
  char PrvGbi[9];   // valid to, yyyymmdd
  int32_t PrvBer;
  char PrvKst[11];
  char PrvFbe[11];
  int32_t PrvMmb;
  char PrvZf1[31];
  char PrvZf2[31];
  char PrvZf3[31];
  char PrvDna[4];
  char PrvDwn[9];
  int32_t PrvAwa;
  char PrvAwn[9];
  int32_t PrvAnw;
  char PrvAvn[15];  // stamp
  char PrvAbi[15];  // stamp
  int32_t PrvApl;
  int32_t PrvApp;
  int32_t PrvPzm;   // 1: the person takes part in the usage-time computation
  int16_t PrvSta;
  char PrvErf[9];
  char PrvNam[51];
  char PrvStr[51];
  char PrvOrt[51];
};

struct NzpRec {  // Kvs591Nzp, run control
  int32_t NzpAkz;   // action code; key
  char NzpGvn[9];   // valid from (exclusive), yyyymmdd; key
  char NzpGbi[9];   // valid to (exclusive), yyyymmdd; key
  int32_t NzpAak;
  int32_t NzpAwt;
  int32_t NzpKjh;
  int32_t NzpKmn;
  int32_t NzpKwo;
  int32_t NzpKtg;
  int32_t NzpAan;   // written back by the run
  int32_t NzpVfh;
  int32_t NzpNfh;
  char NzpAus[9];
  int32_t NzpMrk;
};

struct ApkRec {  // Kvs501Apk, order headers
  char ApkApk[13];  // key
  char ApkBz1[31];
  char ApkBz2[31];
  char ApkTxt[11];
  int16_t ApkSts;
  int16_t ApkSis;
  char ApkKun[8];
  char ApkKb1[31];
  char ApkKb2[31];
  char ApkBgs[9];
  char ApkEns[9];
  int16_t ApkAfo;
  int16_t ApkEaf;
  char ApkTnr[21];
  char ApkTb1[31];
  char ApkTb2[31];
  double ApkSme;
  double ApkIme;
  char ApkMee[4];
  char ApkBdiDate[9];
  char ApkBdiTime[7];
  char ApkEdiDate[9];
  char ApkEdiTime[7];
  char ApkFbe[11];
  char ApkKst[11];
  char ApkZf1[31];
  char ApkZf2[31];
  char ApkZf3[31];
  char ApkKnz[2];
  int16_t ApkSsn;
  char ApkDna[4];
  char ApkDwn[9];
  int16_t ApkSta;
  char ApkErf[9];
  int32_t ApkAba;
};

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

struct BakRec {  // KvSystem.Kvs133Bak, factory calendar
  char BakDtm[9];
  int32_t BakJhr;
  int32_t BakMon;
  int32_t BakTag;
  int32_t BakWch;   // calendar week
  int32_t BakWtg;   // weekday
  int32_t BakJtg;   // day of the year
};

struct TagRec {  // Kvs327Tag, attendance day rows
  char TagPnr[9];
  char TagTag[9];   // key input only
  char TagVon[9];   // attendance begin, date
  char TagUhr[7];   // attendance begin, time
  char TagBis[9];   // attendance end, date
  char TagEnd[7];   // attendance end, time
  char TagTgb[6];
  int32_t TagOne;
};

struct BupRec {  // Kvs328Bup, booking pairs
  char BupPnr[9];
  char BupVon[9];
  char BupUhr[7];
  int32_t BupFkt;
  char BupBis[9];
  char BupEnd[7];
  int32_t BupFfk;
  int32_t BupTvo;   // begin, minutes since midnight
  int32_t BupTbi;   // end, minutes since midnight
  int32_t BupAvo;
  int32_t BupAbi;
  int32_t BupWzv;
  int32_t BupWzb;
};

struct GazRec {  // Kvs322Gaz, personal frames of a day
  char GazPnr[9];
  char GazDtm[9];
  int32_t GazMav;
  int32_t GazMab;
  int32_t GazNov;
  int32_t GazNob;
  int32_t GazKev;
  int32_t GazGlv;
  int32_t GazGlb;
  int32_t GazKeb;
  int32_t GazSol;
};

struct PseRec {  // Kvs143Pse, break models
  char PseNum[6];
  int32_t PseLfd;
  int32_t PseVon;   // minutes since midnight
  int32_t PseBis;   // minutes since midnight
  int32_t PseMin;
  int32_t PseMax;
  int32_t PseInt;
  int32_t PsePse;
};

struct GpsRec {  // Kvs323Gps, personal break windows
  char GpsPnr[9];
  char GpsDtm[9];
  int32_t GpsLfd;
  int32_t GpsVon;   // minutes since midnight
  int32_t GpsBis;   // minutes since midnight
  int32_t GpsMin;
  int32_t GpsMax;
  int32_t GpsInt;
  int32_t GpsPse;
};

struct MltRec {  // Kvs561Mlt, work list; key: MltErf, MltDat, MltLfn
  char MltErf[9];   // list owner, "Nza_MPA"
  char MltDat[15];  // run stamp of the pass, stored as text
  int32_t MltLfn;
  char MltObj[4];
  char MltPnr[9];
  char MltApl[11];
  char MltApk[13];
  char MltApp[6];
  char Mlt00E[2];
  char Mlt00R[2];
  char Mlt00A[2];
  char Mlt00S[2];
  char Mlt00U[2];
  char MltBkg[2];   // event code, first character
  char MltPbe[2];   // event code, second character
  char MltArg[11];
  char MltEmo[11];
  char MltTtp[4];
  int32_t MltWoc;
  int32_t MltWtg;
  int32_t MltJtg;
  char MltJwo[5];
  char MltMdtDate[9];
  char MltMdtTime[7];
  char MltUbg[6];
};

// The per-person-day context. Its leading fields are the row of the daily time model (Kvs329Ztg joined
// with Kvs140Azv and the calendar), which Ztg_PnrTag_Read fills directly; the last four are the results
// of the work-list build.
struct PersonDay {
  char ZtgPnr[9];
  char ZtgVon[9];   // the day, yyyymmdd
  char ZtgAzt[6];   // rule number; the read delivers up to 7 characters, the context keeps 5
  char AzvPsm[6];   // break model
  int32_t AzvMav;   // minutes since midnight
  int32_t AzvMab;
  int32_t AzvNov;   // target begin, minutes
  int32_t AzvNob;   // target end, minutes
  int32_t AzvGlv;
  int32_t AzvGlb;
  int32_t AzvKev;
  int32_t AzvKeb;
  int32_t AzvSol;   // target working time of the day
  int32_t BakWch;
  int32_t BakWtg;
  int32_t BakJtg;
  char ZtgTtp[4];
  char ZtgAgr[6];
  int32_t TgbFlag;
  int32_t BupFlag;
  int32_t ArbFlag;
  char TagText[21];
};

#endif  // QUINDREL_DB_DBCONV_H
