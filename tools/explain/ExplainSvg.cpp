// The picture of an explained person-day: an hour axis over the frame (widened to the work list), the
// state machine's four flags as bands, the attendance with its breaks, and one lane per step with its
// interruptions and its resulting figures. Every text has a row of its own, so that nothing overlaps
// however many steps run side by side; the fills differ in lightness and pattern, so that a grey print
// keeps them apart.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nzm/DayMoments.h"
#include "nzm/MinSec.h"
#include "runtime/Dat.h"
#include "tools/Explain.h"

namespace {

const int kWidth = 1400;
const int kLabelW = 230;   // the lane labels
const int kFigureW = 470;  // the figures at the lanes' right end
const int kLeft = kLabelW + 10;
const int kRight = kWidth - kFigureW - 10;
const int kFlagH = 16;
const int kLaneH = 60;     // four rows of text at the right end: times, figures, figures, sharing
const int kTop = 56;       // below the title and the day totals

std::string F(const char* fmt, double a) {
  char b[64];
  snprintf(b, sizeof b, fmt, a);
  return b;
}

// Seconds of a stamp yyyymmddHHMMSS from the person-day's midnight.
long Sec(const std::string& stamp, const std::string& day) {
  if (stamp.size() < 14 || day.size() < 8) return 0;
  return static_cast<long>(Dat_StampSec(stamp.c_str()) - Dat_DaySec(day.c_str()));
}

std::string Clock(long s) {
  long m = ((s % kDatDaySec) + kDatDaySec) % kDatDaySec / 60;
  char b[16];
  snprintf(b, sizeof b, "%02ld:%02ld", m / 60, m % 60);
  return b;
}

std::string MinSecText(double v) { return F("%.2f", v); }

struct Span {
  long from, to;
};

// A step's lane: its key, its spans and its interruptions, and its row.
// A stretch of a step's time divided among several steps, or counted without a place (among 0: no share).
struct Shared {
  long from, to;
  int among;
  bool unplaced;
};

struct Lane {
  std::string apl, apk, app;
  std::vector<Span> spans, breaks;  // breaks: the step's interruptions
  std::vector<long> openAt, openBreak;
  std::vector<Shared> shared;
  std::vector<Span> elsewhere;  // the stretches another day owns: it accounts them, this day leaves them out
  const NzaRec* row = nullptr;
};

bool IsBegin(const std::string& c) { return c == "AB" || c == "PA" || c == "BG"; }
bool IsEnd(const std::string& c) { return c == "AE" || c == "AT" || c == "EG" || c == "PE"; }
bool IsUntBegin(const std::string& c) { return c == "PU" || c == "AU" || c == "UG"; }
bool IsUntEnd(const std::string& c) { return c == "PW" || c == "AW" || c == "WG"; }

struct Picture {
  const ExplainDay& x;
  long fb = 0, fe = 0;  // the frame, seconds from the day's midnight (fe past midnight for a night shift)
  long t0 = 0, t1 = 0;  // the axis, seconds from the day's midnight
  std::vector<Lane> lanes;            // in the order their steps first appear
  std::vector<Span> present, breaks;  // the attendance, and its breaks
  int axisY = 0, flagsY = 0, attY = 0, lanesY = 0, legendY = 0;  // where each part lies
  std::string svg;
  int height = 0;

  explicit Picture(const ExplainDay& day) : x(day) {}

  double X(long s) const { return kLeft + (double)(s - t0) * (kRight - kLeft) / (double)(t1 - t0); }

  void Rect(long from, long to, double y, double h, const std::string& fill, const std::string& extra = "") {
    if (to < from) std::swap(from, to);
    double a = X(std::max(from, t0)), b = X(std::min(to, t1));
    if (b - a < 1) b = a + 1;  // an instant stays visible
    svg += "<rect x=\"" + F("%.1f", a) + "\" y=\"" + F("%.1f", y) + "\" width=\"" + F("%.1f", b - a) +
           "\" height=\"" + F("%.1f", h) + "\" fill=\"" + fill + "\"" + extra + "/>\n";
  }

  void Text(double x0, double y, const std::string& text, const std::string& extra = "") {
    svg += "<text x=\"" + F("%.1f", x0) + "\" y=\"" + F("%.1f", y) + "\"" + extra + ">" + Explain_Xml(text) + "</text>\n";
  }
};

// Sets the frame and the axis: the frame, widened to every entry of the work list, in whole hours.
void SetAxis(Picture& p) {
  const ExplainDay& x = p.x;
  const DayMoments& m = x.moments;
  p.fb = static_cast<long>(m.FrameBegin - m.Day);
  p.fe = static_cast<long>(m.FrameEnd - m.Day);
  long lo = p.fb, hi = p.fe;
  for (const MltRec& e : x.list) {
    long s = Sec(std::string(e.MltMdtDate) + e.MltMdtTime, x.day);
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  p.t0 = (long)std::floor(lo / 3600.0) * 3600;
  p.t1 = (long)std::ceil(hi / 3600.0) * 3600;
  if (p.t1 <= p.t0) p.t1 = p.t0 + 3600;
}

// The lane of a work-list entry's step, added after the others when the step is new.
Lane& LaneOf(std::vector<Lane>& lanes, const MltRec& e) {
  for (Lane& l : lanes)
    if (l.apl == e.MltApl && l.apk == e.MltApk && l.app == e.MltApp) return l;
  Lane l;
  l.apl = e.MltApl;
  l.apk = e.MltApk;
  l.app = e.MltApp;
  lanes.push_back(l);
  return lanes.back();
}

// Gathers from the work list the attendance, its breaks, and each lane's spans, interruptions and row.
void CollectSpans(Picture& p) {
  const ExplainDay& x = p.x;
  long km = -1, bp = -1;
  for (const MltRec& e : x.list) {
    const std::string c = e.MltObj, src = Explain_Source(e, x.pd);
    long s = Sec(std::string(e.MltMdtDate) + e.MltMdtTime, x.day);
    if (c == "KM") km = s;
    if (c == "GH" && km >= 0) p.present.push_back({km, s}), km = -1;
    if (c == "BP") bp = s;
    if (c == "EP" && bp >= 0) p.breaks.push_back({bp, s}), bp = -1;
    if (src == "step") {
      Lane& l = LaneOf(p.lanes, e);
      if (IsBegin(c)) l.openAt.push_back(s);
      if (IsEnd(c) && !l.openAt.empty()) l.spans.push_back({l.openAt.back(), s}), l.openAt.pop_back();
    } else if (src == "interruption") {
      Lane& l = LaneOf(p.lanes, e);
      if (IsUntBegin(c)) l.openBreak.push_back(s);
      if (IsUntEnd(c) && !l.openBreak.empty()) l.breaks.push_back({l.openBreak.back(), s}), l.openBreak.pop_back();
    }
  }
  for (Lane& l : p.lanes) {
    for (long s : l.openAt) l.spans.push_back({s, p.t1});  // a begin without its end runs to the axis' end
    for (long s : l.openBreak) l.breaks.push_back({s, p.t1});
    for (const NzaRec& r : x.steps)
      if (l.apl == r.NzaApl && l.apk == r.NzaApk && l.app == r.NzaApp) l.row = &r;
    for (const OwnStep& st : x.ownSteps) {
      if (l.apl != st.Apl || l.apk != st.Apk || l.app != st.App) continue;
      for (const ExplainOwned& o : Explain_OwnedElsewhere(st))
        l.elsewhere.push_back({static_cast<long>(o.from - x.moments.Day), static_cast<long>(o.to - x.moments.Day)});
    }
  }
}

// Gathers for each lane the stretches of the step pass in which its step shared the time with others
// (1/n), or was counted as open without a place and received nothing.
void CollectShares(Picture& p) {
  const ExplainDay& x = p.x;
  for (Lane& l : p.lanes) {
    for (const ExplainInterval& iv : x.intervals) {
      if (iv.pass != 'S' || iv.share < 0 || iv.seconds == 0) continue;
      const ExplainShare& sh = x.shares[iv.share];
      Shared seg{Sec(iv.from, x.day), Sec(iv.to, x.day), 0, false};
      bool mine = false;
      for (const ExplainPart& pt : sh.parts)
        if (pt.apl == l.apl && pt.apk == l.apk && pt.app == l.app && !pt.how.empty()) {
          mine = true;
          seg.among = std::max(seg.among, (int)pt.among);
        }
      for (const ExplainPart& pt : sh.unplaced)
        if (!mine && pt.apl == l.apl && pt.apk == l.apk && pt.app == l.app) {
          seg.unplaced = true;
          seg.among = pt.among;
        }
      if (!seg.unplaced && seg.among < 2) continue;
      if (!l.shared.empty() && l.shared.back().to == seg.from && l.shared.back().among == seg.among &&
          l.shared.back().unplaced == seg.unplaced)
        l.shared.back().to = seg.to;
      else
        l.shared.push_back(seg);
    }
  }
}

// The legend's entries, in the order they are drawn.
const struct {
  const char* fill;
  const char* name;
} kLegend[] = {
    {"#1f4e79", "working"},     {"#a9d18e", "present"},         {"#70ad47", "attendance"},
    {"#5b9bd5", "step alone"},  {"#bdd7ee", "step shared (1/n)"}, {"#ffffff", "no share (no place)"},
    {"url(#owned)", "another day owns it"}, {"url(#hatch)", "interrupted"}, {"url(#dots)", "break"},
    {"#7f6000", "break model window"}, {"#000000", "clocked"},
};
const int kLegendRowH = 18;

// The room a legend entry takes: its swatch, its name and the gap to the next.
double LegendWidth(const char* name) { return 28 + 7.5 * strlen(name) + 20; }

// The rows the legend takes within the picture's width.
int LegendRows() {
  double lx = 10;
  int rows = 1;
  for (const auto& g : kLegend) {
    if (lx > 10 && lx + LegendWidth(g.name) > kWidth) lx = 10, rows++;
    lx += LegendWidth(g.name);
  }
  return rows;
}

// Places the parts one below the other (axis, flags, attendance, lanes, legend) and sets the height.
void Layout(Picture& p) {
  p.axisY = kTop + 26;
  int y = p.axisY + 18;  // room below the axis for the name of a new calendar day
  p.flagsY = y;
  y += 4 * (kFlagH + 4) + 6;
  p.attY = y;
  y += 30 + 8;
  p.lanesY = y;
  y += (int)p.lanes.size() * kLaneH + 10;
  p.legendY = y + 14;
  p.height = p.legendY + (LegendRows() - 1) * kLegendRowH + 60;
}

// A figure as a supervisor reads it: h:mm, and the minutes.seconds as stored in parentheses.
std::string Shown(double v) { return Explain_Hms(MinSecToSec(v)) + " (" + MinSecText(v) + ")"; }

// The day totals from the day row: attendance, breaks, target and the difference.
std::string DayTotals(const ExplainDay& x) {
  if (x.days.empty()) return "Day: no day row (see the text)";
  const NzaRec& r = x.days[0];
  const int32_t diff = MinSecToSec(r.NzaIst) - MinSecToSec(r.NzaPau) - MinSecToSec(r.NzaSol);
  const char* dot = " \xc2\xb7 ";
  return "Day: attendance " + Shown(r.NzaIst) + dot + "breaks " + Shown(r.NzaPau) + dot + "target " + Shown(r.NzaSol) +
         dot + "difference " + (diff > 0 ? "+" : "") + Explain_Hms(diff) + " (attendance \xe2\x88\x92 breaks \xe2\x88\x92 target)";
}

// Draws the document's head, its fill patterns, the background, the lanes' stripes and the title.
void DrawHead(Picture& p) {
  const ExplainDay& x = p.x;
  std::string& s = p.svg;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
       std::to_string(p.height) + "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(p.height) +
       "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" font-size=\"12\" shape-rendering=\"crispEdges\">\n";
  s += "<defs>\n"
       "<pattern id=\"hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
       "<rect width=\"6\" height=\"6\" fill=\"#fbe5d6\"/><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#843c0c\" "
       "stroke-width=\"2.5\"/></pattern>\n"
       "<pattern id=\"dots\" width=\"5\" height=\"5\" patternUnits=\"userSpaceOnUse\">"
       "<rect width=\"5\" height=\"5\" fill=\"#fff2cc\"/><circle cx=\"2.5\" cy=\"2.5\" r=\"1.1\" fill=\"#7f6000\"/>"
       "</pattern>\n"
       "<pattern id=\"owned\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
       "patternTransform=\"rotate(-45)\"><rect width=\"8\" height=\"8\" fill=\"#ffffff\"/><line x1=\"0\" y1=\"0\" "
       "x2=\"0\" y2=\"8\" stroke=\"#595959\" stroke-width=\"3\"/></pattern>\n"
       "</defs>\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  // Every other lane on a faint stripe, under the hour lines.
  for (size_t i = 0; i < p.lanes.size(); i += 2)
    s += "<rect x=\"0\" y=\"" + F("%.1f", p.lanesY + (double)i * kLaneH) + "\" width=\"" + std::to_string(kWidth) +
         "\" height=\"" + std::to_string(kLaneH) + "\" fill=\"#f3f6fb\"/>\n";
  std::string title = "Person " + x.pnr + " \xc2\xb7 " + x.day.substr(0, 4) + "-" + x.day.substr(4, 2) + "-" +
                      x.day.substr(6, 2);
  if (x.hasModel)
    title += std::string(" \xc2\xb7 rule ") + x.model.ZtgAzt + " \xc2\xb7 frame " + Clock(p.fb) + "\xe2\x80\x93" +
             Clock(p.fe) + " \xc2\xb7 target " + std::to_string(x.pd.AzvSol) + " min";
  p.Text(10, 22, title, " font-size=\"16\" font-weight=\"bold\"");
  p.Text(10, 44, DayTotals(x), " font-size=\"13\"");
}

// The calendar day t seconds after the person-day's midnight, as yyyy-mm-dd.
std::string DayName(const std::string& day, long t) {
  int64_t days = t / kDatDaySec;
  char stamp[15];
  Dat_SecToStamp(Dat_DaysLater(Dat_DaySec(day.c_str()), (int32_t)days), stamp);
  char nd[32];
  snprintf(nd, sizeof nd, "%.4s-%.2s-%.2s", stamp, stamp + 4, stamp + 6);
  return nd;
}

// Draws the hour axis: a line every hour, labels, and a dashed line with the day's name at midnight.
void DrawHourAxis(Picture& p) {
  std::string& s = p.svg;
  // A label every 1, 2, 3, 4 or 6 hours, at least 60 pixels apart.
  const double perHour = (kRight - kLeft) * 3600.0 / (double)(p.t1 - p.t0);
  int every = 1;
  for (int e : {1, 2, 3, 4, 6}) {
    every = e;
    if (perHour * e >= 60) break;
  }
  for (long t = p.t0; t <= p.t1; t += 3600) {
    double xx = p.X(t);
    bool label = ((t / 3600) % every + every) % every == 0;
    bool midnight = t % kDatDaySec == 0 && t != 0;
    s += "<line x1=\"" + F("%.1f", xx) + "\" y1=\"" + std::to_string(p.axisY - (label ? 6 : 3)) + "\" x2=\"" +
         F("%.1f", xx) + "\" y2=\"" + std::to_string(p.lanesY + (int)p.lanes.size() * kLaneH) + "\" stroke=\"" +
         (midnight ? "#000000" : "#d9d9d9") + "\" stroke-width=\"" + (midnight ? "1.5" : "1") + "\"" +
         (midnight ? " stroke-dasharray=\"5,3\"" : "") + "/>\n";
    if (label) p.Text(xx, p.axisY - 9, Clock(t), " text-anchor=\"middle\" fill=\"#262626\"");
    // The next calendar day, named where it begins.
    if (midnight) p.Text(xx + 4, p.axisY + 12, DayName(p.x.day, t), " font-size=\"10\" fill=\"#000000\"");
  }
  s += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(p.axisY) + "\" x2=\"" +
       std::to_string(kRight) + "\" y2=\"" + std::to_string(p.axisY) + "\" stroke=\"#262626\"/>\n";
}

// Draws the four flags as bands, from the step pass's intervals (the day pass's when no step pass ran).
void DrawFlags(Picture& p) {
  const ExplainDay& x = p.x;
  const char pass = x.stepPass ? 'S' : 'T';
  const struct {
    const char* name;
    int ExplainInterval::*flag;
    const char* fill;
  } kFlags[] = {
      {"working", &ExplainInterval::work, "#1f4e79"},
      {"present", &ExplainInterval::present, "#a9d18e"},
      {"interrupted", &ExplainInterval::interrupted, "url(#hatch)"},
      {"break", &ExplainInterval::brk, "url(#dots)"},
  };
  for (int i = 0; i < 4; i++) {
    double fy = p.flagsY + i * (kFlagH + 4);
    p.Text(kLabelW, fy + kFlagH - 4, std::string("flag: ") + kFlags[i].name, " text-anchor=\"end\" fill=\"#404040\"");
    p.Rect(p.t0, p.t1, fy, kFlagH, "#f2f2f2");
    // Neighbouring intervals under the flag make one band.
    std::vector<Span> on;
    for (const ExplainInterval& iv : x.intervals) {
      if (iv.pass != pass || !(iv.*kFlags[i].flag)) continue;
      long a = Sec(iv.from, x.day), b = Sec(iv.to, x.day);
      if (!on.empty() && on.back().to == a) on.back().to = b;
      else on.push_back({a, b});
    }
    for (const Span& sp : on) p.Rect(sp.from, sp.to, fy, kFlagH, kFlags[i].fill);
  }
}

// Draws the attendance with its breaks, and the break model's windows marked above it.
void DrawAttendance(Picture& p) {
  p.Text(kLabelW, p.attY + 20, "attendance", " text-anchor=\"end\" font-weight=\"bold\"");
  if (!p.x.pairs.empty())
    p.Text(kLabelW, p.attY + 33,
           "clocked " + Clock(Sec(std::string(p.x.pairs.front().BupVon) + p.x.pairs.front().BupUhr, p.x.day)) +
               "\xe2\x80\x93" + Clock(Sec(std::string(p.x.pairs.back().BupBis) + p.x.pairs.back().BupEnd, p.x.day)),
           " text-anchor=\"end\" fill=\"#404040\" font-size=\"11\"");
  p.Rect(p.t0, p.t1, p.attY + 6, 20, "#f2f2f2");
  for (const Span& sp : p.present) p.Rect(sp.from, sp.to, p.attY + 6, 20, "#70ad47");
  for (const Span& sp : p.breaks) p.Rect(sp.from, sp.to, p.attY + 6, 20, "url(#dots)", " stroke=\"#7f6000\"");
  // The raw clockings, where they differ from the attendance drawn: a clocking cut to the target window
  // shows outside or inside the bar.
  for (const BupRec& b : p.x.pairs)
    for (const std::string& at : {std::string(b.BupVon) + b.BupUhr, std::string(b.BupBis) + b.BupEnd}) {
      long t = Sec(at, p.x.day);
      if (t >= p.t0 && t <= p.t1) p.Rect(t, t, p.attY + 2, 28, "#000000");
    }
  const DayMoments& m = p.x.moments;
  for (const PseRec& w : p.x.pse) {
    // Placed as the break builder places them: before the target begin means after midnight.
    long a = static_cast<long>(Mom_Break(m, w.PseVon) - m.Day), b = static_cast<long>(Mom_Break(m, w.PseBis) - m.Day);
    p.Rect(a, b, p.attY, 4, "#7f6000");
  }
}

// A lane's spans and interruptions as clock times, cut to the column's width with a count of them.
std::string LaneTimes(const Lane& l) {
  std::string when;
  for (const Span& sp : l.spans) when += (when.empty() ? "" : ", ") + Clock(sp.from) + "\xe2\x80\x93" + Clock(sp.to);
  for (const Span& sp : l.breaks) when += ", interrupted " + Clock(sp.from) + "\xe2\x80\x93" + Clock(sp.to);
  long ran = 0;
  for (const Span& sp : l.spans) ran += sp.to - sp.from;
  when = "ran " + Explain_Hms(ran) + ": " + when;
  // The column holds about 66 characters; a step that came back many times says how often.
  if (when.size() > 62) {
    size_t cut = when.rfind(", ", 52);
    when = when.substr(0, cut) + " \xe2\x80\xa6 (" + std::to_string(l.spans.size()) + " times, " +
           std::to_string(l.breaks.size()) + " interruptions)";
  }
  return when;
}

// A lane's figures from its step row (a setup row's from the setup family), in up to three rows: usage
// and occupation; interruption and break; usage while interrupted. Empty rows are left out.
std::vector<std::string> LaneFigures(const Lane& l) {
  if (!l.row) return {"no step row"};
  const NzaRec& r = *l.row;
  bool set = r.NzaRau != 0;
  const char* dot = " \xc2\xb7 ";  // SVG folds a run of blanks into one
  std::vector<std::string> rows = {"usage " + Shown(set ? r.NzaNza : r.NzaNzr) + dot + "occupation " +
                                   Shown(set ? r.NzaBzA : r.NzaBzr)};
  double uz = set ? r.NzaUza : r.NzaUzr, pz = set ? r.NzaPza : r.NzaPzr;
  std::string second;
  if (uz != 0) second = "interruption " + Shown(uz);
  if (pz != 0) second += (second.empty() ? "" : dot) + std::string("break ") + Shown(pz);
  if (!second.empty()) rows.push_back(second);
  if (r.NzaNzu != 0) rows.push_back("usage while interrupted " + Shown(r.NzaNzu));
  return rows;
}

// What the lane's time was shared with, in a few words under its label.
std::string LaneSharing(const Lane& l) {
  long ran = 0, shared = 0, none = 0;
  int most = 0;
  for (const Span& sp : l.spans) ran += sp.to - sp.from;
  for (const Shared& sh : l.shared) {
    if (sh.unplaced) none += sh.to - sh.from;
    else shared += sh.to - sh.from, most = std::max(most, sh.among);
  }
  if (none > 0) return "no share for " + Explain_Hms(none) + ": no place";
  if (shared == 0) return "not shared";
  std::string each = "1/" + std::to_string(most);
  bool several = false;
  for (const Shared& sh : l.shared) several = several || (!sh.unplaced && sh.among != most);
  return "shared " + Explain_Hms(shared) + " of " + Explain_Hms(ran) + (several ? ", up to " : ", ") + each;
}

// Draws one lane at ly: its label, the breaks behind it, its spans, the stretches it shared (1/n) or got
// no share of, its interruptions, and its times and figures.
void DrawLane(Picture& p, const Lane& l, double ly) {
  p.Text(kLabelW, ly + 16, l.apl + " / " + l.apk, " text-anchor=\"end\" font-weight=\"bold\"");
  p.Text(kLabelW, ly + 31, "operation " + l.app, " text-anchor=\"end\" fill=\"#404040\" font-size=\"11\"");
  p.Text(kLabelW, ly + 46, LaneSharing(l), " text-anchor=\"end\" fill=\"#404040\" font-size=\"11\"");
  const double by = ly + 14, bh = kLaneH - 28;
  // Breaks behind the steps, so that a step's time in a break shows.
  for (const Span& sp : p.breaks) p.Rect(sp.from, sp.to, ly + 8, kLaneH - 16, "#fff2cc");
  for (const Span& sp : l.spans) p.Rect(sp.from, sp.to, by, bh, "#5b9bd5", " stroke=\"#1f4e79\"");
  for (const Shared& sh : l.shared)
    p.Rect(sh.from, sh.to, by, bh, sh.unplaced ? "#ffffff" : "#bdd7ee",
           sh.unplaced ? " stroke=\"#404040\" stroke-dasharray=\"3,2\"" : " stroke=\"#1f4e79\"");
  // Another day's stretch over the step's own: this day's figures hold none of it.
  for (const Span& sp : l.elsewhere) p.Rect(sp.from, sp.to, by, bh, "url(#owned)", " stroke=\"#404040\"");
  for (const Span& sp : l.breaks) p.Rect(sp.from, sp.to, by, bh, "url(#hatch)", " stroke=\"#843c0c\"");
  // Each stretch's divisor inside it, where it fits.
  for (const Shared& sh : l.shared) {
    std::string label = sh.unplaced ? "no share" : "1/" + std::to_string(sh.among);
    double a = p.X(std::max(sh.from, p.t0)), b = p.X(std::min(sh.to, p.t1));
    if (b - a >= label.size() * 6.2 + 6)
      p.Text((a + b) / 2, by + bh / 2 + 4, label, " text-anchor=\"middle\" font-size=\"10\" fill=\"#000000\"");
  }
  // Its times and figures at the right end.
  p.Text(kRight + 14, ly + 13, LaneTimes(l), " font-size=\"11\" fill=\"#404040\"");
  std::vector<std::string> rows = LaneFigures(l);
  for (size_t i = 0; i < rows.size(); i++)
    p.Text(kRight + 14, ly + 28 + 14 * (double)i, rows[i], i == 0 ? " font-weight=\"bold\"" : " font-size=\"11\"");
}

// Draws the legend, each entry at a place of its own, and what the figures mean.
void DrawLegend(Picture& p) {
  double lx = 10;
  int row = 0;
  for (const auto& g : kLegend) {
    const double w = LegendWidth(g.name);
    if (lx > 10 && lx + w > kWidth) lx = 10, row++;  // the entries go on below
    const int y = p.legendY + row * kLegendRowH;
    p.svg += "<rect x=\"" + F("%.1f", lx) + "\" y=\"" + std::to_string(y) +
             "\" width=\"22\" height=\"12\" fill=\"" + g.fill + "\" stroke=\"#404040\" stroke-width=\"0.5\"/>\n";
    p.Text(lx + 28, y + 10, g.name);
    lx += w;
  }
  const int y = p.legendY + row * kLegendRowH;
  p.Text(10, y + 30,
         "usage: the time a step ran outside breaks, in the column NzaNzr (NzaNza for a setup step); usage while "
         "interrupted: the time a step stood interrupted while the person was present outside breaks (NzaNzu)",
         " font-size=\"11\" fill=\"#404040\"");
  p.Text(10, y + 46,
         "Figures in h:mm (h:mm:ss where there are seconds), in parentheses minutes.seconds as the rows store them "
         "(41.30 is 41 min 30 s). A step shared 1/n is credited that part of the time it ran.",
         " font-size=\"11\" fill=\"#404040\"");
}

}  // namespace

std::string Explain_Svg(const ExplainDay& x) {
  Picture p(x);
  SetAxis(p);
  CollectSpans(p);
  CollectShares(p);
  Layout(p);
  DrawHead(p);
  DrawHourAxis(p);
  DrawFlags(p);
  DrawAttendance(p);
  for (size_t i = 0; i < p.lanes.size(); i++) DrawLane(p, p.lanes[i], p.lanesY + (double)i * kLaneH);
  if (p.lanes.empty()) p.Text(kLeft, p.lanesY + 18, "no work steps", " fill=\"#404040\"");
  DrawLegend(p);
  p.svg += "</svg>\n";
  return p.svg;
}
