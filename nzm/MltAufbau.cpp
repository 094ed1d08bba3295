// The day check, the build and the cleanup of a person-day's work list.
#include "nzm/MltAufbau.h"

#include <cstdio>
#include <cstring>

#include "db/DbErr.h"
#include "db/DbMlt.h"
#include "db/DbProt.h"
#include "db/DbTag.h"
#include "nzm/Mlt.h"
#include "nzm/PersonDay.h"
#include "runtime/Msg.h"

void Nzm_Zeitmodell(const ZtgRec& ztg, PersonDay* pd) {
  Db_Copy(pd->ZtgPnr, ztg.ZtgPnr);
  Db_Copy(pd->ZtgVon, ztg.ZtgVon);
  Db_Copy(pd->ZtgAzt, ztg.ZtgAzt);  // the context keeps 5 of the 7 characters
  Db_Copy(pd->AzvPsm, ztg.AzvPsm);
  pd->AzvMav = ztg.AzvMav;
  pd->AzvMab = ztg.AzvMab;
  pd->AzvNov = ztg.AzvNov;
  pd->AzvNob = ztg.AzvNob;
  pd->AzvGlv = ztg.AzvGlv;
  pd->AzvGlb = ztg.AzvGlb;
  pd->AzvKev = ztg.AzvKev;
  pd->AzvKeb = ztg.AzvKeb;
  pd->AzvSol = ztg.AzvSol;
  pd->BakWch = ztg.BakWch;
  pd->BakWtg = ztg.BakWtg;
  pd->BakJtg = ztg.BakJtg;
  Db_Copy(pd->ZtgTtp, ztg.ZtgTtp);
  Db_Copy(pd->ZtgAgr, ztg.ZtgAgr);
  // A new day model starts the build afresh.
  pd->TgbFlag = 0;
  pd->BupFlag = 0;
  pd->ArbFlag = 0;
  Db_Copy(pd->TagText, "********************");
}

DbStatus Mlt_TimeModelRead(PersonDay* pd) {
  // The read overwrites the context; keep person and day for the frame lookup.
  char pnr[9];
  char day[9];
  Db_Copy(pnr, pd->ZtgPnr);
  Db_Copy(day, pd->ZtgVon);

  DbStatus status = Ztg_PnrTag_Open(pnr, day);
  if (status != kDbOk) return status < 0 ? status : kDbOther;
  ZtgRec ztg;
  status = kDbNoData;
  if (Ztg_PnrTag_Read(&ztg) == kDbOk) {
    Nzm_Zeitmodell(ztg, pd);
    status = kDbOk;
  }
  Ztg_PnrTag_Close();

  GazRec gaz;
  memset(&gaz, 0, sizeof gaz);
  Db_Copy(gaz.GazPnr, pnr);
  Db_Copy(gaz.GazDtm, day);
  if (Gaz_PKeyRead(&gaz) == kDbOk) {
    pd->AzvMav = gaz.GazMav;
    pd->AzvMab = gaz.GazMab;
    pd->AzvNov = gaz.GazNov;
    pd->AzvNob = gaz.GazNob;
  }
  return status;
}

int PA_TagPruefen(PersonDay* pd) {
  DbStatus status = Mlt_TimeModelRead(pd);
  if (status < 0) {
    // Without the time model the context still holds another day's values; computing the day with
    // them would write a wrong day, so the day is left out and the failure reported.
    Msg_Fehler("PA_TagPruefen", "Ztg_PnrTag_Open", status);
    return 0;
  }
  if (status != kDbOk) {
    Prot_Zeile(7004, pd->ZtgPnr, pd->ZtgVon);
    return 0;
  }
  return 1;
}

void Mlt_PA_Aufbau(const char* stamp, PersonDay* pd, int steps) {
  int32_t counter = Mlt_Zaehler(stamp);
  Mlt_PA_Daten_PZM(stamp, pd, &counter);
  Mlt_PA_Pausen_PZM(stamp, pd, &counter);
  if (steps) Mlt_PA_Schritte(stamp, pd, &counter);
}

void Mlt_PA_Schritte(const char* stamp, PersonDay* pd, int32_t* counter) {
  Mlt_PA_MapStatus(stamp, pd, counter);
  Mlt_PA_ArbSchritte(stamp, pd, counter);
}

bool Mlt_PA_Loeschen(const char* stamp) {
  // One delete of the whole list leaves what deleting entry by entry leaves, with one statement instead
  // of one per entry; a failure leaves the list whole rather than in part.
  DbStatus st = Mlt_ErfDat_Del(MLT_OWNER, stamp);
  return st == kDbOk || st == kDbNoData;
}
