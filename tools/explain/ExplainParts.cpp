// The pieces the explain files share: the accumulators' and columns' names, a status in words, and how
// the text writes moments, figures and their sums.
#include "tools/explain/ExplainParts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "nzm/MinSec.h"
#include "runtime/Dat.h"

namespace explain {

std::string Stamp(const char* date, const char* time) { return std::string(date) + time; }

std::string Stamp(int64_t moment) {
  char s[15];
  Dat_SecToStamp(moment, s);
  return s;
}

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

// A stamp as "HH:MM:SS", with the date in front when it is not the person-day's.
std::string At(const std::string& stamp, const std::string& day) {
  if (stamp.size() < 14) return stamp;
  std::string t = stamp.substr(8, 2) + ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
  if (stamp.compare(0, 8, day) == 0) return t;
  return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " + t;
}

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
void Wrap(std::string& out, size_t at, size_t indent, const std::vector<std::string>& items, const char* sep) {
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

}  // namespace explain

using namespace explain;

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
