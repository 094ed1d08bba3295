// Master data and run parameters: personnel (Kvs510Prv), run control (Kvs591Nzp) and order headers
// (Kvs501Apk).
//
// The rules common to every table operation are written once in DbMel.h. The operations here keep no
// host values between calls.
#ifndef QUINDREL_DB_DBSTD_H
#define QUINDREL_DB_DBSTD_H

#include "db/DbConv.h"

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

#endif  // QUINDREL_DB_DBSTD_H
