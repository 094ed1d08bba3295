#include "nzm/NzmTag.h"

#include <cstring>
#include <string>

#include "db/DbDb.h"
#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "db/DbProt.h"
#include "nzm/DayMoments.h"
#include "nzm/MinSec.h"
#include "nzm/Mlt.h"
#include "nzm/MltAufbau.h"
#include "nzm/NzmObserver.h"
#include "nzm/NzmEval.h"
#include "nzm/NzmHandler.h"
#include "nzm/PersonDay.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"

void Nzm_TAG_Auswerten(const char* stamp, PersonDay* pd, const char* p5) {
  Prot_SetErf(p5);
  if (g_nzmObserver && g_nzmObserver->Pass) g_nzmObserver->Pass(g_nzmObserver->ctx, 'T');
  // The old day row goes whether or not this run writes a new one.
  Nza_TAG_Loeschen(pd);
  NzaRec tmpl;
  Nzm_TagVorlage(pd, &tmpl);
  Mlt_TAG_Auswerten(stamp, pd->ZtgVon, &tmpl);
}

// Deletes the day rows of pd's person-day. A night shift's day row starts at its first arrival, which
// may lie after midnight: so the rows starting on the day itself and on the next one are looked at, and
// Mom_DayRowBelongs says which of them are the person-day's.
void Nza_TAG_Loeschen(const PersonDay* pd) {
  const DayMoments& m = Mom_Of(pd);
  char next[9];
  Dat_SecToDate(Dat_DaysLater(m.Day, 1), next);  // the day after, whether or not the calendar holds it
  const char* days[2] = {pd->ZtgVon, next};
  for (const char* day : days) {
    NzaRec key;
    memset(&key, 0, sizeof key);
    key.NzaSa = 7;
    Db_Copy(key.NzaPnr, pd->ZtgPnr);
    Db_Copy(key.NzaDtmDate, day);
    Dat_MinToHms(pd->AzvMav, key.NzaDtmTime);  // carried along; the cursor selects by the day alone
    if (Nza_PnrTag_Open(&key) != kDbOk) continue;
    NzaRec row;
    memset(&row, 0, sizeof row);
    while (Nza_PnrTag_Read(&row) == kDbOk) {
      if (!Mom_DayRowBelongs(m, row)) continue;
      NzaRec del = row;
      Db_Later([&del] { return Nza_PKeyDel(&del); }, [](DbStatus status) {
        if (status != kDbOk) Msg_Fehler("Nza_TAG_Loeschen", "Nza_PKeyDel", status);
      });
    }
    Nza_PnrTag_Close();
  }
}

void Nzm_TagVorlage(const PersonDay* pd, NzaRec* tmpl) {
  memset(tmpl, 0, sizeof *tmpl);
  Db_Copy(tmpl->NzaPnr, pd->ZtgPnr);
  Db_Copy(tmpl->NzaEmo, pd->ZtgAgr);
  Db_Copy(tmpl->NzaTtp, pd->ZtgTtp);
  tmpl->NzaWoc = pd->BakWch;
  tmpl->NzaWtg = pd->BakWtg;
  tmpl->NzaJtg = pd->BakJtg;
  Db_Copy(tmpl->NzaJwo, pd->ZtgVon);  // the field holds 4 characters: the year
  tmpl->NzaSol = static_cast<double>(pd->AzvSol);  // whole minutes, 0 seconds
  Db_Copy(tmpl->NzaTnr, pd->TagText);
  Db_Copy(tmpl->NzaBmk, "BG");
  Db_Copy(tmpl->NzaEmk, "EG");
  Db_Copy(tmpl->NzaUbg, pd->TgbFlag ? "ABWS" : "0000");
  Db_Copy(tmpl->NzaErf, "Nza_MPA");
  // Where the calendar's numbers cannot tell the day from a neighbour, the row says whose it is.
  tmpl->NzaRf1 = Mom_Of(pd).Key;
}

void Mlt_TAG_Auswerten(const char* stamp, const char* day, const NzaRec* tmpl) {
  EvalState st = {};
  bool arrived = false, left = false;

  if (Mlt_ListeOpen(stamp) != kDbOk) return;
  MltRec e;
  memset(&e, 0, sizeof e);
  while (Mlt_ErfDat_Read(&e) == kDbOk) {
    const int64_t at = Mlt_Moment(e);
    if (strcmp(e.MltObj, "KM") == 0) {
      Evt_Kommen(st, e, at);
      if (!arrived) st.FrameBegin = at;
      arrived = true;
    } else if (strcmp(e.MltObj, "GH") == 0) {
      Evt_TagGehen(st, e, at);
      left = true;
    } else if (strcmp(e.MltObj, "BP") == 0) {
      Evt_PauseBeginn(st, e, at);
    } else if (strcmp(e.MltObj, "EP") == 0) {
      Evt_PauseEnde(st, e, at);
    }
  }
  Mlt_ErfDat_Close();
  if (!arrived || !left) return;
  Nzm_TagSumme(st, tmpl->NzaPnr, day);
  Nzm_TagWrite(st, tmpl);
}

void Evt_TagGehen(EvalState& st, const MltRec&, int64_t at) {
  if (Nzm_Idle(st)) {
    st.LastStamp = at;
    st.PresentFlag = 1;
  }
  st.CurStamp = at;
  st.FrameEnd = at;
  Nzm_Intervall(st);
  st.LastStamp = at;
  st.PresentFlag = 0;
}

void Nzm_TagSumme(EvalState& st, const char* pnr, const char* day) {
  for (const Nzm_Spalte& c : kNzmSpalten) st.*c.sec = 0;
  NzaRec key;
  memset(&key, 0, sizeof key);
  key.NzaSa = 6;
  Db_Copy(key.NzaPnr, pnr);
  // The step pass dates every step row on the person-day itself. The first arrival (FrameBegin) lies
  // on the next calendar day when a night shift's attendance starts after midnight; selecting by its
  // date would miss this day's step rows and sum those of the next person-day.
  Db_Copy(key.NzaDtmDate, day);
  if (Nza_PnrTag_Open(&key) != kDbOk) return;
  NzaRec row;
  memset(&row, 0, sizeof row);
  while (Nza_PnrTag_Read(&row) == kDbOk) {
    for (const Nzm_Spalte& c : kNzmSpalten) Nzm_SecAdd(&(st.*c.sec), MinSecToSec(row.*c.day));
    Pnr_MerkLoeschen(row);
  }
  Nza_PnrTag_Close();
}

void Pnr_MerkLoeschen(const NzaRec& row) {
  MrkRec mrk;
  memset(&mrk, 0, sizeof mrk);
  Db_Copy(mrk.MrkKng, "NZM");
  Db_Copy(mrk.MrkApl, "0000000000");
  Db_Copy(mrk.MrkApk, "000000000000");
  Db_Copy(mrk.MrkApp, "00000");
  Db_Copy(mrk.MrkPnr, row.NzaPnr);
  mrk.MrkBnr = 0;
  if (Mrk_PKeyRead(&mrk) != kDbOk) return;
  MrkRec del = mrk;
  Db_Later([&del] { return Mrk_PKeyDel(&del); }, [](DbStatus status) {
    if (status != kDbOk) Msg_Fehler("Get_MerkLoeschen", "Mrk_PKeyDel", status);
  });
}

void Nzm_TagWrite(const EvalState& st, const NzaRec* tmpl) {
  NzaRec row = *tmpl;
  row.NzaSa = 7;
  Db_Copy(row.NzaApl, "          ");
  Db_Copy(row.NzaApk, "            ");
  Db_Copy(row.NzaApp, "     ");
  Nzm_StampColumns(st.FrameBegin, row.NzaDtmDate, row.NzaDtmTime);
  Nzm_StampColumns(st.FrameEnd, row.NzaEdtDate, row.NzaEdtTime);
  row.NzaIst = SecToMinSec(st.IstSec);
  row.NzaPau = SecToMinSec(st.PauSec);
  for (const Nzm_Spalte& c : kNzmSpalten) row.*c.day = SecToMinSec(st.*c.sec);
  row.NzaGum = 0;
  row.NzaAum = 0;
  Db_Later([&row] { return Nza_PKeyIns(&row); }, [](DbStatus status) {
    if (status != kDbOk) Msg_Fehler("Nzm_TagWrite", "Nza_PKeyIns", status);
  });
}
