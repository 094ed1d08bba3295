#include "driver/PzmKorr.h"

#include <cstdio>
#include <cstring>

#include "db/DbDb.h"
#include "db/DbMel.h"
#include "runtime/Msg.h"

// Both a failed insert and a failed read are reported with these texts.
static void LogFehler(DbStatus status) {
  Msg_Fehler("Mrk_PKeyIns()", "Fehler: Insert (Mrk_NzaPzmKorr)", status);
}

void Mrk_NzaPzmKorr(const char* day, const char* pnr) {
  NzaRec key;
  memset(&key, 0, sizeof key);
  key.NzaSa = 6;
  Db_Copy(key.NzaPnr, pnr);
  Db_Copy(key.NzaDtmDate, day);
  // A failed open shows as a failed first read.
  Nza_PnrTag_Open(&key);
  NzaRec row;
  memset(&row, 0, sizeof row);
  DbStatus status;
  while ((status = Nza_PnrTag_Read(&row)) == kDbOk) {
    MrkRec mrk;
    memset(&mrk, 0, sizeof mrk);
    Db_Copy(mrk.MrkKng, "NZA");
    Db_Copy(mrk.MrkApl, "0000000000");
    Db_Copy(mrk.MrkApk, row.NzaApk);
    Db_Copy(mrk.MrkApp, row.NzaApp);
    Db_Copy(mrk.MrkPnr, "00000000");
    snprintf(mrk.MrkMdt, sizeof mrk.MrkMdt, "%s%s", row.NzaDtmDate, row.NzaDtmTime);
    Db_Copy(mrk.MrkObj, "M_A");
    mrk.MrkBnr = 0;
    DbStatus ins = Db_WriteNow([&mrk] { return Mrk_PKeyIns(&mrk); });
    if (ins != kDbOk) LogFehler(ins);
  }
  Nza_PnrTag_Close();
  if (status != kDbNoData) LogFehler(status);
}
