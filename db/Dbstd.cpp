// Master data and run parameters: personnel, run control, order headers, and the calendar lookup.
//
// Every operation copies its inputs into this unit's host values, runs its statement with them and copies
// the outputs back from them. Date columns are compared as values (an index can serve them); texts bind
// as they stand, and an empty text is stored as the empty text, while an empty date binds NULL.
#include "db/Dbstd.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "db/DbBackend.h"
#include "db/DbRow.h"
#include "runtime/Dat.h"

namespace {

using namespace DbRow;

// The unit's host values.
struct Host {
  // Prv
  char PrvFirst[9];
  char PrvLast[9];
  char PrvPnr[9];
  char PrvGvo[9];
  char PrvGbi[9];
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
  char PrvAvn[15];
  char PrvAbi[15];
  int32_t PrvApl, PrvApp, PrvPzm;
  int16_t PrvSta;
  char PrvErf[9];
  char PrvNam[51];
  char PrvStr[51];
  char PrvOrt[51];

  // Nzp
  int32_t NzpAkz;
  char NzpGvn[9];
  char NzpGbi[9];
  int32_t NzpAak, NzpAwt, NzpKjh, NzpKmn, NzpKwo, NzpKtg, NzpAan, NzpVfh, NzpNfh;
  char NzpAus[9];
  int32_t NzpMrk;

  // Apk
  char ApkApk[13];
  char ApkBz1[31];
  char ApkBz2[31];
  char ApkTxt[11];
  int16_t ApkSts, ApkSis;
  char ApkKun[8];
  char ApkKb1[31];
  char ApkKb2[31];
  char ApkBgs[9];
  char ApkEns[9];
  int16_t ApkAfo, ApkEaf;
  char ApkTnr[21];
  char ApkTb1[31];
  char ApkTb2[31];
  double ApkSme, ApkIme;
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

  // Bak
  char BakDay[9];
  int32_t BakOffset;
  char BakDtm[9];
  int32_t BakJhr, BakMon, BakTag, BakWch, BakWtg, BakJtg;
};

Host h;  // kept between calls; nothing clears it

std::unique_ptr<DbRows> g_prv;  // the personnel cursor

// A date "yyyymmdd" as the midnight it names: 0 and iso set; 1 when it is empty (NULL); kDbBadStamp
// when it is no date of that form.
DbStatus DateIso(const char* date, char* iso) {
  if (!*date) return 1;
  if (strlen(date) != kLenDate) return kDbBadStamp;
  return Db_StampToIso(date, iso);
}

// The number written by n digits.
int Num(const char* s, int n) {
  int v = 0;
  for (int i = 0; i < n; i++) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Prv: personnel

static DbStmt kPrvPnr = DB_STMT(
    "Prv_Pnr_Open",
    "select PrvPnr,PrvGvo,PrvGbi,PrvBer,PrvKst,PrvFbe,PrvMmb,PrvZf1,PrvZf2,PrvZf3,PrvDna,PrvDwn,PrvAwa,"
    "PrvAwn,PrvAnw,PrvAvn,PrvAbi,PrvApl,PrvApp,PrvPzm,PrvSta,PrvErf,PrvNam,PrvStr,PrvOrt from Kvs510Prv "
    "where PrvPnr>=$1 and PrvPnr<=$2 and ({d:PrvGvo}<={today} or PrvGvo is null) order by PrvPnr");

DbStatus Prv_Pnr_Open(const char* first, const char* last) {
  Db_Copy(h.PrvFirst, first);
  Db_Copy(h.PrvLast, last);
  DbArg a[] = {DbArgText(h.PrvFirst), DbArgText(h.PrvLast)};
  g_prv.reset();
  return Db_Query(kPrvPnr, a, 2, &g_prv);
}

DbStatus Prv_Pnr_Read(PrvRec* rec) {
  if (!g_prv) return kDbOther;  // a cursor that is not open: an error, not the end of its rows
  if (!g_prv->Next()) return kDbNoData;
  Cols k{g_prv.get(), 0, "Prv_Pnr_Read"};
  Get(k, h.PrvPnr); GetDate(k, h.PrvGvo); GetDate(k, h.PrvGbi); Get(k, h.PrvBer); Get(k, h.PrvKst);
  Get(k, h.PrvFbe); Get(k, h.PrvMmb); Get(k, h.PrvZf1); Get(k, h.PrvZf2); Get(k, h.PrvZf3);
  Get(k, h.PrvDna); Get(k, h.PrvDwn); Get(k, h.PrvAwa); Get(k, h.PrvAwn); Get(k, h.PrvAnw);
  GetStamp(k, h.PrvAvn); GetStamp(k, h.PrvAbi); Get(k, h.PrvApl); Get(k, h.PrvApp); Get(k, h.PrvPzm);
  Get(k, h.PrvSta); Get(k, h.PrvErf); Get(k, h.PrvNam); Get(k, h.PrvStr); Get(k, h.PrvOrt);
  if (k.st) return k.st;
  Put(rec->PrvPnr, h.PrvPnr);
  Put(rec->PrvGvo, h.PrvGvo);
  Put(rec->PrvGbi, h.PrvGbi);
  rec->PrvBer = h.PrvBer;
  Put(rec->PrvKst, h.PrvKst);
  Put(rec->PrvFbe, h.PrvFbe);
  rec->PrvMmb = h.PrvMmb;
  Put(rec->PrvZf1, h.PrvZf1);
  Put(rec->PrvZf2, h.PrvZf2);
  Put(rec->PrvZf3, h.PrvZf3);
  Put(rec->PrvDna, h.PrvDna);
  Put(rec->PrvDwn, h.PrvDwn);
  rec->PrvAwa = h.PrvAwa;
  Put(rec->PrvAwn, h.PrvAwn);
  rec->PrvAnw = h.PrvAnw;
  Put(rec->PrvAvn, h.PrvAvn);
  Put(rec->PrvAbi, h.PrvAbi);
  rec->PrvApl = h.PrvApl;
  rec->PrvApp = h.PrvApp;
  rec->PrvPzm = h.PrvPzm;
  rec->PrvSta = h.PrvSta;
  Put(rec->PrvErf, h.PrvErf);
  Put(rec->PrvNam, h.PrvNam);
  Put(rec->PrvStr, h.PrvStr);
  Put(rec->PrvOrt, h.PrvOrt);
  return kDbOk;
}

int32_t Prv_Pnr_Count() { return g_prv ? (int32_t)g_prv->Count() : 0; }

DbStatus Prv_Pnr_Close() {
  if (!g_prv) return kDbOther;
  g_prv.reset();
  return kDbOk;
}

// ---------------------------------------------------------------------------------------------------
// Nzp: run control

// Both validity comparisons are strict: a row that begins or ends today is not valid today.
static DbStmt kNzpRead = DB_STMT(
    "Nzp_PKeyReadk",
    "select NzpAkz,NzpGvn,NzpGbi,NzpAak,NzpAwt,NzpKjh,NzpKmn,NzpKwo,NzpKtg,NzpAan,NzpVfh,NzpNfh,NzpAus,"
    "NzpMrk from Kvs591Nzp where NzpAkz=$1 and {d:NzpGvn}<{today} and {d:NzpGbi}>{today}");

static DbStmt kNzpUpd = DB_STMT(
    "Nzp_PKeyUpd",
    "update KVS591Nzp set NzpAdt={sysdate},NzpAan=$1,NzpVfh=$2,NzpNfh=$3,NzpAus=$4 where NzpAkz=$5 and "
    "{d:NzpGvn}=$6 and {d:NzpGbi}=$7");

DbStatus Nzp_PKeyReadk(NzpRec* rec) {
  h.NzpAkz = rec->NzpAkz;
  DbArg a[] = {DbArgInt(h.NzpAkz)};
  std::unique_ptr<DbRows> rows;
  DbStatus st = Db_Query(kNzpRead, a, 1, &rows);
  if (st) return st;
  if (!rows->Next()) return kDbNoData;
  Cols k{rows.get(), 0, "Nzp_PKeyReadk"};
  Get(k, h.NzpAkz); GetDate(k, h.NzpGvn); GetDate(k, h.NzpGbi); Get(k, h.NzpAak); Get(k, h.NzpAwt);
  Get(k, h.NzpKjh); Get(k, h.NzpKmn); Get(k, h.NzpKwo); Get(k, h.NzpKtg); Get(k, h.NzpAan);
  Get(k, h.NzpVfh); Get(k, h.NzpNfh); Get(k, h.NzpAus); Get(k, h.NzpMrk);
  if (k.st) return k.st;
  if (rows->Next()) return kDbTooManyRows;  // two rows valid today: none is taken
  rec->NzpAkz = h.NzpAkz;
  Put(rec->NzpGvn, h.NzpGvn);
  Put(rec->NzpGbi, h.NzpGbi);
  rec->NzpAak = h.NzpAak;
  rec->NzpAwt = h.NzpAwt;
  rec->NzpKjh = h.NzpKjh;
  rec->NzpKmn = h.NzpKmn;
  rec->NzpKwo = h.NzpKwo;
  rec->NzpKtg = h.NzpKtg;
  rec->NzpAan = h.NzpAan;
  rec->NzpVfh = h.NzpVfh;
  rec->NzpNfh = h.NzpNfh;
  Put(rec->NzpAus, h.NzpAus);
  rec->NzpMrk = h.NzpMrk;
  return kDbOk;
}

// NzpAus holds 8 characters: a 9-character recorder text was cut when it was put into the record.
DbStatus Nzp_PKeyUpd(NzpRec* rec) {
  h.NzpAan = rec->NzpAan;
  h.NzpVfh = rec->NzpVfh;
  h.NzpNfh = rec->NzpNfh;
  Db_Copy(h.NzpAus, rec->NzpAus);
  h.NzpAkz = rec->NzpAkz;
  Db_Copy(h.NzpGvn, rec->NzpGvn);
  Db_Copy(h.NzpGbi, rec->NzpGbi);
  char gvn[20], gbi[20];
  DbStatus sv = DateIso(h.NzpGvn, gvn), sb = DateIso(h.NzpGbi, gbi);
  if (sv < 0) return sv;
  if (sb < 0) return sb;
  // An empty validity date is NULL and matches no row.
  DbArg a[] = {DbArgInt(h.NzpAan), DbArgInt(h.NzpVfh), DbArgInt(h.NzpNfh), DbArgText(h.NzpAus),
               DbArgInt(h.NzpAkz), sv ? DbArgNull() : DbArgText(gvn), sb ? DbArgNull() : DbArgText(gbi)};
  return Db_Write(kNzpUpd, a, 7);
}

// ---------------------------------------------------------------------------------------------------
// Apk: order headers

static DbStmt kApkRead = DB_STMT(
    "Apk_PKeyReadk",
    "select ApkApk,ApkBz1,ApkBz2,ApkTxt,ApkSts,ApkSis,ApkKun,ApkKb1,ApkKb2,ApkBgs,ApkEns,ApkAfo,ApkEaf,"
    "ApkTnr,ApkTb1,ApkTb2,ApkSme,ApkIme,ApkMee,ApkBdi,ApkEdi,ApkFbe,ApkKst,ApkZf1,ApkZf2,ApkZf3,ApkKnz,"
    "ApkSsn,ApkDna,ApkDwn,ApkSta,ApkErf,ApkAba from Kvs501Apk where ApkApk=$1");

DbStatus Apk_PKeyReadk(ApkRec* rec) {
  Db_Copy(h.ApkApk, rec->ApkApk);
  DbArg a[] = {DbArgText(h.ApkApk)};
  std::unique_ptr<DbRows> rows;
  DbStatus st = Db_Query(kApkRead, a, 1, &rows);
  if (st == kDbOk) st = rows->Next() ? kDbOk : kDbNoData;
  if (st == kDbOk) {
    Cols k{rows.get(), 0, "Apk_PKeyReadk"};
    Get(k, h.ApkApk); Get(k, h.ApkBz1); Get(k, h.ApkBz2); Get(k, h.ApkTxt); Get(k, h.ApkSts);
    Get(k, h.ApkSis); Get(k, h.ApkKun); Get(k, h.ApkKb1); Get(k, h.ApkKb2); GetDate(k, h.ApkBgs);
    GetDate(k, h.ApkEns); Get(k, h.ApkAfo); Get(k, h.ApkEaf); Get(k, h.ApkTnr); Get(k, h.ApkTb1);
    Get(k, h.ApkTb2); Get(k, h.ApkSme); Get(k, h.ApkIme); Get(k, h.ApkMee);
    GetDateTime(k, h.ApkBdiDate, h.ApkBdiTime); GetDateTime(k, h.ApkEdiDate, h.ApkEdiTime);
    Get(k, h.ApkFbe); Get(k, h.ApkKst); Get(k, h.ApkZf1); Get(k, h.ApkZf2); Get(k, h.ApkZf3);
    Get(k, h.ApkKnz); Get(k, h.ApkSsn); Get(k, h.ApkDna); Get(k, h.ApkDwn); Get(k, h.ApkSta);
    Get(k, h.ApkErf); Get(k, h.ApkAba);
    st = k.st;
    if (st == kDbOk && rows->Next()) st = kDbTooManyRows;
  }
  // The key comes back from the host value whatever the status.
  Put(rec->ApkApk, h.ApkApk);
  if (st != kDbOk) {
    ApkRec cleared;
    memset(&cleared, 0, sizeof cleared);
    memcpy(cleared.ApkApk, rec->ApkApk, sizeof cleared.ApkApk);
    *rec = cleared;
    return st;
  }
  Put(rec->ApkBz1, h.ApkBz1);
  Put(rec->ApkBz2, h.ApkBz2);
  Put(rec->ApkTxt, h.ApkTxt);
  rec->ApkSts = h.ApkSts;
  rec->ApkSis = h.ApkSis;
  Put(rec->ApkKun, h.ApkKun);
  Put(rec->ApkKb1, h.ApkKb1);
  Put(rec->ApkKb2, h.ApkKb2);
  Put(rec->ApkBgs, h.ApkBgs);
  Put(rec->ApkEns, h.ApkEns);
  rec->ApkAfo = h.ApkAfo;
  rec->ApkEaf = h.ApkEaf;
  Put(rec->ApkTnr, h.ApkTnr);
  Put(rec->ApkTb1, h.ApkTb1);
  Put(rec->ApkTb2, h.ApkTb2);
  rec->ApkSme = h.ApkSme;
  rec->ApkIme = h.ApkIme;
  Put(rec->ApkMee, h.ApkMee);
  Put(rec->ApkBdiDate, h.ApkBdiDate);
  Put(rec->ApkBdiTime, h.ApkBdiTime);
  Put(rec->ApkEdiDate, h.ApkEdiDate);
  Put(rec->ApkEdiTime, h.ApkEdiTime);
  Put(rec->ApkFbe, h.ApkFbe);
  Put(rec->ApkKst, h.ApkKst);
  Put(rec->ApkZf1, h.ApkZf1);
  Put(rec->ApkZf2, h.ApkZf2);
  Put(rec->ApkZf3, h.ApkZf3);
  Put(rec->ApkKnz, h.ApkKnz);
  rec->ApkSsn = h.ApkSsn;
  Put(rec->ApkDna, h.ApkDna);
  Put(rec->ApkDwn, h.ApkDwn);
  rec->ApkSta = h.ApkSta;
  Put(rec->ApkErf, h.ApkErf);
  rec->ApkAba = h.ApkAba;
  return kDbOk;
}

// ---------------------------------------------------------------------------------------------------
// Bak: one calendar day

static DbStmt kBakOffset = DB_STMT(
    "Bak_Offset_Read",
    "select BakDtm,BakJhr,BakMon,BakTag,BakWch,BakWtg,BakJtg from KvSystem.Kvs133Bak where {d:BakDtm}=$1");

DbStatus Bak_Offset_Read(const char* date, int32_t n, BakRec* rec) {
  Db_Copy(h.BakDay, date);
  h.BakOffset = n;
  char iso[20];
  DbStatus st = DateIso(h.BakDay, iso);
  if (st < 0) return st;
  DbArg a[1] = {DbArgNull()};  // an empty date is NULL: no day
  if (st == kDbOk) {
    // The day n days on, in whole days of the proleptic Gregorian calendar.
    int64_t y, m, d;
    int64_t day = Dat_DaysFromCivil(Num(iso, 4), Num(iso + 5, 2), Num(iso + 8, 2)) + n;
    Dat_CivilFromDays(day, &y, &m, &d);
    if (y < 1 || y > 9999) return kDbBadStamp;
    snprintf(iso, sizeof iso, "%04d-%02d-%02d 00:00:00", (int)y, (int)m, (int)d);
    a[0] = DbArgText(iso);
  }
  std::unique_ptr<DbRows> rows;
  st = Db_Query(kBakOffset, a, 1, &rows);
  if (st) return st;
  if (!rows->Next()) return kDbNoData;
  Cols k{rows.get(), 0, "Bak_Offset_Read"};
  GetDate(k, h.BakDtm); Get(k, h.BakJhr); Get(k, h.BakMon); Get(k, h.BakTag); Get(k, h.BakWch);
  Get(k, h.BakWtg); Get(k, h.BakJtg);
  if (k.st) return k.st;
  if (rows->Next()) return kDbTooManyRows;
  Put(rec->BakDtm, h.BakDtm);
  rec->BakJhr = h.BakJhr;
  rec->BakMon = h.BakMon;
  rec->BakTag = h.BakTag;
  rec->BakWch = h.BakWch;
  rec->BakWtg = h.BakWtg;
  rec->BakJtg = h.BakJtg;
  return kDbOk;
}
