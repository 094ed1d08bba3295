// Work-step and interruption-step entries of the work list, from the result rows of kinds 1 and 2.
#include <cstdio>
#include <cstring>

#include "db/DbDb.h"
#include "db/DbErr.h"
#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "db/DbProt.h"
#include "nzm/DayMoments.h"
#include "nzm/Mlt.h"
#include "nzm/MltAufbau.h"
#include "nzm/PersonDay.h"
#include "nzm/StepOwner.h"
#include "runtime/Dat.h"

// The state flags of a step entry from the row's NzaRau.
static void SchrittFlags(const NzaRec* row, MltRec* rec) {
  Db_Copy(rec->Mlt00E, "0");
  Db_Copy(rec->Mlt00R, row->NzaRau == 1 ? "1" : "0");
  Db_Copy(rec->Mlt00A, row->NzaRau == 3 ? "1" : "0");
  Db_Copy(rec->Mlt00S, "0");
}

void Mlt_PA_ArbSchritte(const char* stamp, PersonDay* pd, int32_t* counter) {
  // The window of the day (the frame, widened); the cursor takes it as texts.
  const DayMoments& m = Mom_Of(pd);
  char from[15];
  char to[15];
  Dat_SecToStamp(m.StepFrom, from);
  Dat_SecToStamp(m.StepTo, to);
  bool stored = false;
  Own_Begin();

  char fromDate[9];
  char toDate[9];
  snprintf(fromDate, sizeof fromDate, "%.8s", from);
  snprintf(toDate, sizeof toDate, "%.8s", to);
  if (Nza_SA1_Pnr_Open(pd->ZtgPnr, fromDate, from + 8, toDate, to + 8) == kDbOk) {
    NzaRec w;
    memset(&w, 0, sizeof w);
    while (Nza_SA1_Pnr_Read(&w) == kDbOk) {
      MltRec rec;
      Mlt_Beginn(&rec, stamp, pd);
      Db_Copy(rec.MltApl, w.NzaApl);
      Db_Copy(rec.MltApk, w.NzaApk);
      Db_Copy(rec.MltApp, w.NzaApp);
      Db_Copy(rec.MltPnr, w.NzaPnr);
      SchrittFlags(&w, &rec);
      Own_Take(w);

      char at[15];
      Db_Copy(rec.MltObj, w.NzaBmk);
      Mlt_StempelAus(w.NzaDtmDate, w.NzaDtmTime, at);
      Mlt_Eintragen(&rec, counter, at, "Mlt_PA_ArbSchritte", "Mlt_PKeyIns(PA/BG)", &stored);

      Mlt_PA_UntSchritte(stamp, &w, counter);

      Db_Copy(rec.MltObj, w.NzaEmk);
      Mlt_StempelAus(w.NzaEdtDate, w.NzaEdtTime, at);
      Mlt_Eintragen(&rec, counter, at, "Mlt_PA_ArbSchritte", "Mlt_PKeyIns(PE/EG)", &stored);
    }
    Nza_SA1_Pnr_Close();
  }
  // Which of the steps other days take as well, and which of their seconds this day owns.
  Own_Resolve(pd);

  Db_Flush();  // every answer in: whether an entry was stored
  if (stored) {
    pd->ArbFlag = 1;
    return;
  }
  Prot_Zeile(7003, pd->ZtgPnr, pd->ZtgVon);
}

void Mlt_PA_UntSchritte(const char* stamp, const NzaRec* w, int32_t* counter) {
  if (Nza_SA2_Key_Open(w) != kDbOk) return;
  NzaRec row;
  memset(&row, 0, sizeof row);
  while (Nza_SA2_Key_Read(&row) == kDbOk) {
    // Interruption entries carry the calendar values of their own row and no time model.
    MltRec rec;
    memset(&rec, 0, sizeof rec);
    Mlt_Schluessel(&rec, stamp);
    Db_Copy(rec.MltApl, row.NzaApl);
    Db_Copy(rec.MltApk, row.NzaApk);
    Db_Copy(rec.MltApp, row.NzaApp);
    Db_Copy(rec.MltPnr, row.NzaPnr);
    SchrittFlags(&row, &rec);
    Db_Copy(rec.MltJwo, row.NzaJwo);
    Db_Copy(rec.MltTtp, row.NzaTtp);
    rec.MltWoc = row.NzaWoc;
    rec.MltWtg = row.NzaWtg;
    rec.MltJtg = row.NzaJtg;

    char at[15];
    Db_Copy(rec.MltObj, row.NzaBmk);
    Mlt_StempelAus(row.NzaDtmDate, row.NzaDtmTime, at);
    Mlt_Eintragen(&rec, counter, at, "Mlt_PA_UntSchritte", "Mlt_PKeyIns(PU/UG)");
    Db_Copy(rec.MltObj, row.NzaEmk);
    Mlt_StempelAus(row.NzaEdtDate, row.NzaEdtTime, at);
    Mlt_Eintragen(&rec, counter, at, "Mlt_PA_UntSchritte", "Mlt_PKeyIns(PW/WG)");
  }
  Nza_SA2_Key_Close();
}
