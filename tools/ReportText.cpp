// quindrel-admin report as text, and what its forms share.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "runtime/Civil.h"
#include "runtime/Dat.h"
#include "runtime/Utf8.h"
#include "tools/AdminReport.h"
#include "tools/ReportFormat.h"

// vsnprintf writes at most 511 characters plus the terminator. Longer output is cut off at that
// point and nothing reports it.
std::string Report_Fmt(const char* fmt, ...) {
  char b[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(b, sizeof b, fmt, ap);
  va_end(ap);
  return b;
}

// Only the length is checked: "20261002" becomes "2026-10-02". Any other text, "" included, comes
// back unchanged.
std::string Report_IsoDay(const std::string& ymd) {
  return ymd.size() == 8 ? ymd.substr(0, 4) + "-" + ymd.substr(4, 2) + "-" + ymd.substr(6, 2) : ymd;
}

std::string Report_Weekday(const std::string& ymd) {
  static const char* const kNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  if (ymd.size() != 8 || ymd.find_first_not_of("0123456789") != std::string::npos) return "";
  // Dat_DaySec's seconds divided by kDatDaySec give the day number Civil_Weekday takes. Its 1 to
  // 7, Monday first, index kNames; any other result gives "".
  const int32_t w = Civil_Weekday(Dat_DaySec(ymd.c_str()) / kDatDaySec);
  return w >= 1 && w <= 7 ? kNames[w - 1] : "";
}

// "20261002" gives "2026-10-02 Fri". A text that is not a yyyymmdd day gets no weekday, so ""
// stays "".
std::string Report_DayShown(const std::string& ymd) {
  const std::string w = Report_Weekday(ymd);
  return Report_IsoDay(ymd) + (w.empty() ? "" : " " + w);
}

std::string Report_Source(const Report& r) { return "Read from " + r.database; }

// The comma is written only after a non-empty name. An empty name with cost centre "K1" gives
// "cost centre K1".
std::string Report_PersonWords(const Report& r, const std::string& pnr) {
  auto p = r.persons.find(pnr);
  if (p == r.persons.end()) return "";
  std::string words = Utf8_Clean(p->second.name);
  if (!p->second.costCentre.empty()) words += (words.empty() ? "" : ", ") + std::string("cost centre ") + Utf8_Clean(p->second.costCentre);
  return words;
}

// A std::set iterates in ascending order, so the persons come out sorted and each appears once.
std::string Report_Persons(const std::set<std::string>& persons) {
  std::string out;
  for (const std::string& p : persons) out += (out.empty() ? "" : " ") + p;
  return out;
}

// The plant goes through Utf8_Clean, while the pnr bounds and the cost centre are appended as
// given. The persons part appears when either bound is set, so one may print as "".
std::string Report_Title(const Report& r) {
  std::string t = "Report of " + Utf8_Clean(r.plant) + ", " + Report_DayShown(r.opt.from) + " to " + Report_DayShown(r.opt.to);
  if (!r.opt.pnrFirst.empty() || !r.opt.pnrLast.empty()) t += ", persons " + r.opt.pnrFirst + " to " + r.opt.pnrLast;
  if (!r.opt.costCentre.empty()) t += ", cost centre " + r.opt.costCentre;
  return t;
}

const char kReportNotes[] =
    "Times in h:mm, each rounded to the minute from whole seconds; totals are added in seconds and then\n"
    "rounded, so they may differ by a minute from the sum of the rounded lines. Difference: attendance less\n"
    "breaks less target. Usage and occupation: the day's step rows, setup included. A night shift counts on\n"
    "the day it began.";

const char kReportExceptionNotes[] =
    "Clockings cut are the first and last clocking of the day as its attendance row records them (to the\n"
    "minute) against the begin and end of the day row. Shares lost to the ten-step limit are worked out by\n"
    "computing the day again from its recorded steps, inside a transaction that is rolled back: what the\n"
    "recorded rows give now, which is what a rerun would give.";

// Rounds the magnitude to the nearest minute, half up. 89 s gives (89+30)/60 = 1, so "0:01". -90 s
// gives 2, so "-0:02". -29 s rounds to 0 minutes and prints "0:00" without a minus sign.
std::string Report_Hmm(int64_t seconds) {
  const bool negative = seconds < 0;
  const int64_t minutes = ((negative ? -seconds : seconds) + 30) / 60;
  char b[32];
  snprintf(b, sizeof b, "%s%lld:%02lld", negative && minutes ? "-" : "", (long long)(minutes / 60),
           (long long)(minutes % 60));
  return b;
}

namespace {

// The field widths match the header line in Report_Text. A wider value pushes the later columns
// right instead of being cut.
std::string TextDayLine(const std::string& pnr, const std::string& day, const ReportTotals& t, const char* mark) {
  return Report_Fmt("%-10s %-14s %10s %8s %10s %7s %8s %10s %s\n", pnr.c_str(), day.c_str(),
             Report_Hmm(t.attendance).c_str(), Report_Hmm(t.target).c_str(), Report_Hmm(t.difference).c_str(),
             Report_Hmm(t.breaks).c_str(), Report_Hmm(t.usage).c_str(), Report_Hmm(t.occupation).c_str(), mark);
}

}  // namespace

// Like the HTML form, this needs r.days grouped by person. Unlike it, a person's name line is
// printed only when Report_PersonWords gives something.
std::string Report_Text(const Report& r) {
  std::string out = Report_Title(r) + "\n" + Report_Source(r) + "\n\n" + kReportNotes + "\n\nTimesheet\n";
  out += Report_Fmt("%-10s %-14s %10s %8s %10s %7s %8s %10s\n", "person", "day", "attendance", "target", "difference",
             "breaks", "usage", "occupation");
  ReportTotals all, person;
  for (size_t i = 0; i < r.days.size(); i++) {
    const ReportDay& d = r.days[i];
    ReportTotals one;
    one.Add(d);
    if (i == 0 || r.days[i - 1].pnr != d.pnr) {
      const std::string words = Report_PersonWords(r, d.pnr);
      if (!words.empty()) out += d.pnr + "   " + words + "\n";
    }
    out += TextDayLine(d.pnr, Report_DayShown(d.day), one, d.absent ? "absent" : d.dayRow ? "" : "no day row");
    // The reset happens before this day is added, so a person's total starts with their first day.
    if (i == 0 || r.days[i - 1].pnr != d.pnr) person = ReportTotals();
    person.Add(d);
    all.Add(d);
    // The blank line after each person's total separates the persons.
    if (i + 1 == r.days.size() || r.days[i + 1].pnr != d.pnr) out += TextDayLine(d.pnr, "total", person, "") + "\n";
  }
  out += TextDayLine("all", "total", all, "");

  out += "\nOrders (usage, occupation, interruption over the period; setup included)\n";
  out += Report_Fmt("%-12s %-9s %-10s %8s %10s %12s  %s\n", "order", "operation", "workplace", "usage", "occupation",
             "interruption", "persons");
  for (const ReportOrder& o : r.orders)
    out += Report_Fmt("%-12s %-9s %-10s %8s %10s %12s  %s\n", o.apk.c_str(), o.app.c_str(), o.apl.c_str(),
               Report_Hmm(o.usage).c_str(), Report_Hmm(o.occupation).c_str(), Report_Hmm(o.interruption).c_str(),
               Report_Persons(o.persons).c_str());

  out += Report_Fmt("\nExceptions (%zu)\n", r.exceptions.size());
  for (const ReportException& x : r.exceptions) {
    // The temporary string behind c_str lives until the end of this full expression, so it is
    // still valid inside Report_Fmt. A code of 0 prints nothing.
    out += Report_Fmt("%-10s %s  %s%s: ", x.pnr.c_str(), Report_DayShown(x.day).c_str(), x.kind.c_str(),
               x.code ? (" " + std::to_string(x.code)).c_str() : "");
    out += x.what + ".\n      What to do: " + x.todo + ".\n";
  }
  // Keeps the section from being empty when there are no exceptions.
  if (r.exceptions.empty()) out += "none\n";
  out += std::string("\n") + kReportExceptionNotes + "\n";
  return out;
}
