#include "nzm/NzmEval.h"

#include <cstring>

#include "db/DbDb.h"
#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "db/DbProt.h"
#include "nzm/DayMoments.h"
#include "nzm/Mlt.h"
#include "nzm/MltAufbau.h"
#include "nzm/NzmObserver.h"
#include "nzm/NzmHandler.h"
#include "nzm/NzmSteps.h"
#include "nzm/PersonDay.h"
#include "nzm/StepOwner.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"

typedef void (*EvtHandler)(EvalState&, const MltRec&, int64_t);

// The dispatch table of the step pass. An entry's code is compared as a whole string; a code in no
// row, the empty code included, is skipped.
static const struct {
  const char* code;
  EvtHandler handler;
} kDispatch[] = {
    {"KM", Evt_Kommen},      {"GH", Evt_Gehen},       {"AB", Evt_Beginn},      {"PA", Evt_Beginn},
    {"BG", Evt_Beginn},      {"AE", Evt_Ende},        {"AT", Evt_Ende},        {"EG", Evt_Ende},
    {"PE", Evt_Ende},        {"BP", Evt_PauseBeginn}, {"EP", Evt_PauseEnde},   {"PU", Evt_UntBeginn},
    {"AU", Evt_UntBeginn},   {"UG", Evt_UntBeginn},   {"PW", Evt_UntEnde},     {"AW", Evt_UntEnde},
    {"WG", Evt_UntEnde},
};

void Nzm_PA_Auswerten(const char* stamp, PersonDay* pd, const char* p5) {
  Prot_SetErf(p5);
  if (g_nzmObserver && g_nzmObserver->Pass) g_nzmObserver->Pass(g_nzmObserver->ctx, 'S');
  // First delete, then write: no value of an earlier run may stay in this run's step rows.
  Nza_PA_Loeschen(pd);
  Mlt_PA_Auswerten(stamp, pd);
}

void Nza_PA_Loeschen(const PersonDay* pd) {
  NzaRec key;
  memset(&key, 0, sizeof key);
  key.NzaSa = 6;
  Db_Copy(key.NzaPnr, pd->ZtgPnr);
  Db_Copy(key.NzaDtmDate, pd->ZtgVon);
  Dat_MinToHms(pd->AzvMav, key.NzaDtmTime);  // carried along; the cursor selects by the day alone
  if (Nza_PnrTag_Open(&key) != kDbOk) return;
  NzaRec row;
  memset(&row, 0, sizeof row);
  while (Nza_PnrTag_Read(&row) == kDbOk) {
    NzaRec del = row;
    Db_Later([&del] { return Nza_PKeyDel(&del); }, [](DbStatus status) {
      if (status != kDbOk) Msg_Fehler("Nza_PA_Loeschen", "Nza_PKeyDel", status);
    });
  }
  Nza_PnrTag_Close();
}

void Mlt_PA_Auswerten(const char* stamp, const PersonDay* pd) {
  Arb_Leeren();
  // Steps shared with other days only as the build of this person-day resolved them.
  if (!Own_ResolvedFor(pd)) Own_Begin();
  EvalState st = {};
  const DayMoments& m = Mom_Of(pd);
  st.FrameBegin = m.FrameBegin;
  st.FrameEnd = m.FrameEnd;

  if (Mlt_ListeOpen(stamp) != kDbOk) return;
  MltRec entry;
  memset(&entry, 0, sizeof entry);
  // A fetch error ends the walk like the end of the list; time accounted since the last distribution
  // is dropped with the state.
  while (Mlt_ErfDat_Read(&entry) == kDbOk) {
    const int64_t at = Mlt_Moment(entry);
    Nzm_OwnerChanges(st, at);
    for (const auto& d : kDispatch) {
      if (strcmp(entry.MltObj, d.code) == 0) {
        d.handler(st, entry, at);
        break;
      }
    }
  }
  Mlt_ErfDat_Close();
  Arb_WriteKeptRows();
}
