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
#include "db/DbProt.h"
#include "db/Dbstd.h"
#include "driver/NzmLauf.h"
#include "nzm/DayMoments.h"
#include "nzm/MinSec.h"
#include "nzm/Mlt.h"
#include "nzm/NzmBeobachter.h"
#include "nzm/NzmHandler.h"
#include "nzm/NzmSteps.h"
#include "runtime/Civil.h"
#include "runtime/FileOut.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"

namespace {

// The recorder text of the protocol rows explain writes (and rolls back).
const char kRecorder[] = "EXPLAIN";

std::string Stamp(const char* date, const char* time) { return std::string(date) + time; }

// The accumulators of the state, named by the columns they end in, with the side of the sharing they
// go to ('A' running steps, 'U' interrupted steps, 'T' the day pass's own) and in plain words.
const struct {
  int32_t EvalState::*sec;
  const char* name;
  char kind;
  const char* words;
} kAccNames[] = {
    {&EvalState::NzSec, "Nz", 'A', "usage"},
    {&EvalState::BzSec, "Bz", 'A', "occupation"},
    {&EvalState::AbzSec, "Abz", 'A', "occupation while present"},
    {&EvalState::PzSec, "Pz", 'A', "break of a running step"},
    {&EvalState::UzSec, "Uz", 'U', "interruption"},
    {&EvalState::NzuSec, "Nzu", 'U', "usage while interrupted"},
    {&EvalState::BzuSec, "Bzu", 'U', "occupation while interrupted"},
    {&EvalState::PzuSec, "Pzu", 'U', "break while interrupted"},
    {&EvalState::IstSec, "Ist", 'T', "attendance"},
    {&EvalState::PauSec, "Pau", 'T', "break"},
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

  static void Verteilen(void* ctx, const EvalState& st, const Slot* ohne, int n) {
    Watch* w = static_cast<Watch*>(ctx);
    ExplainShare s;
    s.at = Stamp(st.CurStamp.Date, st.CurStamp.Time);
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

  // The raw clockings the attendance builder starts from.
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
  // The moments of the day, worked out while the session is open: the calendar gives the next day.
  x->moments = Mom_Zeiten(&x->pd);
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

// The widest line the text writes of its own: a page 1,280 pixels wide shows it without scrolling.
const size_t kTextWidth = 150;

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

}  // namespace

std::string Explain_Hms(int64_t s) {
  const char* sign = s < 0 ? "-" : "";
  long long a = s < 0 ? -static_cast<long long>(s) : static_cast<long long>(s);
  char b[40];
  if (a % 60) snprintf(b, sizeof b, "%s%lld:%02lld:%02lld", sign, a / 3600, a / 60 % 60, a % 60);
  else snprintf(b, sizeof b, "%s%lld:%02lld", sign, a / 3600, a / 60 % 60);
  return b;
}

std::vector<ExplainOwned> Explain_OwnedElsewhere(const OwnStep& s) {
  std::vector<ExplainOwned> out;
  if (s.Days.size() <= 1) return out;
  int64_t end = s.End;
  if (end == kOwnNoEnd)
    for (const OwnDay& d : s.Days) end = std::max(end, std::max(d.FrameEnd, d.StepTo + 1));
  // The owner and its rule stay the same between two of these moments: frames and windows begin and end
  // only there (a window holds its end).
  std::vector<int64_t> at = {s.Begin, end};
  for (const OwnDay& d : s.Days)
    for (int64_t t : {d.FrameBegin, d.FrameEnd, d.StepFrom, d.StepTo + 1})
      if (t > s.Begin && t < end) at.push_back(t);
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  const int n = static_cast<int>(s.Days.size());
  for (size_t i = 0; i + 1 < at.size(); i++) {
    OwnRule rule;
    const int owner = Own_Owner(s.Days.data(), n, at[i], &rule);
    if (owner == s.Self) continue;
    const std::string day = s.Days[owner].Day;
    if (!out.empty() && out.back().to == at[i] && out.back().day == day && out.back().rule == rule)
      out.back().to = at[i + 1];
    else
      out.push_back({day, at[i], at[i + 1], rule});
  }
  return out;
}

const char* Explain_OwnRuleWords(OwnRule rule) {
  switch (rule) {
    case kOwnFrame: return "its frame holds them";
    case kOwnWindow: return "earliest day whose widened frame holds them";
    case kOwnEarliest: return "earliest day that takes the step";
    default: return "the step is its alone";
  }
}

const char* Explain_AccWords(const std::string& acc) {
  for (const auto& a : kAccNames)
    if (acc == a.name) return a.words;
  return "";
}

namespace {

// A stamp as "HH:MM:SS", with the date in front when it is not the person-day's.
std::string At(const std::string& stamp, const std::string& day) {
  if (stamp.size() < 14) return stamp;
  std::string t = stamp.substr(8, 2) + ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
  if (stamp.compare(0, 8, day) == 0) return t;
  return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " + t;
}

// How the text's columns write moments: right-aligned to one width for the whole text, the width of a
// dated moment as soon as one moment lies on another calendar day, so that a night shift's columns stay
// in line.
struct Clock {
  std::string day;
  size_t width;
};

Clock ClockOf(const ExplainDay& x) {
  Clock c{x.day, 8};
  auto other = [&](const std::string& s) { return s.size() >= 8 && s.compare(0, 8, x.day) != 0; };
  for (const MltRec& e : x.list)
    if (other(e.MltMdtDate)) c.width = 19;
  for (const ExplainInterval& iv : x.intervals)
    if (other(iv.from) || other(iv.to)) c.width = 19;
  for (const BupRec& b : x.pairs)
    if (other(b.BupVon) || other(b.BupBis)) c.width = 19;
  return c;
}

std::string Col(const Clock& c, const std::string& stamp) {
  std::string t = At(stamp, c.day);
  return t.size() < c.width ? std::string(c.width - t.size(), ' ') + t : t;
}

std::string StepName(const std::string& apl, const std::string& apk, const std::string& app) {
  return apl + "/" + apk + "/" + app;
}

// Appends items, each but the last followed by sep, joined by blanks, to out, whose current line has `at`
// characters; an item that would pass kTextWidth goes to a new line indented by `indent`. Ends the line.
void Wrap(std::string& out, size_t at, size_t indent, const std::vector<std::string>& items, const char* sep = ",") {
  for (size_t i = 0; i < items.size(); i++) {
    std::string item = items[i] + (i + 1 < items.size() ? sep : "");
    if (i > 0 && at + 1 + item.size() > kTextWidth) {
      out += "\n" + std::string(indent, ' ');
      at = indent;
    } else if (i > 0) {
      out += " ";
      at++;
    }
    out += item;
    at += item.size();
  }
  out += "\n";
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

void Figure(std::string& out, const char* name, const char* words, double v, const std::vector<std::string>& sum,
            const NzaRec* stored, double NzaRec::*col) {
  char b[200];
  snprintf(b, sizeof b, "    %-7s %-30s %9s %9s", name, words, Explain_Hms(MinSecToSec(v)).c_str(), MinSec(v).c_str());
  out += b;
  out += "   " + Against(v, stored, col) + "\n";
  if (!sum.empty()) {
    std::vector<std::string> items;
    for (size_t i = 0; i < sum.size(); i++) items.push_back((i ? "+ " : "= ") + sum[i]);
    out += "            ";
    Wrap(out, 12, 12, items, "");
  }
}

// The sum a step row's column comes from: every share it received.
std::vector<std::string> StepSum(const ExplainDay& x, const NzaRec& row, const char* col) {
  std::vector<std::string> s;
  for (const ExplainShare& sh : x.shares)
    for (const ExplainPart& p : sh.parts) {
      if (p.apl != row.NzaApl || p.apk != row.NzaApk || p.app != row.NzaApp) continue;
      for (const auto& a : p.added)
        if (a.first == col) s.push_back(Sec(a.second) + " (to " + At(sh.at, x.day) + ")");
    }
  return s;
}

// Writes the day totals: attendance, breaks, target and the difference, from the day row computed.
void TextTotals(std::string& out, const ExplainDay& x) {
  out += "Day totals (h:mm, beside it in parentheses the minutes.seconds the day row holds)\n";
  if (x.days.empty()) {
    out += !x.computed ? "  none: the day is not computed\n"
           : !x.dayPass ? "  none: the day pass did not run (no booking pair, no step, no target time)\n"
                        : "  none: the work list holds no arrival and departure, so no day row is written\n";
    return;
  }
  const NzaRec& r = x.days[0];
  const int32_t ist = MinSecToSec(r.NzaIst), pau = MinSecToSec(r.NzaPau), sol = MinSecToSec(r.NzaSol);
  char b[256];
  const struct {
    const char* name;
    double v;
    const char* why;
  } rows[] = {
      {"attendance", r.NzaIst, "from arrival to departure as used (below), breaks included"},
      {"breaks", r.NzaPau, "within the attendance"},
      {"target", r.NzaSol, "the time model's target time"},
  };
  for (const auto& t : rows) {
    snprintf(b, sizeof b, "  %-11s %9s %10s   %s\n", t.name, Explain_Hms(MinSecToSec(t.v)).c_str(),
             ("(" + MinSec(t.v) + ")").c_str(), t.why);
    out += b;
  }
  const int32_t diff = ist - pau - sol;
  snprintf(b, sizeof b, "  %-11s %9s %10s   attendance minus breaks minus target; not stored\n", "difference",
           ((diff > 0 ? "+" : "") + Explain_Hms(diff)).c_str(), "");
  out += b;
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

bool InList(const ExplainDay& x, const char* code, const std::string& stamp) {
  for (const MltRec& e : x.list)
    if (strcmp(e.MltObj, code) == 0 && Stamp(e.MltMdtDate, e.MltMdtTime) == stamp) return true;
  return false;
}

// One line of the clockings: what was clocked, what the computation used, and why.
void Clocking(std::string& out, const Clock& c, const std::string& role, const std::string& clocked, const char* code,
              const std::string& used, const std::string& why, const ExplainDay& x) {
  static const struct {
    const char* code;
    const char* role;
  } kRoles[] = {{"KM", "arrival"}, {"GH", "departure"}, {"BP", "break from"}, {"EP", "break to"}};
  std::string usedRole = "not used";
  for (const auto& r : kRoles)
    if (code && strcmp(code, r.code) == 0) usedRole = r.role;
  std::string line = "    " + (role + std::string(10, ' ')).substr(0, 10) + " " + Col(c, clocked) + "   " +
                     (usedRole + std::string(10, ' ')).substr(0, 10) + " " +
                     (code ? Col(c, used) : std::string(c.width, ' ')) + "   ";
  std::string text = why;
  // The builder takes a booking by its minute values, so seconds of the clocked time are dropped.
  if (code && clocked.size() >= 14 && used.size() >= 14 && clocked != used && clocked.compare(0, 12, used, 0, 12) == 0)
    text += "; taken to the minute";
  if (code && !InList(x, code, used)) text += " (left out by the break merge: a break entry of that kind lies next to it)";
  out += line;
  Wrap(out, line.size(), line.size(), {text});
}

// Writes the raw clockings beside the times the work list uses, with why they differ: the attendance is
// moved into the target window, the time between booking pairs becomes a break, the break model adds its
// breaks, and the frame selects the work steps.
void TextClockings(std::string& out, const ExplainDay& x, const Clock& c) {
  if (!x.computed) return;
  const DayMoments& m = x.moments;
  char tb[15], te[15];
  Mom_Stempel(m.TargetBegin, tb);
  Mom_Stempel(m.TargetEnd, te);
  const std::string window = Hm(x.pd.AzvNov) + "-" + Hm(x.pd.AzvNob);
  out += "  clockings and the times used (target window " + window + "; attendance is moved into it)\n";
  const std::string at = std::string(c.width - 2, ' ') + "at";
  out += "    clocked    " + at + "   used as    " + at + "   why\n";
  if (!x.hasTag) {
    out += "    no attendance row for the day: no arrival, no departure\n";
  } else if (x.pairs.empty()) {
    Clocking(out, c, "-", "", "KM", tb, "no booking pair: the target window's begin counts as arrival", x);
    Clocking(out, c, "-", "", "GH", te, "no booking pair: the target window's end counts as departure", x);
  }
  bool begun = false, ended = false;
  for (const BupRec& p : x.pairs) {
    char b[15], e[15];
    Mlt_Stempel(p.BupVon, p.BupTvo, b);
    Mlt_Stempel(p.BupBis, p.BupTbi, e);
    const std::string rawB = std::string(p.BupVon) + p.BupUhr, rawE = std::string(p.BupBis) + p.BupEnd;
    // The begin of the pair, as the attendance builder takes it.
    if (strcmp(b, tb) < 0 || strcmp(b, te) > 0) {
      bool before = strcmp(b, tb) < 0;
      if (!begun)
        Clocking(out, c, "came", rawB, "KM", before ? tb : te,
                 before ? "clocked before the target window: counts from its begin"
                        : "clocked after the target window: counts from its end (no attendance)", x);
      else
        Clocking(out, c, "came", rawB, nullptr, "", "outside the target window, after the arrival: no entry", x);
      begun = true;
    } else {
      Clocking(out, c, "came", rawB, begun ? "EP" : "KM", b,
               begun ? "back from the gap between two booking pairs, which counts as a break" : "inside the target window", x);
      begun = true;
    }
    // Its end.
    if (strcmp(e, tb) < 0 || strcmp(e, te) > 0) {
      bool before = strcmp(e, tb) < 0;
      if (!ended)
        Clocking(out, c, "went", rawE, "GH", before ? tb : te,
                 before ? "clocked before the target window: ends at its begin (no attendance)"
                        : "clocked after the target window: counts until its end", x);
      else
        Clocking(out, c, "went", rawE, nullptr, "", "outside the target window, after the departure: no entry", x);
      ended = true;
    } else if (strcmp(p.BupBis, x.tag.TagBis) == 0 && strcmp(p.BupEnd, x.tag.TagEnd) == 0) {
      Clocking(out, c, "went", rawE, "GH", e, "inside the target window; the pair ends the attendance day", x);
      ended = true;
    } else {
      Clocking(out, c, "went", rawE, "BP", e, "a later booking pair follows: the gap until it counts as a break", x);
    }
  }
  // The breaks of the break model, each where the break builder places it.
  for (const PseRec& p : x.pse) {
    int32_t von = p.PseVon, bis = p.PseBis;
    std::string why = "break model " + std::string(x.model.AzvPsm) + ", entry " + std::to_string(p.PseLfd);
    for (const GpsRec& g : x.gps)
      if (g.GpsLfd == p.PseLfd) {
        von = g.GpsVon;
        bis = g.GpsBis;
        why += ": the person's own window " + Hm(von) + "-" + Hm(bis) + " instead of " + Hm(p.PseVon) + "-" + Hm(p.PseBis);
      }
    char at[15];
    Mom_Stempel(Mom_Pause(m, von), at);
    Clocking(out, c, "break", "", "BP", at, why, x);
    Mom_Stempel(Mom_Pause(m, bis), at);
    Clocking(out, c, "break", "", "EP", at, why, x);
  }
  char from[15], to[15];
  Mom_Stempel(m.StepFrom, from);
  Mom_Stempel(m.StepTo, to);
  out += "    work steps and interruptions are used as recorded; a step is taken when it begins or ends between " +
         At(from, x.day) + "\n    and " + At(to, x.day) + " (the frame " + Hm(x.pd.AzvMav) + "-" + Hm(x.pd.AzvMab) +
         " widened by two hours)\n";
}

// A moment as HH:MM, with :SS where it has seconds.
std::string ClockTime(int64_t moment) {
  char st[15];
  Mom_Stempel(moment, st);
  std::string c = std::string(st + 8, 2) + ":" + std::string(st + 10, 2);
  return st[12] == '0' && st[13] == '0' ? c : c + ":" + std::string(st + 12, 2);
}

std::string IsoDay(const std::string& d) {
  return d.size() == 8 ? d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) : d;
}

// Writes, for each step another day takes too, the stretches of it that other days own, and why: the
// day leaves the step out there, as if it were not open.
void TextOwners(std::string& out, const ExplainDay& x) {
  bool head = false;
  for (const OwnStep& s : x.ownSteps) {
    const std::vector<ExplainOwned> owned = Explain_OwnedElsewhere(s);
    if (owned.empty()) continue;
    if (!head)
      out += "  steps other days take too: each second counts on one day only, and this day leaves a step out\n"
             "  where another owns it\n";
    head = true;
    std::string line = "    " + StepName(s.Apl, s.Apk, s.App) + " " + ClockTime(s.Begin) + "-" +
                       (s.End == kOwnNoEnd ? std::string("(no end)") : ClockTime(s.End)) + ": ";
    std::vector<std::string> items;
    for (size_t i = 0; i < owned.size(); i++) {
      const ExplainOwned& o = owned[i];
      const bool sameDay = i > 0 && owned[i - 1].day == o.day;
      items.push_back((sameDay ? "" : IsoDay(o.day) + " owns ") + ClockTime(o.from) + "-" + ClockTime(o.to) + " (" +
                      Explain_OwnRuleWords(o.rule) + ")");
    }
    out += line;
    Wrap(out, line.size(), 6, items);
  }
}

// Writes section 2: the work list, one line per entry with its stamp, code, number and source.
void TextList(std::string& out, const ExplainDay& x, const Clock& c) {
  char b[512];
  if (x.computed) out += "  entries\n";
  for (const MltRec& e : x.list) {
    std::string src = Explain_Source(e, x.pd);
    snprintf(b, sizeof b, "    %s  %-2s  #%-4d %-12s", Col(c, Stamp(e.MltMdtDate, e.MltMdtTime)).c_str(),
             *e.MltObj ? e.MltObj : "--", e.MltLfn, src.c_str());
    out += b;
    if (src == "step" || src == "interruption" || (src == "work state" && *e.MltApl))
      out += " " + StepName(e.MltApl, e.MltApk, e.MltApp);
    out += "\n";
  }
  if (!x.computed) out += "  none: the day is not computed\n";
}

// Which sides of a sharing reached a row: 'A' a running step received, 'U' an interrupted one.
bool Reached(const ExplainShare& s, const char* how) {
  for (const ExplainPart& p : s.parts)
    if (p.how == how && p.write == kDbOk) return true;
  return false;
}

// Does another day own every step open from `from` to `to` (stamps), so that this day leaves them out?
bool OwnedElsewhere(const ExplainDay& x, const std::string& from, const std::string& to) {
  const int64_t a = Dat_StampSec(from.c_str()), b = Dat_StampSec(to.c_str());
  bool open = false;
  for (const OwnStep& s : x.ownSteps) {
    if (s.Begin >= b || (s.End != kOwnNoEnd && s.End <= a)) continue;
    open = true;
    bool elsewhere = false;
    for (const ExplainOwned& o : Explain_OwnedElsewhere(s)) elsewhere = elsewhere || (o.from <= a && b <= o.to);
    if (!elsewhere) return false;
  }
  return open;
}

// What an interval's seconds count as, in words: only what reached a row (step pass) or the day row.
std::string CountsAs(const ExplainDay& x, const ExplainInterval& iv) {
  if (iv.pass == 'S' && iv.seconds != 0 && iv.booked.empty() && OwnedElsewhere(x, iv.from, iv.to))
    return "in no step row: another day owns the steps open then";
  if (iv.seconds == 0 || iv.booked.empty()) return "-";
  const ExplainShare* sh = iv.share >= 0 ? &x.shares[iv.share] : nullptr;
  std::string words;
  size_t at = 0;
  while (at < iv.booked.size()) {
    size_t end = iv.booked.find(' ', at);
    std::string acc = iv.booked.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? iv.booked.size() : end + 1;
    char kind = 'T';
    for (const auto& a : kAccNames)
      if (acc == a.name) kind = a.kind;
    bool lands = iv.pass == 'T' ? kind == 'T'
                                : sh && ((kind == 'A' && Reached(*sh, "running")) || (kind == 'U' && Reached(*sh, "interrupted")));
    if (lands) words += (words.empty() ? "" : ", ") + std::string(Explain_AccWords(acc));
  }
  if (!words.empty()) return words;
  if (iv.pass == 'T') return "-";
  if (!sh) return "in no step row: no change of the open steps followed to share it";
  return sh->parts.empty() && sh->unplaced.empty() ? "in no step row: no step open" : "in no step row: no open step of its kind";
}

// The seconds of one accumulator of a sharing that reached no row although steps of its side were open:
// the shares of the steps without a place, the remainder of the whole-second division, and the shares
// of rows that could not be read or written.
struct Lost {
  int32_t unplaced = 0, division = 0, failed = 0;
  int32_t Sum() const { return unplaced + division + failed; }
};

Lost LostOf(const ExplainShare& s, char kind, int32_t acc) {
  Lost l;
  const int32_t n = kind == 'A' ? s.running : s.interrupted;
  if (n <= 0 || acc == 0) return l;
  const char* how = kind == 'A' ? "running" : "interrupted";
  const int32_t each = acc / n;
  int32_t placed = 0, unplaced = 0;
  for (const ExplainPart& p : s.parts) placed += p.how == how && p.write == kDbOk;
  for (const ExplainPart& p : s.unplaced) unplaced += p.how == how;
  l.unplaced = unplaced * each;
  l.division = acc - n * each;
  l.failed = acc - placed * each - l.unplaced - l.division;
  return l;
}

char KindOf(const std::string& acc) {
  for (const auto& a : kAccNames)
    if (acc == a.name) return a.kind;
  return 'T';
}

// "usage 0:27:50 (1670 s: ...)" for every accumulator of the sharing (or of the day) that lost seconds.
std::vector<std::string> LostWords(const std::vector<std::pair<std::string, Lost>>& lost) {
  std::vector<std::string> out;
  for (const auto& a : lost) {
    const Lost& l = a.second;
    if (l.Sum() == 0) continue;
    std::string parts;
    if (l.unplaced) parts += std::to_string(l.unplaced) + " s the shares of the steps without a place";
    if (l.division) parts += (parts.empty() ? "" : " + ") + std::to_string(l.division) + " s the whole-second division";
    if (l.failed) parts += (parts.empty() ? "" : " + ") + std::to_string(l.failed) + " s of rows that could not be read or written";
    out.push_back(std::string(Explain_AccWords(a.first)) + " " + Explain_Hms(l.Sum()) + " (" + std::to_string(l.Sum()) +
                  " s = " + parts + ")");
  }
  return out;
}

// Writes how a sharing divided its seconds: the steps of each side with their share, every step without
// a place named, and the seconds that reached no row.
void TextShare(std::string& out, const ExplainDay& x, const ExplainShare& s) {
  for (const char* how : {"running", "interrupted"}) {
    const int32_t n = strcmp(how, "running") == 0 ? s.running : s.interrupted;
    std::vector<std::string> got, none;
    for (const ExplainPart& p : s.parts)
      if (p.how == how) got.push_back(StepName(p.apl, p.apk, p.app) + (p.write == kDbOk ? "" : " (its write failed)"));
    for (const ExplainPart& p : s.unplaced)
      if (p.how == how) none.push_back(StepName(p.apl, p.apk, p.app));
    if (got.empty() && none.empty()) continue;
    std::string head = "      shared at " + At(s.at, x.day) + " among " + std::to_string(n) + " " + how + " step" +
                       (n == 1 ? "" : "s") + ", each 1/" + std::to_string(n);
    if (none.empty()) {
      head += ": ";
      out += head;
      Wrap(out, head.size(), 10, got);
      continue;
    }
    out += head + "; only ten steps hold a place, and only they receive a share\n";
    std::string line = "        received a share (" + std::to_string(got.size()) + "): ";
    out += line;
    Wrap(out, line.size(), 10, got);
    line = "        no place, received nothing (" + std::to_string(none.size()) + "): ";
    out += line;
    Wrap(out, line.size(), 10, none);
  }
  std::vector<std::pair<std::string, Lost>> lost;
  for (const auto& a : s.accounted) lost.push_back({a.first, LostOf(s, KindOf(a.first), a.second)});
  std::vector<std::string> words = LostWords(lost);
  if (words.empty() || s.unplaced.empty()) return;
  std::string line = "        reached no row: ";
  out += line;
  Wrap(out, line.size(), 10, words);
}

// Writes one pass of section 3: every interval it accounted, its flags and what it counts as, and, in
// the step pass, how each sharing divided the intervals before it.
void TextPass(std::string& out, const ExplainDay& x, char pass, const Clock& c) {
  char b[512];
  bool ran = pass == 'S' ? x.stepPass : x.dayPass;
  out += pass == 'S' ? "  step pass" : "  day pass";
  if (!ran) {
    out += pass == 'S' ? ": not run (no work step stored)\n" : ": not run (no booking pair, no step, no target time)\n";
    return;
  }
  out += pass == 'S' ? " (the seconds are shared among the open steps at every change of them)\n"
                     : " (attendance and breaks for the day row)\n";
  const std::string pad(c.width - 4, ' ');
  out += "    from" + pad + "  to  " + pad + "  seconds     h:mm  W P U B  counts as\n";
  int last = -1;
  for (size_t i = 0; i < x.intervals.size(); i++) {
    const ExplainInterval& iv = x.intervals[i];
    if (iv.pass != pass) continue;
    snprintf(b, sizeof b, "    %s  %s  %7d %8s  %d %d %d %d  ", Col(c, iv.from).c_str(), Col(c, iv.to).c_str(), iv.seconds,
             Explain_Hms(iv.seconds).c_str(), iv.work, iv.present, iv.interrupted, iv.brk);
    out += b;
    Wrap(out, strlen(b), strlen(b), {CountsAs(x, iv)});
    last = iv.share;
    // A sharing is shown after the last of the intervals it divided.
    bool next = false;
    for (size_t j = i + 1; j < x.intervals.size() && !next; j++)
      if (x.intervals[j].pass == pass) next = x.intervals[j].share == last;
    if (pass == 'S' && last >= 0 && !next && !x.shares[last].accounted.empty()) TextShare(out, x, x.shares[last]);
  }
  if (pass != 'S') return;
  // What reached no row over the whole pass.
  std::vector<std::pair<std::string, Lost>> total;
  for (const auto& a : kAccNames)
    if (a.kind != 'T') total.push_back({a.name, Lost()});
  for (const ExplainShare& s : x.shares) {
    for (const auto& a : s.accounted)
      for (auto& t : total)
        if (t.first == a.first) {
          Lost l = LostOf(s, KindOf(a.first), a.second);
          t.second.unplaced += l.unplaced;
          t.second.division += l.division;
          t.second.failed += l.failed;
        }
  }
  std::vector<std::string> words = LostWords(total);
  if (words.empty()) return;
  std::string line = "    reached no step row while steps were open, over the day: ";
  out += line;
  Wrap(out, line.size(), 6, words);
}

// Was the step counted as open without a place in some sharing, and did it never receive anything?
bool NeverPlaced(const ExplainDay& x, const NzaRec& r) {
  bool unplaced = false;
  for (const ExplainShare& s : x.shares) {
    for (const ExplainPart& p : s.parts)
      if (p.apl == r.NzaApl && p.apk == r.NzaApk && p.app == r.NzaApp) return false;
    for (const ExplainPart& p : s.unplaced)
      unplaced = unplaced || (p.apl == r.NzaApl && p.apk == r.NzaApk && p.app == r.NzaApp);
  }
  return unplaced;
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
  if (NeverPlaced(x, r))
    out += "    received no share: it began while ten steps held every place; it counted in the division of\n"
           "    every sharing while it was open, and its figures stay 0\n";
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
std::vector<std::string> DaySum(const ExplainDay& x, double NzaRec::*col) {
  std::vector<std::string> sum;
  if (col == &NzaRec::NzaSol) {
    sum.push_back("the time model's target time, " + std::to_string(x.pd.AzvSol) + " minutes");
  } else if (col == &NzaRec::NzaIst || col == &NzaRec::NzaPau) {
    for (const ExplainInterval& iv : x.intervals) {
      if (iv.pass != 'T' || iv.seconds == 0) continue;
      bool in = iv.booked.find(col == &NzaRec::NzaIst ? "Ist" : "Pau") != std::string::npos;
      if (in) sum.push_back(Sec(iv.seconds) + " (" + At(iv.from, x.day) + "-" + At(iv.to, x.day) + ")");
    }
  } else {
    for (const NzaRec& s : x.steps)
      if (s.*col != 0) sum.push_back(MinSec(s.*col) + " (" + StepName(s.NzaApl, s.NzaApk, s.NzaApp) + ")");
    if (!sum.empty()) sum[0] = "the step rows: " + sum[0];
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
  const Clock c = ClockOf(x);
  std::string out;
  out += "Person " + x.pnr + ", day " + x.day.substr(0, 4) + "-" + x.day.substr(4, 2) + "-" + x.day.substr(6, 2) +
         " (computed as the batch computes it, then rolled back; the database is unchanged)\n\n";
  TextTotals(out, x);

  out += "\n1. Time model\n";
  TextModel(out, x);
  Notes(out, x, "model");

  out += "\n2. Work list (" + std::to_string(x.list.size()) + " entries)\n";
  TextClockings(out, x, c);
  TextOwners(out, x);
  TextList(out, x, c);
  Notes(out, x, "list");

  out += "\n3. Intervals accounted (W working, P present, U interrupted, B break)\n";
  for (char pass : {'S', 'T'}) TextPass(out, x, pass, c);
  Notes(out, x, "steps");
  Notes(out, x, "day");

  out += "\n4. Rows written (h:mm, then minutes.seconds as stored), 5. beside each the row stored now\n";
  out += "  usage is the time a step ran outside breaks: NzaNzr for a step without setup, NzaNza for a setup step\n"
         "  (NzaRau 1); usage while interrupted (NzaNzu) is the time a step stood interrupted while the person was\n"
         "  present outside breaks\n";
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
  DbStatus st = Db_OpenWritable(pos[0]);
  if (st == kDbReadOnly) {
    Db_Close();
    fprintf(stderr,
            "quindrel-admin explain: the server takes no writes (a standby in recovery, or transaction_read_only "
            "on), and explain computes the day in a transaction it rolls back, which only a primary can run: "
            "name the primary, or a service naming it too (status %d)\n",
            st);
    return 1;
  }
  if (st) {
    fprintf(stderr, "quindrel-admin explain: %s (status %d)\n", Db_LastOpenError(), st);
    return 1;
  }
  ExplainDay x;
  std::string error;
  const long reconnects = Db_Reconnects();
  int rc = Explain_Compute(pos[1], pos[2], &x, &error);
  // A connection lost during the computation has lost its transaction, and with it what the computation
  // wrote before: the page would show a day computed from half its rows.
  if (rc == 0 && (Db_Reconnects() != reconnects || Db_ConnectionGivenUp())) {
    error = "the connection to the database was lost during the computation";
    rc = 1;
  }
  Db_Close();
  if (rc) {
    fprintf(stderr, "quindrel-admin explain: %s\n", error.c_str());
    return rc;
  }
  fputs(Explain_Text(x).c_str(), stdout);
  if (!svg.empty() && FileOut_Write(svg, Explain_Svg(x), kFileOutUsualMode, &error) != 0) {
    fprintf(stderr, "quindrel-admin explain: %s\n", error.c_str());
    return 1;
  }
  if (!html.empty() && FileOut_Write(html, Explain_Html(x), kFileOutUsualMode, &error) != 0) {
    fprintf(stderr, "quindrel-admin explain: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
