// quindrel-admin explain's text, sections 3 to 5: the intervals each pass accounted with how the step
// pass shared them, and the rows written beside the rows stored.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "nzm/MinSec.h"
#include "runtime/Dat.h"
#include "tools/Explain.h"
#include "tools/explain/ExplainParts.h"

namespace explain {
namespace {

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
  // The count divided by says how many shares there were; those beyond the steps holding a place of this
  // side are the shares lost to the limit, whichever steps the list names as without a place (an unmatched
  // event can leave the count and the named steps apart). A step with a place whose row failed lost its
  // share to the failure.
  int32_t placed = 0, written = 0;
  for (const ExplainPart& p : s.parts) {
    placed += p.how == how;
    written += p.how == how && p.write == kDbOk;
  }
  l.unplaced = n > placed ? (n - placed) * each : 0;
  l.division = acc - n * each;
  l.failed = acc - written * each - l.unplaced - l.division;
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
    if (l.failed > 0) parts += (parts.empty() ? "" : " + ") + std::to_string(l.failed) + " s of rows that could not be read or written";
    // More steps held a place than the count divided by (an end that met no begin lowers the count):
    // each still received its share, so the rows hold more than the interval.
    if (l.failed < 0)
      parts += (parts.empty() ? "" : " ") + std::string("- ") + std::to_string(-l.failed) +
               " s given to steps with a place beyond the count divided by";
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

}  // namespace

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
  int64_t usage = 0, occupation = 0;
  Explain_LostShares(x, &usage, &occupation);
  if (usage || occupation) {
    snprintf(b, sizeof b, "    lost to the ten-step limit over the day: usage %s (%lld s), occupation %s (%lld s)\n",
             Explain_Hms(usage).c_str(), (long long)usage, Explain_Hms(occupation).c_str(), (long long)occupation);
    out += b;
  }
  std::string line = "    reached no step row while steps were open, over the day: ";
  out += line;
  Wrap(out, line.size(), 6, words);
}

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace explain

void Explain_LostShares(const ExplainDay& x, int64_t* usage, int64_t* occupation) {
  *usage = *occupation = 0;
  for (const ExplainShare& s : x.shares)
    for (const auto& a : s.accounted) {
      const int64_t unplaced = explain::LostOf(s, explain::KindOf(a.first), a.second).unplaced;
      if (a.first == "Nz" || a.first == "Nzu") *usage += unplaced;
      if (a.first == "Bz" || a.first == "Bzu") *occupation += unplaced;
    }
}
