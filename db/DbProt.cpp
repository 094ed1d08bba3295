// The protocol writer.
#include "db/DbProt.h"

#include <cstdio>
#include <cstring>

#include "db/DbErr.h"
#include "db/DbSession.h"
#include "runtime/Msg.h"

char ProtErf[10] = "";

void Prot_SetErf(const char* p5) { snprintf(ProtErf, sizeof ProtErf, "%s", p5 ? p5 : ""); }

void Write_Protokoll(ErrRec* rec) {
  snprintf(rec->ErrPgm, sizeof rec->ErrPgm, "%s", "Nza_MPA");
  // ErrErf holds 8 characters; a 9-character recorder text keeps its first 8 (the column has no room
  // for more, and a cut text is better than a lost row).
  snprintf(rec->ErrErf, sizeof rec->ErrErf, "%s", ProtErf);
  snprintf(rec->ErrBer, sizeof rec->ErrBer, "%s", "BDE");
  snprintf(rec->ErrFun, sizeof rec->ErrFun, "%s", "NZM");

  Db_Later([rec] { return Err_PKeyIns(rec); }, [](DbStatus status) {
    if (status != 0) Msg_Fehler("Write_Protokoll", "Err_PKeyIns", status);
  });
}

void Prot_Zeile(int32_t fnr, const char* pnr, const char* day, const char* apl, const char* apk,
                const char* app) {
  ErrRec err;
  memset(&err, 0, sizeof err);
  Db_Copy(err.ErrPnr, pnr);
  snprintf(err.ErrEdt, sizeof err.ErrEdt, "%8s%6s", day, "000001");
  Db_Copy(err.ErrApl, apl);
  Db_Copy(err.ErrApk, apk);
  Db_Copy(err.ErrApp, app);
  err.ErrFnr = fnr;
  Write_Protokoll(&err);
}
