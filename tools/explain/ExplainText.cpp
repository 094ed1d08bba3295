// quindrel-admin explain's text: the day totals, the time model, the clockings and the work list, then
// the intervals and rows (ExplainPasses.cpp).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "nzm/DayMoments.h"
#include "nzm/MinSec.h"
#include "nzm/Mlt.h"
#include "runtime/Civil.h"
#include "runtime/Dat.h"
#include "tools/Explain.h"
#include "tools/explain/ExplainParts.h"

using namespace explain;

namespace {

// Writes the day totals: attendance, breaks, target and the difference, from the day row computed.
void TextTotals(std::string& out, const ExplainDay& x) {
  // The heading is written even when no day row exists, so the section always opens the same way
  // before its "none" line.
  out += "Day totals (h:mm, beside it in parentheses the minutes.seconds the day row holds)\n";
  if (x.days.empty()) {
    // The causes are tested in order: an uncomputed day is reported first, then a day pass that
    // did not run, and only when both hold is the missing arrival and departure named.
    out += !x.computed ? "  none: the day is not computed\n"
           : !x.dayPass ? "  none: the day pass did not run (no booking pair, no step, no target time)\n"
                        : "  none: the work list holds no arrival and departure, so no day row is written\n";
    return;
  }
  const NzaRec& r = x.days[0];
  // Each figure is turned from minutes.seconds into seconds before subtracting, so the difference
  // is exact to the second; 500.30 becomes 500 min 30 s, that is 30030 s.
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
  // Each row prints its name padded to 11 characters, the h:mm right-aligned in 9, and the stored
  // minutes.seconds in parentheses right-aligned in 10, so the reasons line up.
  for (const auto& t : rows) {
    snprintf(b, sizeof b, "  %-11s %9s %10s   %s\n", t.name, Explain_Hms(MinSecToSec(t.v)).c_str(),
             ("(" + MinSec(t.v) + ")").c_str(), t.why);
    out += b;
  }
  // A worked case: attendance 9:00 (32400 s), breaks 0:30 (1800 s), target 8:00 (28800 s) gives
  // +1800 s; a zero difference gets no sign, and a negative one carries whatever sign Explain_Hms
  // writes.
  const int32_t diff = ist - pau - sol;
  // The empty string fills the parenthesis column, because the difference is never stored and has
  // no minutes.seconds value.
  snprintf(b, sizeof b, "  %-11s %9s %10s   attendance minus breaks minus target; not stored\n", "difference",
           ((diff > 0 ? "+" : "") + Explain_Hms(diff)).c_str(), "");
  out += b;
}

// Writes section 1: the time model's rule, frame, target times, overrides, break model and windows.
void TextModel(std::string& out, const ExplainDay& x) {
  char b[512];
  // A negative read status is checked before hasModel, so a failed read is reported with its
  // status words rather than as "no time model".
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
  // Frame and target window come from the person-day, the flexible and core times and the target
  // minutes from the rule; a frame begin later than its end, say 22:00-06:00, crosses midnight.
  snprintf(b, sizeof b, "  frame %s-%s%s; target times %s-%s (flexible %s-%s, core %s-%s); target time %d min\n",
           Hm(p.AzvMav).c_str(), Hm(p.AzvMab).c_str(), p.AzvMav > p.AzvMab ? " (ends the next day)" : "",
           Hm(p.AzvNov).c_str(), Hm(p.AzvNob).c_str(), Hm(m.AzvGlv).c_str(), Hm(m.AzvGlb).c_str(),
           Hm(m.AzvKev).c_str(), Hm(m.AzvKeb).c_str(), m.AzvSol);
  out += b;
  // The overrides are printed beside the rule's own frame and target window, taken from the model
  // rather than the person-day.
  if (x.hasGaz) {
    snprintf(b, sizeof b, "  personal overrides: frame %s-%s, target times %s-%s (instead of the rule's %s-%s, %s-%s)\n",
             Hm(x.gaz.GazMav).c_str(), Hm(x.gaz.GazMab).c_str(), Hm(x.gaz.GazNov).c_str(),
             Hm(x.gaz.GazNob).c_str(), Hm(m.AzvMav).c_str(), Hm(m.AzvMab).c_str(), Hm(m.AzvNov).c_str(),
             Hm(m.AzvNob).c_str());
    out += b;
  } else {
    out += "  personal overrides: none\n";
  }
  // The colon is added only when windows follow, and the newline after the loop then closes that
  // line.
  out += std::string("  break model ") + (*m.AzvPsm ? m.AzvPsm : "none") + (x.pse.empty() ? "\n" : ":");
  for (const PseRec& p : x.pse) out += " " + Hm(p.PseVon) + "-" + Hm(p.PseBis);
  if (!x.pse.empty()) out += "\n";
  out += "  personal break windows:";
  // The entry number is the one TextClockings matches against a break model entry's PseLfd.
  for (const GpsRec& g : x.gps) out += " " + Hm(g.GpsVon) + "-" + Hm(g.GpsBis) + " (entry " + std::to_string(g.GpsLfd) + ")";
  out += x.gps.empty() ? " none\n" : "\n";
}

// True only when an entry has both this code and exactly this fourteen-character stamp.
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
  // A null code or a code outside the four roles leaves "not used".
  std::string usedRole = "not used";
  for (const auto& r : kRoles)
    if (code && strcmp(code, r.code) == 0) usedRole = r.role;
  // Role and used role are padded with spaces and cut to 10 characters; a null code blanks the
  // used column to the clock width so the later columns keep their place.
  std::string line = "    " + (role + std::string(10, ' ')).substr(0, 10) + " " + Col(c, clocked) + "   " +
                     (usedRole + std::string(10, ' ')).substr(0, 10) + " " +
                     (code ? Col(c, used) : std::string(c.width, ' ')) + "   ";
  std::string text = why;
  // The builder takes a booking by its minute values, so seconds of the clocked time are dropped.
  if (code && clocked.size() >= 14 && used.size() >= 14 && clocked != used && clocked.compare(0, 12, used, 0, 12) == 0)
    text += "; taken to the minute";
  // Only for lines with a code: the used stamp and code are looked up in the work list, and their
  // absence is explained by the break merge.
  if (code && !InList(x, code, used)) text += " (left out by the break merge: a break entry of that kind lies next to it)";
  out += line;
  Wrap(out, line.size(), line.size(), {text});
}

// Writes the raw clockings beside the times the work list uses, with why they differ: the attendance is
// moved into the target window, the time between booking pairs becomes a break, the break model adds its
// breaks, and the frame selects the work steps.
void TextClockings(std::string& out, const ExplainDay& x, const Clock& c) {
  // Without a computation the moments are not filled, so nothing of this block is written.
  if (!x.computed) return;
  const DayMoments& m = x.moments;
  char tb[15], te[15];
  // Stamps of the form yyyymmddHHMMSS order by strcmp as they do in time, which the window tests
  // below rely on.
  Dat_SecToStamp(m.TargetBegin, tb);
  Dat_SecToStamp(m.TargetEnd, te);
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
  // Only the first begin and the first end outside the window stand for arrival and departure;
  // later ones outside it get no entry.
  bool begun = false, ended = false;
  for (const BupRec& p : x.pairs) {
    char b[15], e[15];
    // The window tests use stamps built from BupTvo and BupTbi, while the clocked column shows
    // BupUhr and BupEnd.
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
      // The first begin inside the window is the arrival; any later one closes the break opened by
      // the previous pair's end.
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
    // A personal window whose entry number matches replaces the model's times; should several
    // match, the last one is used and named.
    for (const GpsRec& g : x.gps)
      if (g.GpsLfd == p.PseLfd) {
        von = g.GpsVon;
        bis = g.GpsBis;
        why += ": the person's own window " + Hm(von) + "-" + Hm(bis) + " instead of " + Hm(p.PseVon) + "-" + Hm(p.PseBis);
      }
    char at[15];
    // Mom_Break places the time of day on the day's moments, so a window before the target begin
    // falls after midnight.
    Dat_SecToStamp(Mom_Break(m, von), at);
    Clocking(out, c, "break", "", "BP", at, why, x);
    Dat_SecToStamp(Mom_Break(m, bis), at);
    Clocking(out, c, "break", "", "EP", at, why, x);
  }
  char from[15], to[15];
  Dat_SecToStamp(m.StepFrom, from);
  Dat_SecToStamp(m.StepTo, to);
  out += "    work steps and interruptions are used as recorded; a step is taken when it begins or ends between " +
         At(from, x.day) + "\n    and " + At(to, x.day) + " (the frame " + Hm(x.pd.AzvMav) + "-" + Hm(x.pd.AzvMab) +
         " widened by two hours)\n";
}

// A moment as HH:MM, with :SS where it has seconds.
std::string ClockTime(int64_t moment) {
  char st[15];
  Dat_SecToStamp(moment, st);
  std::string c = std::string(st + 8, 2) + ":" + std::string(st + 10, 2);
  // Characters 8 to 11 are HHMM and 12 to 13 the seconds, so 07:05:00 prints "07:05" and 07:05:30
  // prints "07:05:30".
  return st[12] == '0' && st[13] == '0' ? c : c + ":" + std::string(st + 12, 2);
}

std::string IsoDay(const std::string& d) {
  // Anything not exactly eight characters long is returned unchanged.
  return d.size() == 8 ? d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) : d;
}

// Writes, for each step another day takes too, the stretches of it that other days own, and why: the
// day leaves the step out there, as if it were not open.
void TextOwners(std::string& out, const ExplainDay& x) {
  // The heading is written once, just before the first step that another day owns a stretch of;
  // steps with none print nothing.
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
      // Consecutive stretches of the same owning day drop the repeated "day owns" prefix, so they
      // read as one list under that day.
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
  // The "entries" heading only appears beside the clockings block, which is written only for a
  // computed day.
  if (x.computed) out += "  entries\n";
  for (const MltRec& e : x.list) {
    std::string src = Explain_Source(e, x.pd);
    snprintf(b, sizeof b, "    %s  %-2s  #%-4d %-12s", Col(c, Stamp(e.MltMdtDate, e.MltMdtTime)).c_str(),
             *e.MltObj ? e.MltObj : "--", e.MltLfn, src.c_str());
    out += b;
    // Steps and interruptions always show their step; a work-state entry shows one only when it
    // carries a step key.
    if (src == "step" || src == "interruption" || (src == "work state" && *e.MltApl))
      out += " " + StepName(e.MltApl, e.MltApk, e.MltApp);
    out += "\n";
  }
  if (!x.computed) out += "  none: the day is not computed\n";
}

}  // namespace

std::string Explain_Text(const ExplainDay& x) {
  // The clock layout is taken once from the day and shared by every section that prints stamps.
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
  // The step pass is written before the day pass.
  for (char pass : {'S', 'T'}) TextPass(out, x, pass, c);
  Notes(out, x, "steps");
  Notes(out, x, "day");

  out += "\n4. Rows written (h:mm, then minutes.seconds as stored), 5. beside each the row stored now\n";
  out += "  usage is the time a step ran outside breaks: NzaNzr for a step without setup, NzaNza for a setup step\n"
         "  (NzaRau 1); usage while interrupted (NzaNzu) is the time a step stood interrupted while the person was\n"
         "  present outside breaks\n";
  // For an uncomputed day the stored rows are only counted, and the function returns before any
  // step or day rows are compared.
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
