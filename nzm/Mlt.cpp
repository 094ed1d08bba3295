// Work-list entries (see Mlt.h).
#include "nzm/Mlt.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "db/DbDb.h"
#include "db/DbMlt.h"
#include "nzm/PersonDay.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"

void Mlt_Schluessel(MltRec* rec, const char* stamp) {
  Db_Copy(rec->MltErf, MLT_OWNER);
  Db_Copy(rec->MltDat, stamp);
}

DbStatus Mlt_ListeOpen(const char* stamp) {
  MltRec key;
  memset(&key, 0, sizeof key);
  Mlt_Schluessel(&key, stamp);
  return Mlt_ErfDat_Open(&key, key.MltDat);
}

int32_t Mlt_Zaehler(const char* stamp) {
  MltRec key;
  memset(&key, 0, sizeof key);
  Mlt_Schluessel(&key, stamp);
  int32_t counter = 0;
  Mlt_MaxLfn(key.MltDat, key.MltErf, &counter);
  return counter;
}

void Mlt_Beginn(MltRec* rec, const char* stamp, const PersonDay* pd) {
  memset(rec, 0, sizeof *rec);
  Mlt_Schluessel(rec, stamp);
  Db_Copy(rec->MltPnr, pd->ZtgPnr);
  Db_Copy(rec->MltArg, pd->ZtgAzt);
  Db_Copy(rec->MltEmo, pd->ZtgAgr);
  Db_Copy(rec->MltTtp, pd->ZtgTtp);
  rec->MltWoc = pd->BakWch;
  rec->MltWtg = pd->BakWtg;
  rec->MltJtg = pd->BakJtg;
  Db_Copy(rec->MltJwo, pd->ZtgVon);  // the field holds 4 characters: the year
}

int32_t Mlt_Minuten(int32_t minutes) {
  if (minutes < 0) return 0;
  if (minutes > 1440) return 1440;
  return minutes;
}

void Mlt_Stempel(const char* date, int32_t minutes, char* out) {
  char time[7];
  Dat_MinToHms(Mlt_Minuten(minutes), time);
  Mlt_StempelAus(date, time, out);
}

void Mlt_StempelAus(const char* date, const char* time, char* out) {
  Dat_JoinStamp(date, time, out);
}

int64_t Mlt_Moment(const MltRec& e) {
  char at[16];
  Mlt_StempelAus(e.MltMdtDate, e.MltMdtTime, at);
  return Dat_StampSec(at);
}

DbStatus Mlt_Schreiben(MltRec* rec, int32_t lfn, const char* stamp, const char* funktion, const char* message,
                       bool* stored) {
  rec->MltLfn = lfn;
  char date[9];
  snprintf(date, sizeof date, "%.8s", stamp);
  Db_Copy(rec->MltMdtDate, date);
  Db_Copy(rec->MltMdtTime, strlen(stamp) > 8 ? stamp + 8 : "");

  // A NULL date in a source row would give an entry without a time, which sorts first on one backend
  // and last on the other; such an entry is refused like a failed insert.
  char iso[20];
  char joined[15];
  Mlt_StempelAus(rec->MltMdtDate, rec->MltMdtTime, joined);
  // Not a failed write: a step still running has no end, every night, and must not turn a run's strict
  // exit code to 3; the entry is reported and left out.
  if (Db_StampToIso(joined, iso) != kDbOk) {
    Msg_Fehler(funktion, message, kDbBadStamp);
    return kDbBadStamp;
  }
  // The status as far as it is known when Db_Later returns.
  auto status = std::make_shared<DbStatus>(kDbOk);
  std::string f = funktion, m = message;
  Db_Later([rec] { return Mlt_PKeyIns(rec); },
           [status, f, m, stored](DbStatus st) {
             *status = st;
             if (st != kDbOk) Msg_Fehler(f.c_str(), m.c_str(), st);
             else if (stored) *stored = true;
           });
  return *status;
}

DbStatus Mlt_Eintragen(MltRec* rec, int32_t* counter, const char* stamp, const char* funktion,
                       const char* message, bool* stored) {
  *counter += 1;
  return Mlt_Schreiben(rec, *counter, stamp, funktion, message, stored);
}
