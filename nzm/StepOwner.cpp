// Which person-day accounts each second of a recorded work step (see StepOwner.h).
#include "nzm/StepOwner.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "db/DbCache.h"
#include "db/DbConv.h"
#include "db/DbTag.h"
#include "nzm/DayMoments.h"
#include "nzm/Mlt.h"
#include "nzm/MltAufbau.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"

namespace {

bool InFrame(const OwnDay& d, int64_t t) { return d.FrameBegin <= t && t < d.FrameEnd; }

OwnDay FromMoments(const DayMoments& m) {
  OwnDay d;
  memset(&d, 0, sizeof d);
  memcpy(d.Day, m.Date, sizeof d.Day);
  d.FrameBegin = m.FrameBegin;
  d.FrameEnd = m.FrameEnd;
  d.StepFrom = m.StepFrom;
  d.StepTo = m.StepTo;
  return d;
}

// The days of one person as Own_Day found them: computed (with their reach) or not.
struct Known {
  bool computed;
  OwnDay day;
};
std::string g_pnr;
std::map<std::string, Known> g_days;

// The time models rest on the session's tables: forgotten with the read-once caches.
struct Forget : DbCacheBase {
  void Clear() override { g_days.clear(); }
} g_forget;

std::vector<OwnStep> g_steps;
PersonDay g_for;  // the person-day whose steps g_steps holds once resolved
bool g_resolved = false;

// A moment of a row's date and time parts; false when they are no valid stamp.
bool Moment(const char* date, const char* time, int64_t* at) {
  char stamp[16], iso[32];
  Mlt_StempelAus(date, time, stamp);
  if (Db_StampToIso(stamp, iso) != kDbOk) return false;
  *at = Dat_StampSec(stamp);
  return true;
}

}  // namespace

int Own_Owner(const OwnDay* days, int n, int64_t t, OwnRule* rule) {
  int framed = -1, frames = 0;
  for (int i = 0; i < n; i++) {
    if (!InFrame(days[i], t)) continue;
    framed = i;
    frames++;
  }
  OwnRule r = kOwnEarliest;
  int owner = 0;
  if (frames == 1) {
    r = kOwnFrame;
    owner = framed;
  } else {
    for (int i = 0; i < n; i++) {
      if (!Own_InWindow(days[i], t)) continue;
      r = kOwnWindow;
      owner = i;
      break;
    }
  }
  if (rule) *rule = r;
  return owner;
}

bool Own_InWindow(const OwnDay& d, int64_t t) { return d.StepFrom <= t && t <= d.StepTo; }

bool Own_Owns(const OwnStep& s, int64_t t) {
  if (s.Days.size() <= 1) return true;
  return Own_Owner(s.Days.data(), static_cast<int>(s.Days.size()), t) == s.Self;
}

int64_t Own_NextChange(const OwnStep& s, int64_t t) {
  if (s.Days.size() <= 1) return INT64_MAX;
  // The owner stays the same between two of these moments: frames and windows begin and end only there.
  std::vector<int64_t> at;
  for (const OwnDay& d : s.Days) {
    at.push_back(d.FrameBegin);
    at.push_back(d.FrameEnd);
    at.push_back(d.StepFrom);
    at.push_back(d.StepTo + 1);
  }
  std::sort(at.begin(), at.end());
  const bool now = Own_Owns(s, t);
  for (int64_t c : at)
    if (c > t && Own_Owns(s, c) != now) return c;
  return INT64_MAX;
}

OwnDay Own_DayOf(const PersonDay* pd) { return FromMoments(Mom_Of(pd)); }

bool Own_Day(const char* pnr, const char* day, OwnDay* out) {
  if (g_pnr != pnr) {
    g_days.clear();
    g_pnr = pnr;
  }
  auto it = g_days.find(day);
  if (it != g_days.end()) {
    if (it->second.computed) *out = it->second.day;
    return it->second.computed;
  }
  PersonDay pd;
  memset(&pd, 0, sizeof pd);
  Db_Copy(pd.ZtgPnr, pnr);
  Db_Copy(pd.ZtgVon, day);
  DbStatus st = Mlt_TimeModelRead(&pd);
  if (st < 0) {
    // Not kept: the next person-day asks again.
    Msg_Fehler("Own_Day", "Ztg_PnrTag_Open", st);
    return false;
  }
  Known k;
  memset(&k, 0, sizeof k);
  k.computed = st == kDbOk;
  if (k.computed) {
    DayMoments m;
    Mom_Compute(&pd, &m);
    k.day = FromMoments(m);
    *out = k.day;
  }
  g_days[day] = k;
  return k.computed;
}

void Own_Forget() { g_days.clear(); }

void Own_Begin() {
  g_steps.clear();
  g_resolved = false;
}

void Own_Take(const NzaRec& w) {
  OwnStep s;
  Db_Copy(s.Apl, w.NzaApl);
  Db_Copy(s.Apk, w.NzaApk);
  Db_Copy(s.App, w.NzaApp);
  Db_Copy(s.Pnr, w.NzaPnr);
  // A begin that is no moment gives no begin entry, and so no open step to share.
  if (!Moment(w.NzaDtmDate, w.NzaDtmTime, &s.Begin)) return;
  if (!Moment(w.NzaEdtDate, w.NzaEdtTime, &s.End)) s.End = kOwnNoEnd;
  s.Self = 0;
  g_steps.push_back(s);
}

void Own_Resolve(const PersonDay* pd) {
  const OwnDay self = Own_DayOf(pd);
  // The day itself is known without a read when a neighbour of it is computed next.
  if (g_pnr != pd->ZtgPnr) {
    g_days.clear();
    g_pnr = pd->ZtgPnr;
  }
  g_days[pd->ZtgVon] = Known{true, self};
  for (OwnStep& s : g_steps) {
    s.Days.clear();
    // A window reaches at most from 22:00 of the day before to the end of the day after, so only the days
    // around the step's begin and end can take it.
    std::vector<std::string> around;
    for (int64_t t : {s.Begin, s.End}) {
      if (t == kOwnNoEnd) continue;
      for (int n = -1; n <= 1; n++) {
        char date[9];
        Dat_SecToDate(Dat_DaysLater(t, n), date);
        if (strcmp(date, pd->ZtgVon) != 0 && std::find(around.begin(), around.end(), date) == around.end())
          around.push_back(date);
      }
    }
    s.Days.push_back(self);
    for (const std::string& date : around) {
      OwnDay d;
      if (!Own_Day(pd->ZtgPnr, date.c_str(), &d)) continue;
      if (Own_InWindow(d, s.Begin) || (s.End != kOwnNoEnd && Own_InWindow(d, s.End))) s.Days.push_back(d);
    }
    std::sort(s.Days.begin(), s.Days.end(),
              [](const OwnDay& a, const OwnDay& b) { return strcmp(a.Day, b.Day) < 0; });
    for (size_t i = 0; i < s.Days.size(); i++)
      if (strcmp(s.Days[i].Day, pd->ZtgVon) == 0) s.Self = static_cast<int>(i);
  }
  g_for = *pd;
  g_resolved = true;
}

const std::vector<OwnStep>& Own_Steps() { return g_steps; }

bool Own_ResolvedFor(const PersonDay* pd) {
  return g_resolved && strcmp(g_for.ZtgPnr, pd->ZtgPnr) == 0 && strcmp(g_for.ZtgVon, pd->ZtgVon) == 0;
}

const OwnStep* Own_Find(const char* apl, const char* apk, const char* app, const char* pnr, int64_t begin) {
  if (!g_resolved) return nullptr;
  for (const OwnStep& s : g_steps)
    if (s.Begin == begin && strcmp(s.Apl, apl) == 0 && strcmp(s.Apk, apk) == 0 && strcmp(s.App, app) == 0 &&
        strcmp(s.Pnr, pnr) == 0)
      return &s;
  return nullptr;
}

std::string Own_Key(const char* apl, const char* apk, const char* app, const char* pnr) {
  return std::string(apl) + '\t' + apk + '\t' + app + '\t' + pnr;
}
