// quindrel-admin explain: the computation of one person-day, watched and then rolled back.
#include "tools/Explain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "db/DbBak.h"
#include "db/DbDb.h"
#include "db/Dbstd.h"
#include "driver/NzmLauf.h"
#include "nzm/DayMoments.h"
#include "nzm/MinSec.h"
#include "nzm/Mlt.h"
#include "nzm/NzmBeobachter.h"
#include "nzm/NzmHandler.h"
#include "runtime/Civil.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"
#include "runtime/Prot.h"

namespace {

// The recorder text of the protocol rows explain writes (and rolls back).
const char kRecorder[] = "EXPLAIN";

std::string Stamp(const char* date, const char* time) { return std::string(date) + time; }

// The accumulators of the state, named by the columns they end in.
const struct {
  int32_t EvalState::*sec;
  const char* name;
} kAccNames[] = {
    {&EvalState::NzSec, "Nz"},   {&EvalState::BzSec, "Bz"},   {&EvalState::UzSec, "Uz"},
    {&EvalState::AbzSec, "Abz"}, {&EvalState::PzSec, "Pz"},   {&EvalState::NzuSec, "Nzu"},
    {&EvalState::BzuSec, "Bzu"}, {&EvalState::PzuSec, "Pzu"}, {&EvalState::IstSec, "Ist"},
    {&EvalState::PauSec, "Pau"},
};

// The duration columns of a result row, in the order the text shows them.
const struct {
  double NzaRec::*col;
  const char* name;
  const char* words;
} kCols[] = {
    {&NzaRec::NzaNzr, "NzaNzr", "usage"},
    {&NzaRec::NzaBzr, "NzaBzr", "occupation"},
    {&NzaRec::NzaUzr, "NzaUzr", "interruption"},
    {&NzaRec::NzaPzr, "NzaPzr", "break"},
    {&NzaRec::NzaRbz, "NzaRbz", "setup occupation"},
    {&NzaRec::NzaNza, "NzaNza", "usage (setup family)"},
    {&NzaRec::NzaBzA, "NzaBzA", "occupation (setup family)"},
    {&NzaRec::NzaUza, "NzaUza", "interruption (setup family)"},
    {&NzaRec::NzaPza, "NzaPza", "break (setup family)"},
    {&NzaRec::NzaAbz, "NzaAbz", "occupation while present"},
    {&NzaRec::NzaNzu, "NzaNzu", "usage while interrupted"},
    {&NzaRec::NzaBzu, "NzaBzu", "occupation while interrupted"},
    {&NzaRec::NzaPzu, "NzaPzu", "break while interrupted"},
    {&NzaRec::NzaIst, "NzaIst", "attendance"},
    {&NzaRec::NzaPau, "NzaPau", "break during attendance"},
    {&NzaRec::NzaSol, "NzaSol", "target time"},
};

// What a status means, in the words of the operator's table.
const char* StatusWords(int32_t st) {
  switch (st) {
    case kDbNoData: return "no row";
    case -1: return "a unique key already holds the values";
    case -54: return "the database stayed locked or busy";
    case -60: return "deadlock";
    case -942: return "a table or column does not exist";
    case -1400: return "a NOT NULL column was given no value";
    case -1422: return "a single-row read found more than one row";
    case -1722: return "a value could not be taken as a number";
    case -1861: return "a date or stamp could not be converted";
    case -3114: return "no connection to the database";
    case -12899: return "a value does not fit its column";
    default: return "the database failed";
  }
}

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
    iv.from = Stamp(st.LastStamp.Date, st.LastStamp.Time);
    iv.to = Stamp(st.CurStamp.Date, st.CurStamp.Time);
    iv.seconds = seconds;
    iv.work = st.WorkFlag != 0;
    iv.present = st.PresentFlag != 0;
    iv.interrupted = st.InterruptFlag != 0;
    iv.brk = st.BreakFlag != 0;
    // Which accumulators it goes to: the batch's own accounting, run on a copy without the observer.
    if (seconds != 0) {
      EvalState probe = st;
      for (const auto& a : kAccNames) probe.*a.sec = 0;
      const NzmBeobachter* keep = g_nzmBeobachter;
      g_nzmBeobachter = nullptr;
      Nzm_Intervall(probe);
      g_nzmBeobachter = keep;
      for (const auto& a : kAccNames)
        if (probe.*a.sec != 0) iv.booked += std::string(iv.booked.empty() ? "" : " ") + a.name;
    }
    w->x->intervals.push_back(iv);
  }

  static void Verteilen(void* ctx, const EvalState& st) {
    Watch* w = static_cast<Watch*>(ctx);
    ExplainShare s;
    s.at = Stamp(st.CurStamp.Date, st.CurStamp.Time);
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

// The result rows of kind sa of the person starting on day.
std::vector<NzaRec> RowsOfDay(int sa, const char* pnr, const char* day, ExplainDay* x, const char* what) {
  std::vector<NzaRec> out;
  NzaRec key;
  memset(&key, 0, sizeof key);
  key.NzaSa = static_cast<int16_t>(sa);
  Db_Copy(key.NzaPnr, pnr);
  Db_Copy(key.NzaDtmDate, day);
  DbStatus st = Nza_PnrTag_Open(&key);
  if (st != kDbOk) {
    x->notes.push_back({"rows", std::string("the ") + what + " could not be read (status " + std::to_string(st) + ")"});
    return out;
  }
  NzaRec row;
  memset(&row, 0, sizeof row);
  while ((st = Nza_PnrTag_Read(&row)) == kDbOk) out.push_back(row);
  if (st != kDbNoData)
    x->notes.push_back({"rows", std::string("reading the ") + what + " failed (status " + std::to_string(st) + ")"});
  Nza_PnrTag_Close();
  return out;
}

// The day rows on the day and on the next one: a night shift's row starts at its first arrival, which
// may lie after midnight.
std::vector<NzaRec> DayRowsNear(ExplainDay* x, const char* what) {
  std::vector<NzaRec> rows = RowsOfDay(7, x->pnr.c_str(), x->day.c_str(), x, what);
  char next[15];
  Dat_SecToStamp(Dat_DaySec(x->day.c_str()) + 86400, next);
  next[8] = '\0';
  std::vector<NzaRec> more = RowsOfDay(7, x->pnr.c_str(), next, x, what);
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// Those of rows that belong to the person-day pd, as the day pass decides it.
std::vector<NzaRec> OfPersonDay(const std::vector<NzaRec>& rows, const PersonDay& pd) {
  std::vector<NzaRec> out;
  const DayMoments& m = Mom_Zeiten(&pd);
  for (const NzaRec& r : rows)
    if (Mom_TagZeileGehoert(m, r)) out.push_back(r);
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

int Explain_Compute(const char* pnr, const char* day, ExplainDay* x, std::string* error) {
  Watch w;
  w.x = x;
  // Every failure, of explain's own reads too, goes to the text and none to the log file.
  struct Listening {
    explicit Listening(Watch* w) { Msg_SetListener(Watch::Listen, w); }
    ~Listening() {
      Msg_SetListener(nullptr, nullptr);
      Nzm_SetBeobachter(nullptr);
    }
  } listening(&w);
  x->pnr = pnr;
  x->day = day;
  memset(&x->model, 0, sizeof x->model);
  memset(&x->gaz, 0, sizeof x->gaz);
  memset(&x->pd, 0, sizeof x->pd);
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

  // The time model as the day check will read it, with what it is made of.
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

  // The computation itself, inside the transaction that is rolled back.
  NzmBeobachter b = {&w, Watch::Aufgebaut, Watch::Pass, Watch::Intervall, Watch::Verteilen, Watch::Anteil};
  st = Db_RollbackOnlyBegin();
  if (st != kDbOk) {
    *error = "the database refused the transaction (status " + std::to_string(st) + ")";
    return 1;
  }
  x->storedSteps = RowsOfDay(6, pnr, day, x, "stored step rows");
  std::vector<NzaRec> storedDays = DayRowsNear(x, "stored day rows");
  Nzm_SetBeobachter(&b);
  char stamp[15];
  bool claimed = Nzm_PA_Stempel(stamp);
  PersonDay pd;
  memset(&pd, 0, sizeof pd);
  Db_Copy(pd.ZtgPnr, pnr);
  Nzm_PersonTag(stamp, &pd, day, kRecorder, &x->computed);
  if (claimed) Mlt_KeyFree(stamp);
  Nzm_SetBeobachter(nullptr);
  w.phase = "rows";
  if (!x->computed) x->pd = pd;
  x->steps = RowsOfDay(6, pnr, day, x, "step rows written");
  x->storedDays = OfPersonDay(storedDays, x->pd);
  x->days = OfPersonDay(DayRowsNear(x, "day row written"), x->pd);
  st = Err_NZMRows(pnr, day, &x->protocol);
  if (st != kDbOk) x->notes.push_back({"rows", "the protocol rows could not be read back (status " + std::to_string(st) + ")"});
  Db_RollbackOnlyEnd();
  return 0;
}

// ---------------------------------------------------------------------------------------------------
// The text

namespace {

std::string Hm(int32_t minutes) {
  char b[16];
  snprintf(b, sizeof b, "%02d:%02d", minutes / 60, minutes % 60);
  return b;
}

std::string MinSec(double v) {
  char b[32];
  snprintf(b, sizeof b, "%.2f", v);
  return b;
}

std::string Sec(int32_t s) { return MinSec(SecToMinSec(s)); }

// A stamp as "HH:MM:SS", with the date in front when it is not the person-day's.
std::string At(const std::string& stamp, const std::string& day) {
  if (stamp.size() < 14) return stamp;
  std::string t = stamp.substr(8, 2) + ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
  if (stamp.compare(0, 8, day) == 0) return t;
  return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " + t;
}

std::string StepName(const std::string& apl, const std::string& apk, const std::string& app) {
  return apl + "/" + apk + "/" + app;
}

std::string ProtocolWords(const ErrRec& e) {
  switch (e.ErrFnr) {
    case 7003: return "7003: no work step of the person touches the day's frame; no step rows";
    case 7004: return "7004: the person has no time model for the day; the day is not computed";
    case 7005: return "7005: the person does not take part in the computation";
    case 5005:
      return std::string("5005: step ") + StepName(e.ErrApl, e.ErrApk, e.ErrApp) +
             " ended without a step row of its own; its end changed nothing";
    default: return std::to_string(e.ErrFnr) + ": a protocol row of another kind";
  }
}

void Notes(std::string& out, const ExplainDay& x, const char* phase) {
  for (const ExplainNote& n : x.notes)
    if (n.phase == phase) out += "  ! " + n.text + "\n";
  for (const ErrRec& e : x.protocol) {
    const char* where = e.ErrFnr == 7004 ? "model" : e.ErrFnr == 5005 ? "steps" : e.ErrFnr == 7003 ? "list" : "rows";
    if (strcmp(where, phase) == 0) out += "  ! protocol row " + ProtocolWords(e) + "\n";
  }
}

// "equal" or "differs" for a computed figure against the stored row's (none: no stored row).
std::string Against(double v, const NzaRec* stored, double NzaRec::*col) {
  if (!stored) return "stored: none           differs";
  std::string s = MinSec(stored->*col);
  char b[64];
  snprintf(b, sizeof b, "stored %9s  %s", s.c_str(), MinSecToSec(stored->*col) == MinSecToSec(v) ? "equal" : "differs");
  return b;
}

bool SameStep(const NzaRec& a, const NzaRec& b) {
  return strcmp(a.NzaApl, b.NzaApl) == 0 && strcmp(a.NzaApk, b.NzaApk) == 0 && strcmp(a.NzaApp, b.NzaApp) == 0;
}

void Figure(std::string& out, const char* name, const char* words, double v, const std::string& sum,
            const NzaRec* stored, double NzaRec::*col) {
  char b[200];
  snprintf(b, sizeof b, "    %-7s %-30s %9s", name, words, MinSec(v).c_str());
  out += b;
  out += "   " + Against(v, stored, col) + "\n";
  if (!sum.empty()) out += "            = " + sum + "\n";
}

// The sum a step row's column comes from: every share it received.
std::string StepSum(const ExplainDay& x, const NzaRec& row, const char* col) {
  std::string s;
  int n = 0;
  for (const ExplainShare& sh : x.shares)
    for (const ExplainPart& p : sh.parts) {
      if (p.apl != row.NzaApl || p.apk != row.NzaApk || p.app != row.NzaApp) continue;
      for (const auto& a : p.added)
        if (a.first == col) {
          s += std::string(n ? " + " : "") + Sec(a.second) + " (to " + At(sh.at, x.day) + ")";
          n++;
        }
    }
  return n ? s : "";
}

// Writes section 1: the time model's rule, frame, target times, overrides, break model and windows.
void TextModel(std::string& out, const ExplainDay& x) {
  char b[512];
  if (x.modelRead < 0) {
    out += "  could not be read (status " + std::to_string(x.modelRead) + ", " + StatusWords(x.modelRead) + ")\n";
    return;
  }
  if (!x.hasModel) {
    out += "  none: the person has no time model for the day\n";
    return;
  }
  const ZtgRec& m = x.model;
  snprintf(b, sizeof b, "  rule %s, version valid from %s; day type %s, rule group %s\n", m.ZtgAzt,
           x.version.empty() ? "?" : x.version.c_str(), m.ZtgTtp, m.ZtgAgr);
  out += b;
  const PersonDay& p = x.pd;
  snprintf(b, sizeof b, "  frame %s-%s%s; target times %s-%s (flexible %s-%s, core %s-%s); target time %d min\n",
           Hm(p.AzvMav).c_str(), Hm(p.AzvMab).c_str(), p.AzvMav > p.AzvMab ? " (ends the next day)" : "",
           Hm(p.AzvNov).c_str(), Hm(p.AzvNob).c_str(), Hm(m.AzvGlv).c_str(), Hm(m.AzvGlb).c_str(),
           Hm(m.AzvKev).c_str(), Hm(m.AzvKeb).c_str(), m.AzvSol);
  out += b;
  if (x.hasGaz) {
    snprintf(b, sizeof b, "  personal overrides: frame %s-%s, target times %s-%s (instead of the rule's %s-%s, %s-%s)\n",
             Hm(x.gaz.GazMav).c_str(), Hm(x.gaz.GazMab).c_str(), Hm(x.gaz.GazNov).c_str(),
             Hm(x.gaz.GazNob).c_str(), Hm(m.AzvMav).c_str(), Hm(m.AzvMab).c_str(), Hm(m.AzvNov).c_str(),
             Hm(m.AzvNob).c_str());
    out += b;
  } else {
    out += "  personal overrides: none\n";
  }
  out += std::string("  break model ") + (*m.AzvPsm ? m.AzvPsm : "none") + (x.pse.empty() ? "\n" : ":");
  for (const PseRec& p : x.pse) out += " " + Hm(p.PseVon) + "-" + Hm(p.PseBis);
  if (!x.pse.empty()) out += "\n";
  out += "  personal break windows:";
  for (const GpsRec& g : x.gps) out += " " + Hm(g.GpsVon) + "-" + Hm(g.GpsBis) + " (entry " + std::to_string(g.GpsLfd) + ")";
  out += x.gps.empty() ? " none\n" : "\n";
}

// Writes section 2: the work list, one line per entry with its stamp, code, number and source.
void TextList(std::string& out, const ExplainDay& x) {
  char b[512];
  for (const MltRec& e : x.list) {
    std::string src = Explain_Source(e, x.pd);
    snprintf(b, sizeof b, "  %-19s  %-2s  #%-4d %-12s", At(Stamp(e.MltMdtDate, e.MltMdtTime), x.day).c_str(),
             *e.MltObj ? e.MltObj : "--", e.MltLfn, src.c_str());
    out += b;
    if (src == "step" || src == "interruption" || (src == "work state" && *e.MltApl))
      out += " " + StepName(e.MltApl, e.MltApk, e.MltApp);
    out += "\n";
  }
  if (!x.computed) out += "  none: the day is not computed\n";
}

// The open steps that shared an interval of the step pass, each "step 1/n"; "" when none did.
std::string SharedBy(const ExplainDay& x, const ExplainInterval& iv) {
  std::string who;
  if (iv.share >= 0)
    for (const ExplainPart& p : x.shares[iv.share].parts)
      if (!p.how.empty())
        who += std::string(who.empty() ? "" : ", ") + StepName(p.apl, p.apk, p.app) + " 1/" +
               std::to_string(p.among) + (p.how == "interrupted" ? " interrupted" : "");
  return who;
}

// Writes one pass of section 3: every interval it accounted, its flags, accumulators and sharers.
void TextPass(std::string& out, const ExplainDay& x, char pass) {
  char b[512];
  bool ran = pass == 'S' ? x.stepPass : x.dayPass;
  out += pass == 'S' ? "  step pass" : "  day pass";
  if (!ran) {
    out += pass == 'S' ? ": not run (no work step stored)\n" : ": not run (no booking pair, no step, no target time)\n";
    return;
  }
  out += pass == 'S' ? " (the seconds are shared among the open steps at every change of them)\n"
                     : " (attendance and breaks for the day row)\n";
  out += pass == 'S' ? "    from      to        seconds  W P U B  counts as               shared by\n"
                     : "    from      to        seconds  W P U B  counts as\n";
  for (const ExplainInterval& iv : x.intervals) {
    if (iv.pass != pass) continue;
    snprintf(b, sizeof b, "    %-9s %-9s %7d  %d %d %d %d  %-22s", At(iv.from, x.day).c_str(), At(iv.to, x.day).c_str(),
             iv.seconds, iv.work, iv.present, iv.interrupted, iv.brk, iv.booked.empty() ? "-" : iv.booked.c_str());
    out += b;
    if (pass == 'S') {
      std::string who = SharedBy(x, iv);
      if (iv.seconds != 0) out += who.empty() ? " no open step: in no step row" : " " + who;
    }
    out += "\n";
  }
}

// Writes one step row: its key, span and setup flag, then each figure beside the stored row's.
void TextStepRow(std::string& out, const ExplainDay& x, const NzaRec& r) {
  char b[512];
  const NzaRec* stored = nullptr;
  for (const NzaRec& s : x.storedSteps)
    if (SameStep(s, r)) stored = &s;
  snprintf(b, sizeof b, "  step row %s, %s-%s, NzaRau %d%s\n", StepName(r.NzaApl, r.NzaApk, r.NzaApp).c_str(),
           At(Stamp(r.NzaDtmDate, r.NzaDtmTime), x.day).c_str(), At(Stamp(r.NzaEdtDate, r.NzaEdtTime), x.day).c_str(),
           r.NzaRau, stored ? "" : " (no such row stored)");
  out += b;
  for (const auto& c : kCols) {
    if (c.col == &NzaRec::NzaIst || c.col == &NzaRec::NzaPau || c.col == &NzaRec::NzaSol) continue;
    if (r.*c.col == 0 && (!stored || stored->*c.col == 0)) continue;
    Figure(out, c.name, c.words, r.*c.col, StepSum(x, r, c.name), stored, c.col);
  }
}

// Writes the step rows, the stored ones they would delete, or why there are none.
void TextStepRows(std::string& out, const ExplainDay& x) {
  if (!x.stepPass) {
    out += "  the step pass did not run: the " + std::to_string(x.storedSteps.size()) +
           " stored step rows stay as they are\n";
    return;
  }
  for (const NzaRec& r : x.steps) TextStepRow(out, x, r);
  for (const NzaRec& s : x.storedSteps) {
    bool kept = false;
    for (const NzaRec& r : x.steps) kept = kept || SameStep(s, r);
    if (!kept) out += "  stored step row " + StepName(s.NzaApl, s.NzaApk, s.NzaApp) + " would be deleted: differs\n";
  }
  if (x.steps.empty() && x.storedSteps.empty()) out += "  no step rows, none stored\n";
}

// The sum a day row's column comes from: the target time, the day pass's intervals, or the step rows.
std::string DaySum(const ExplainDay& x, double NzaRec::*col) {
  std::string sum;
  if (col == &NzaRec::NzaSol) {
    sum = "the time model's target time, " + std::to_string(x.pd.AzvSol) + " minutes";
  } else if (col == &NzaRec::NzaIst || col == &NzaRec::NzaPau) {
    int n = 0;
    for (const ExplainInterval& iv : x.intervals) {
      if (iv.pass != 'T' || iv.seconds == 0) continue;
      bool in = iv.booked.find(col == &NzaRec::NzaIst ? "Ist" : "Pau") != std::string::npos;
      if (!in) continue;
      sum += std::string(n++ ? " + " : "") + Sec(iv.seconds) + " (" + At(iv.from, x.day) + "-" + At(iv.to, x.day) + ")";
    }
  } else {
    int n = 0;
    for (const NzaRec& s : x.steps) {
      if (s.*col == 0) continue;
      sum += std::string(n++ ? " + " : "") + MinSec(s.*col) + " (" + StepName(s.NzaApl, s.NzaApk, s.NzaApp) + ")";
    }
    if (n) sum = "the step rows: " + sum;
  }
  return sum;
}

// Writes one day row: its span, then each figure with its sum beside the stored row of its start.
void TextDayRow(std::string& out, const ExplainDay& x, const NzaRec& r) {
  char b[512];
  const NzaRec* stored = nullptr;
  for (const NzaRec& s : x.storedDays)
    if (strcmp(s.NzaDtmDate, r.NzaDtmDate) == 0 && strcmp(s.NzaDtmTime, r.NzaDtmTime) == 0) stored = &s;
  if (!stored && !x.storedDays.empty()) stored = &x.storedDays[0];
  snprintf(b, sizeof b, "  day row %s-%s\n", At(Stamp(r.NzaDtmDate, r.NzaDtmTime), x.day).c_str(),
           At(Stamp(r.NzaEdtDate, r.NzaEdtTime), x.day).c_str());
  out += b;
  for (const auto& c : kCols) {
    bool always = c.col == &NzaRec::NzaIst || c.col == &NzaRec::NzaPau || c.col == &NzaRec::NzaSol;
    if (!always && r.*c.col == 0 && (!stored || stored->*c.col == 0)) continue;
    Figure(out, c.name, c.words, r.*c.col, DaySum(x, c.col), stored, c.col);
  }
}

// Writes the day row, or why there is none and what becomes of the stored one.
void TextDayRows(std::string& out, const ExplainDay& x) {
  if (!x.dayPass) {
    out += "  the day pass did not run: the " + std::to_string(x.storedDays.size()) +
           " stored day rows stay as they are\n";
    return;
  }
  for (const NzaRec& r : x.days) TextDayRow(out, x, r);
  if (x.days.empty()) {
    out += "  no day row written";
    out += x.storedDays.empty() ? ", none stored\n" : "; a stored day row would be deleted: differs\n";
  }
}

}  // namespace

std::string Explain_Text(const ExplainDay& x) {
  std::string out;
  out += "Person " + x.pnr + ", day " + x.day.substr(0, 4) + "-" + x.day.substr(4, 2) + "-" + x.day.substr(6, 2) +
         " (computed as the batch computes it, then rolled back; the database is unchanged)\n\n";

  out += "1. Time model\n";
  TextModel(out, x);
  Notes(out, x, "model");

  out += "\n2. Work list (" + std::to_string(x.list.size()) + " entries)\n";
  TextList(out, x);
  Notes(out, x, "list");

  out += "\n3. Intervals accounted\n";
  for (char pass : {'S', 'T'}) TextPass(out, x, pass);
  Notes(out, x, "steps");
  Notes(out, x, "day");

  out += "\n4. Rows written (minutes.seconds), 5. beside each the row stored now\n";
  if (!x.computed) {
    out += "  none: the day is not computed, and its stored rows (" +
           std::to_string(x.storedSteps.size()) + " step rows, " + std::to_string(x.storedDays.size()) +
           " day rows) stay as they are\n";
    Notes(out, x, "rows");
    return out;
  }
  TextStepRows(out, x);
  TextDayRows(out, x);
  Notes(out, x, "rows");
  return out;
}

// ---------------------------------------------------------------------------------------------------
// The command

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  f.close();
  return !f.fail();
}

}  // namespace

int Admin_Explain(int argc, char** argv) {
  const char* usage = "usage: quindrel-admin explain DATABASE PERSON DAY [--svg FILE] [--html FILE]\n";
  std::vector<const char*> pos;
  std::string svg, html;
  for (int i = 0; i < argc; i++) {
    if (strcmp(argv[i], "--svg") == 0 || strcmp(argv[i], "--html") == 0) {
      if (i + 1 >= argc || !*argv[i + 1]) {
        fprintf(stderr, "quindrel-admin explain: %s needs a file\n%s", argv[i], usage);
        return 2;
      }
      (strcmp(argv[i], "--svg") == 0 ? svg : html) = argv[i + 1];
      i++;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      fprintf(stderr, "quindrel-admin explain: unknown option %s\n%s", argv[i], usage);
      return 2;
    } else {
      pos.push_back(argv[i]);
    }
  }
  if (pos.size() != 3) {
    fprintf(stderr, "quindrel-admin explain: wrong arguments\n%s", usage);
    return 2;
  }
  // A person number the batch cannot take, or a day not written yyyymmdd, is a usage error; a day of
  // that form that no calendar has (20260230) is a day that does not exist.
  if (strlen(pos[1]) == 0 || strlen(pos[1]) > 8 || strlen(pos[2]) != 8 ||
      std::string(pos[2]).find_first_not_of("0123456789") != std::string::npos) {
    fprintf(stderr, "quindrel-admin explain: PERSON is up to 8 characters, DAY is yyyymmdd\n%s", usage);
    return 2;
  }
  // The computation's failures reach the text through the log's listener, never the log file.
  Msg_Init(kMsgData | kMsgText | kMsgFehler, nullptr);
  DbStatus st = Db_Open((std::string("/@") + pos[0]).c_str());
  if (st) {
    fprintf(stderr, "quindrel-admin explain: %s (status %d)\n", Db_LastOpenError(), st);
    return 1;
  }
  ExplainDay x;
  std::string error;
  int rc = Explain_Compute(pos[1], pos[2], &x, &error);
  Db_Close();
  if (rc) {
    fprintf(stderr, "quindrel-admin explain: %s\n", error.c_str());
    return rc;
  }
  fputs(Explain_Text(x).c_str(), stdout);
  if (!svg.empty() && !WriteFile(svg, Explain_Svg(x))) {
    fprintf(stderr, "quindrel-admin explain: cannot write %s\n", svg.c_str());
    return 1;
  }
  if (!html.empty() && !WriteFile(html, Explain_Html(x))) {
    fprintf(stderr, "quindrel-admin explain: cannot write %s\n", html.c_str());
    return 1;
  }
  return 0;
}
