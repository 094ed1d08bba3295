// quindrel-admin explain: the computation of one person-day, watched and then rolled back.
#include "tools/Explain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "db/DbBak.h"
#include "db/DbDb.h"
#include "db/DbScratch.h"
#include "db/Dbstd.h"
#include "driver/NzmLauf.h"
#include "nzm/DayMoments.h"
#include "nzm/MinSec.h"
#include "nzm/Mlt.h"
#include "nzm/NzmObserver.h"
#include "nzm/NzmSteps.h"
#include "nzm/NzmHandler.h"
#include "read/ReadQuery.h"
#include "read/ResultRows.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"
#include "tools/explain/ExplainParts.h"

using namespace explain;

namespace {

// The recorder text of the protocol rows explain writes (and rolls back).
const char kRecorder[] = "EXPLAIN";



// The watcher: the observer of the computation and the listener of its failures.
struct Watch {
  ExplainDay* x;
  char pass = 0;
  std::string phase = "model";
  size_t open = 0;  // the first interval not yet shared

  static void Aufgebaut(void* ctx, const char* stamp, const PersonDay& pd) {
    Watch* w = static_cast<Watch*>(ctx);
    w->phase = "steps";
    w->x->pd = pd;
    MltRec key;
    memset(&key, 0, sizeof key);
    Mlt_Schluessel(&key, stamp);
    if (Mlt_ErfDat_Open(&key, stamp) != kDbOk) {
      w->x->notes.push_back({"list", "the work list could not be read back"});
      return;
    }
    MltRec e;
    memset(&e, 0, sizeof e);
    while (Mlt_ErfDat_Read(&e) == kDbOk) w->x->list.push_back(e);
    Mlt_ErfDat_Close();
    if (Own_ResolvedFor(&pd)) w->x->ownSteps = Own_Steps();
  }

  static void Pass(void* ctx, char pass) {
    Watch* w = static_cast<Watch*>(ctx);
    w->pass = pass;
    w->phase = pass == 'S' ? "steps" : "day";
    (pass == 'S' ? w->x->stepPass : w->x->dayPass) = true;
  }

  static void Intervall(void* ctx, const EvalState& st, int32_t seconds) {
    Watch* w = static_cast<Watch*>(ctx);
    ExplainInterval iv;
    iv.pass = w->pass;
    iv.from = Stamp(st.LastStamp);
    iv.to = Stamp(st.CurStamp);
    iv.seconds = seconds;
    iv.work = st.WorkFlag != 0;
    iv.present = st.PresentFlag != 0;
    iv.interrupted = st.InterruptFlag != 0;
    iv.brk = st.BreakFlag != 0;
    // Which accumulators it goes to: the batch's own accounting, run on a copy without the observer.
    if (seconds != 0) {
      EvalState probe = st;
      for (const auto& a : kAccNames) probe.*a.sec = 0;
      const NzmObserver* keep = g_nzmObserver;
      g_nzmObserver = nullptr;
      Nzm_Intervall(probe);
      g_nzmObserver = keep;
      for (const auto& a : kAccNames)
        if (probe.*a.sec != 0) iv.booked += std::string(iv.booked.empty() ? "" : " ") + a.name;
    }
    w->x->intervals.push_back(iv);
  }

  static void Verteilen(void* ctx, const EvalState& st, const Slot* ohne, int n) {
    Watch* w = static_cast<Watch*>(ctx);
    ExplainShare s;
    s.at = Stamp(st.CurStamp);
    s.running = st.ActiveSteps;
    s.interrupted = st.InterruptedSteps;
    for (const auto& a : kAccNames)
      if (a.kind != 'T' && st.*a.sec != 0) s.accounted.push_back({a.name, st.*a.sec});
    for (int i = 0; i < n; i++) {
      ExplainPart p;
      p.apl = ohne[i].StepApl;
      p.apk = ohne[i].StepApk;
      p.app = ohne[i].StepApp;
      bool running = strcmp(ohne[i].Kind, "ARB") == 0;
      p.among = running ? st.ActiveSteps : st.InterruptedSteps;
      p.how = running ? "running" : "interrupted";
      p.write = kDbOk;
      s.unplaced.push_back(p);
    }
    w->x->shares.push_back(s);
    int index = (int)w->x->shares.size() - 1;
    for (; w->open < w->x->intervals.size(); w->open++)
      if (w->x->intervals[w->open].pass == 'S') w->x->intervals[w->open].share = index;
  }

  static void Anteil(void* ctx, const EvalState& st, const Slot& slot, const NzaRec& before, const NzaRec& after,
                     DbStatus write) {
    Watch* w = static_cast<Watch*>(ctx);
    if (w->x->shares.empty()) return;
    ExplainPart p;
    p.apl = slot.StepApl;
    p.apk = slot.StepApk;
    p.app = slot.StepApp;
    bool running = strcmp(slot.Kind, "ARB") == 0;
    p.among = running ? st.ActiveSteps : st.InterruptedSteps;
    p.how = p.among > 0 ? (running ? "running" : "interrupted") : "";
    for (const auto& c : kCols) {
      int32_t d = MinSecToSec(after.*c.col) - MinSecToSec(before.*c.col);
      if (d != 0) p.added.push_back({c.name, d});
    }
    p.write = write;
    w->x->shares.back().parts.push_back(p);
  }

  static void Listen(void* ctx, const MsgRec* rec) {
    Watch* w = static_cast<Watch*>(ctx);
    char text[512];
    snprintf(text, sizeof text, "%s: %s failed with status %d (%s)", rec->Funktion ? rec->Funktion : "",
             rec->Message ? rec->Message : "", rec->ErrorCode, StatusWords(rec->ErrorCode));
    // A failed read of the time model or the work list shows with them; later ones where they occur.
    w->x->notes.push_back({w->phase == "model" ? "list" : w->phase, text});
  }
};

// The person-day's step rows into *steps and the day rows on the day and the next one into *nearDays (a
// night shift's row starts at its first arrival, which may lie after midnight), as the open session sees
// them inside the rolled-back transaction. A failed read is shown as a note.
void RowsNear(ExplainDay* x, const char* what, std::vector<NzaRec>* steps, std::vector<ResultRow>* nearDays) {
  std::vector<ResultRow> stepRows;
  std::string error;
  if (Read_PersonDayRowsNear(Db_Session(), x->pnr, Read_DayNumber(x->day.c_str()), &stepRows, nearDays, &error))
    x->notes.push_back({"rows", std::string("reading the ") + what + " failed: " + error});
  for (const ResultRow& r : stepRows) steps->push_back(r.stored);
}

// Those of the day rows nearDays that belong to the person-day pd, as the day pass decides it.
std::vector<NzaRec> OfPersonDay(const std::vector<ResultRow>& nearDays, const PersonDay& pd) {
  std::vector<NzaRec> out;
  for (const ResultRow& r : Read_DayRowsOf(nearDays, Mom_Of(&pd))) out.push_back(r.stored);
  return out;
}

bool IsDate(const std::string& d) {
  if (d.size() != 8 || d.find_first_not_of("0123456789") != std::string::npos) return false;
  int y = atoi(d.substr(0, 4).c_str()), m = atoi(d.substr(4, 2).c_str()), dd = atoi(d.substr(6, 2).c_str());
  return y >= 1 && m >= 1 && m <= 12 && dd >= 1 && dd <= Dat_MonthDays(m, y);
}

}  // namespace

const char* Explain_Source(const MltRec& e, const PersonDay& pd) {
  const std::string c = e.MltObj;
  if (c == "KM" || c == "GH") return "attendance";
  if (c == "BP" || c == "EP") return "break";
  if (c == "AB" || c == "PA" || c == "BG" || c == "AE" || c == "AT" || c == "EG" || c == "PE") return "step";
  // The work state at the start of the day is an entry of the time model's frame start with the rule
  // number the build gives every entry of its own; interruption entries carry no rule number.
  (void)pd;
  if (c.empty() || (c == "PU" && e.MltArg[0] != '\0')) return "work state";
  return "interruption";
}

namespace {

// Refuses a person who does not exist or does not take part, and a day not in the calendar: returns 0,
// or 1 with *error saying why.
int CheckPersonDay(const char* pnr, const char* day, std::string* error) {
  // The person: as the batch's person cursor selects it.
  PrvRec prv;
  memset(&prv, 0, sizeof prv);
  DbStatus st = Prv_Pnr_Open(pnr, pnr);
  bool found = st == kDbOk && Prv_Pnr_Read(&prv) == kDbOk;
  Prv_Pnr_Close();
  if (st != kDbOk) {
    *error = "the personnel table could not be read (status " + std::to_string(st) + ")";
    return 1;
  }
  if (!found) {
    *error = std::string("person ") + pnr + " does not exist (or is not yet valid)";
    return 1;
  }
  if (prv.PrvPzm != 1) {
    *error = std::string("person ") + pnr + " does not take part in the usage-time computation (PrvPzm " +
             std::to_string(prv.PrvPzm) + "; the batch writes protocol row 7005 for it)";
    return 1;
  }
  if (!IsDate(day)) {
    *error = std::string("day ") + day + " does not exist";
    return 1;
  }
  BakRec bak;
  memset(&bak, 0, sizeof bak);
  st = Bak_Range_Open(day, day);
  found = st == kDbOk && Bak_Range_Read(&bak) == kDbOk;
  Bak_Range_Close();
  if (!found) {
    *error = std::string("day ") + day + " is not in the factory calendar";
    return 1;
  }
  return 0;
}

// The time model as the day check will read it, with what it is made of, into *x.
void ReadModel(const char* pnr, const char* day, ExplainDay* x) {
  x->modelRead = Ztg_PnrTag_Open(pnr, day);
  if (x->modelRead == kDbOk) {
    DbStatus read = Ztg_PnrTag_Read(&x->model);
    x->hasModel = read == kDbOk;
    if (read < 0) x->modelRead = read;
    Ztg_PnrTag_Close();
  }
  if (x->hasModel) {
    char gvo[9] = "";
    if (Azv_Version(x->model.ZtgAzt, day, gvo) == kDbOk) x->version = gvo;
    Db_Copy(x->gaz.GazPnr, pnr);
    Db_Copy(x->gaz.GazDtm, day);
    x->hasGaz = Gaz_PKeyRead(&x->gaz) == kDbOk;
    if (*x->model.AzvPsm && Pse_PKey_Open(x->model.AzvPsm) == kDbOk) {
      PseRec p;
      memset(&p, 0, sizeof p);
      while (Pse_PKey_Read(&p) == kDbOk) x->pse.push_back(p);
      Pse_PKey_Close();
    }
    for (const PseRec& p : x->pse) {
      GpsRec g;
      memset(&g, 0, sizeof g);
      Db_Copy(g.GpsPnr, pnr);
      Db_Copy(g.GpsDtm, day);
      g.GpsLfd = p.PseLfd;
      if (Gps_PKeyRead(&g) == kDbOk) x->gps.push_back(g);
    }
  }
}

// The raw clockings the attendance builder starts from, into *x.
void ReadClockings(const char* pnr, const char* day, ExplainDay* x) {
  memset(&x->tag, 0, sizeof x->tag);
  Db_Copy(x->tag.TagPnr, pnr);
  Db_Copy(x->tag.TagTag, day);
  x->hasTag = Tag_PKeyReadk(&x->tag) == kDbOk;
  if (x->hasTag && Bup_AbrTag_Open(&x->tag) == kDbOk) {
    BupRec b;
    memset(&b, 0, sizeof b);
    while (Bup_AbrTag_Read(&b) == kDbOk) x->pairs.push_back(b);
    Bup_AbrTag_Close();
  }
}

}  // namespace

int Explain_Compute(const char* pnr, const char* day, ExplainDay* x, std::string* error) {
  Watch w;
  w.x = x;
  // Every failure, of explain's own reads too, goes to the text and none to the log file.
  struct Listening {
    explicit Listening(Watch* w) { Msg_SetListener(Watch::Listen, w); }
    ~Listening() {
      Msg_SetListener(nullptr, nullptr);
      Nzm_SetObserver(nullptr);
    }
  } listening(&w);
  x->pnr = pnr;
  x->day = day;
  memset(&x->model, 0, sizeof x->model);
  memset(&x->gaz, 0, sizeof x->gaz);
  memset(&x->pd, 0, sizeof x->pd);
  if (CheckPersonDay(pnr, day, error)) return 1;
  ReadModel(pnr, day, x);
  ReadClockings(pnr, day, x);

  // The computation itself, inside the transaction that is rolled back.
  NzmObserver b = {&w, Watch::Aufgebaut, Watch::Pass, Watch::Intervall, Watch::Verteilen, Watch::Anteil};
  DbStatus st = Db_RollbackOnlyBegin();
  if (st != kDbOk) {
    *error = "the database refused the transaction (status " + std::to_string(st) + ")";
    return 1;
  }
  std::vector<ResultRow> storedDays, daysWritten;
  RowsNear(x, "stored rows", &x->storedSteps, &storedDays);
  Nzm_SetObserver(&b);
  char stamp[15];
  bool claimed = Nzm_PA_ClaimStamp(stamp);
  PersonDay pd;
  memset(&pd, 0, sizeof pd);
  Db_Copy(pd.ZtgPnr, pnr);
  Nzm_PersonDay(stamp, &pd, day, kRecorder, &x->computed);
  if (claimed) Mlt_KeyFree(stamp);
  Nzm_SetObserver(nullptr);
  w.phase = "rows";
  if (!x->computed) x->pd = pd;
  RowsNear(x, "rows written", &x->steps, &daysWritten);
  // The moments of the day, worked out while the session is open: the calendar gives the next day.
  x->moments = Mom_Of(&x->pd);
  x->storedDays = OfPersonDay(storedDays, x->pd);
  x->days = OfPersonDay(daysWritten, x->pd);
  st = Err_NZMRows(pnr, day, &x->protocol);
  if (st != kDbOk) x->notes.push_back({"rows", "the protocol rows could not be read back (status " + std::to_string(st) + ")"});
  Db_RollbackOnlyEnd();
  return 0;
}

int Explain_ComputeApart(DbBackend* source, const char* pnr, const char* day, ExplainDay* x, std::string* error) {
  std::string why;
  DbStatus st = Db_ScratchOpen(source, pnr, day, &why);
  if (st != kDbOk) {
    *error = "the rows of the day could not be read (status " + std::to_string(st) + "): " + why;
    return 1;
  }
  int rc = Explain_Compute(pnr, day, x, error);
  Db_ScratchClose();
  return rc;
}
