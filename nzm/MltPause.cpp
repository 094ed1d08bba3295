// Break entries of the work list from the break model, and the merge pass that joins overlapping
// booked and model breaks into one.
#include <cstdio>
#include <cstring>

#include "db/DbDb.h"
#include "db/DbMlt.h"
#include "db/DbTag.h"
#include "nzm/DayMoments.h"
#include "nzm/Mlt.h"
#include "nzm/MltAufbau.h"
#include "nzm/PersonDay.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"

static const char kFunktion[] = "Mlt_PA_Pausen_PZM";

// Removes repeated codes from the list as it stands: the later of two equal codes goes, except for
// "EP", where the earlier goes, so a run of breaks keeps its first begin and its last end.
static void PausenMischen(const char* stamp) {
  if (Mlt_ListeOpen(stamp) != kDbOk) return;
  MltRec prev;
  MltRec entry;
  memset(&prev, 0, sizeof prev);
  memset(&entry, 0, sizeof entry);
  char prevCode[4] = "   ";
  while (Mlt_ErfDat_Read(&entry) == kDbOk) {
    if (strcmp(entry.MltObj, prevCode) == 0) {
      MltRec gone = strcmp(entry.MltObj, "EP") == 0 ? prev : entry;
      Db_Later([&gone] { return Mlt_EntryDel(&gone); }, [](DbStatus status) {
        if (status != kDbOk) Msg_Fehler(kFunktion, "Mlt_PKeyDel", status);
      });
    }
    prev = entry;
    Db_Copy(prevCode, entry.MltObj);
  }
  Mlt_ErfDat_Close();
}

void Mlt_PA_Pausen_PZM(const char* stamp, const PersonDay* pd, int32_t* counter) {
  if (pd->AzvPsm[0] != '\0') {
    const DayMoments& m = Mom_Of(pd);
    MltRec rec;
    Mlt_Beginn(&rec, stamp, pd);
    PseRec pse;
    memset(&pse, 0, sizeof pse);
    Pse_PKey_Open(pd->AzvPsm);  // a failed open shows as a failed first fetch
    DbStatus status;
    while ((status = Pse_PKey_Read(&pse)) == kDbOk) {
      int32_t von = pse.PseVon;
      int32_t bis = pse.PseBis;
      GpsRec gps;
      memset(&gps, 0, sizeof gps);
      Db_Copy(gps.GpsPnr, pd->ZtgPnr);
      Db_Copy(gps.GpsDtm, pd->ZtgVon);
      gps.GpsLfd = pse.PseLfd;
      if (Gps_PKeyRead(&gps) == kDbOk) {
        von = gps.GpsVon;
        bis = gps.GpsBis;
      }
      char at[15];
      Dat_SecToStamp(Mom_Break(m, von), at);
      Db_Copy(rec.MltObj, "BP");
      Mlt_Eintragen(&rec, counter, at, kFunktion, "Mlt_PKeyIns(MSK_BP)");
      Dat_SecToStamp(Mom_Break(m, bis), at);
      Db_Copy(rec.MltObj, "EP");
      Mlt_Eintragen(&rec, counter, at, kFunktion, "Mlt_PKeyIns(MSK_EP)");
    }
    Pse_PKey_Close();
    if (status != kDbNoData) Msg_Fehler(kFunktion, "Cursor: Pse_PKey_Read()", status);
  }
  PausenMischen(stamp);
}
