// quindrel-admin report: a period's timesheet, orders and exceptions assembled from the read side's
// records (read/): every figure arrives in whole seconds and only seconds are added; each row's
// person-day is the one the computation gives it, so a night shift counts on the day it began.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nzm/NzmSteps.h"
#include "read/Plant.h"
#include "read/Protocol.h"
#include "read/ReadQuery.h"
#include "read/ResultRows.h"
#include "runtime/Dat.h"
#include "tools/AdminReport.h"
#include "tools/ReportFormat.h"

bool Report_InRange(const ReportOptions& o, const std::string& pnr) {
  if (o.pnrFirst.empty() && o.pnrLast.empty()) return true;
  return pnr >= o.pnrFirst && pnr <= o.pnrLast;
}

namespace {

std::string Ymd(int32_t day) {
  char b[16];
  snprintf(b, sizeof b, "%08d", (int)day);
  return b;
}

std::string Clock(int64_t moment) {
  const int64_t s = ((moment % kDatDaySec) + kDatDaySec) % kDatDaySec;
  return Report_Fmt("%02d:%02d", (int)(s / 3600), (int)(s / 60 % 60));
}

std::string Step(const std::string& apl, const std::string& apk, const std::string& app) {
  return apl + "/" + apk + "/" + app;
}

// A step-row frame of a person, to find the person-day a recorded step belongs to.
struct Frame {
  std::string key, day;
  int64_t begin, end;
};

// The period being assembled: its bounds, the rows read so far by person-day and order.
struct Period {
  DbBackend* be;
  Report* r;
  std::string* error;
  int64_t first = 0, last = 0;  // 00:00 of the first and of the last person-day
  ReadCalendar cal;
  std::map<std::pair<std::string, std::string>, ReportDay> days;
  std::map<std::string, ReportOrder> orders;         // apk|app|apl
  std::map<std::string, std::vector<Frame>> frames;  // person -> step-row frames

  const ReportOptions& Opt() const { return r->opt; }
  bool InPersons(const std::string& pnr) const {
    // A cost centre is the personnel table's: a person without a personnel row has none.
    if (!Opt().costCentre.empty()) return r->persons.count(pnr) != 0;
    return Report_InRange(r->opt, pnr);
  }
  bool InDays(const std::string& day) const { return day >= Opt().from && day <= Opt().to; }
  ReportDay& Day(const std::string& pnr, const std::string& day) {
    ReportDay& d = days[{pnr, day}];
    d.pnr = pnr;
    d.day = day;
    return d;
  }
  // The day before the first to the day after the next after the last: a day row of the last day may
  // start on the next one.
  ReadPeriod Around() const { return {false, Dat_DaysLater(first, -1), Dat_DaysLater(last, 2)}; }
  ReadPeriod Days() const { return {false, first, Dat_DaysLater(last, 1)}; }
};

void AddClockingCut(Period* p, const std::string& pnr, const std::string& day, int64_t cut, const std::string& what,
                    const char* when) {
  ReportException x{pnr, day, "clocking cut", 0, cut, what, ""};
  x.todo = std::string("none if the time ") + when +
           " was not work; otherwise give the person a frame of their own for the day (Kvs322Gaz) and rerun the day";
  p->r->exceptions.push_back(x);
}

// The day rows: attendance, target and breaks, and the clockings cut to the target window.
int AddDayRows(Period* p) {
  std::vector<ResultRow> rows;
  if (Read_ResultRows(p->be, 7, p->Around(), p->cal, &rows, p->error)) return 1;
  const int64_t margin = (int64_t)p->Opt().marginMin * 60;
  for (const ResultRow& row : rows) {
    if (!p->InPersons(row.pnr) || row.personDay <= 0) continue;
    const std::string day = Ymd(row.personDay);
    if (!p->InDays(day)) continue;
    ReportDay& d = p->Day(row.pnr, day);
    d.dayRow = true;
    d.attendance += row.sec.Ist;
    d.target += row.sec.Sol;
    d.breaks += row.sec.Pau;
    int64_t arrived = -1, left = -1;
    if (!Read_DayClockings(row, &arrived, &left)) continue;
    if (arrived >= 0 && row.begin >= 0 && row.begin - arrived > margin)
      AddClockingCut(p, row.pnr, day, row.begin - arrived,
                     "arrival clocked at " + Clock(arrived) + " counts from " + Clock(row.begin) +
                         ", the begin of the target window: " + Report_Hmm(row.begin - arrived) + " not counted",
                     "before");
    if (left >= 0 && row.end >= 0 && left - row.end > margin)
      AddClockingCut(p, row.pnr, day, left - row.end,
                     "departure clocked at " + Clock(left) + " counts until " + Clock(row.end) +
                         ", the end of the target window: " + Report_Hmm(left - row.end) + " not counted",
                     "after");
  }
  return 0;
}

// The step rows: usage and occupation of the days, the orders, and the frames of the steps.
int AddStepRows(Period* p) {
  std::vector<ResultRow> rows;
  if (Read_ResultRows(p->be, 6, p->Days(), p->cal, &rows, p->error)) return 1;
  for (const ResultRow& row : rows) {
    if (!p->InPersons(row.pnr)) continue;
    const std::string day = row.personDay > 0 ? Ymd(row.personDay) : "";
    ReportDay& d = p->Day(row.pnr, day);
    d.usage += row.Usage();
    d.occupation += row.Occupation();
    d.stepRows++;
    ReportOrder& ord = p->orders[row.apk + "|" + row.app + "|" + row.apl];
    ord.apk = row.apk;
    ord.app = row.app;
    ord.apl = row.apl;
    ord.usage += row.Usage();
    ord.occupation += row.Occupation();
    ord.interruption += row.Interruption();
    ord.persons.insert(row.pnr);
    p->frames[row.pnr].push_back({Step(row.apl, row.apk, row.app), day, row.begin, row.end});
  }
  // Step rows without a day row: the steps of a day without attendance, mostly a neighbouring shift's
  // step whose seconds this day owns (its frame holds them, or no other day's does).
  for (const auto& e : p->days) {
    const ReportDay& d = e.second;
    if (d.dayRow || d.stepRows == 0) continue;
    ReportException x{d.pnr, d.day, "no attendance", 0, d.occupation, "", ""};
    x.what = "step rows with " + Report_Hmm(d.occupation) + " of occupation, but no attendance";
    x.todo = "check the day's clockings and steps, then rerun the day";
    p->r->exceptions.push_back(x);
  }
  return 0;
}

// What a 7003 row of a day means; false when there is nothing to look at (a day off).
bool Explain7003(Period* p, const ReadTargets& targets, ReportException* x) {
  const bool results = p->days.count({x->pnr, x->day}) > 0;
  int64_t target = results ? 0 : Read_TargetMinutes(targets, x->pnr, x->day);
  if (target == -2) target = 0;  // a NULL target: none
  if (!results && target == 0) return false;
  if (!results && target > 0) {
    ReportDay& d = p->Day(x->pnr, x->day);
    d.absent = true;
    d.target = target * 60;  // the rule's target time, whole minutes
    x->what = "absent: a target time of " + Report_Hmm(d.target) + ", but no attendance and no work step";
    x->todo = "record the absence or the missing clockings and work steps, then rerun the day";
  } else if (!results) {
    x->what = "no work step and no attendance; the day's time model was removed since";
    x->todo = "none, unless the person worked that day";
  } else {
    x->what = "attendance, but no work step recorded at a workplace";
    x->todo = "none if the person did not work at a workplace; otherwise record the steps and rerun the day";
  }
  return true;
}

// The protocol rows, each once (a rerun writes its own; several runs may leave a 7005 each).
int AddProtocol(Period* p) {
  ReadTargets targets;
  std::vector<ProtocolRow> rows;
  if (Read_Targets(p->be, p->Days(), &targets, p->error) || Read_Protocol(p->be, p->Days(), &rows, p->error))
    return 1;
  std::set<std::string> seen;
  for (const ProtocolRow& row : rows) {
    const std::string day = Ymd(row.day), step = Step(row.apl, row.apk, row.app);
    if (!p->InPersons(row.pnr) ||
        !seen.insert(std::to_string(row.number) + "|" + row.pnr + "|" + day + "|" + step).second)
      continue;
    ReportException x{row.pnr, day, "protocol", row.number, -1, "", ""};
    if (row.number == 7003) {
      if (!Explain7003(p, targets, &x)) continue;
    } else if (row.number == 7004) {
      x.what = "no daily time model for the day: the day was not computed";
      x.todo = "assign a time model (Kvs329Ztg) and rerun the day";
    } else if (row.number == 7005) {
      x.what = "the person does not take part in the computation (PrvPzm is not 1); none of their days is computed";
      x.todo = "set PrvPzm to 1 in Kvs510Prv if the person should take part, then rerun";
    } else {
      x.what = "the step row of " + step + " could not be found when the step ended: its times may be missing";
      x.todo = "look for a failed insert of that step row in the message log and rerun the day";
    }
    p->r->exceptions.push_back(x);
  }
  return 0;
}

// Recorded steps never ended, and the edges of every recorded step (person -> moment, +1 begin or -1
// end) to count how many are open at once.
int AddRecordedSteps(Period* p, std::map<std::string, std::vector<std::pair<int64_t, int>>>* edges) {
  std::vector<ResultRow> rows;
  if (Read_ResultRows(p->be, 1, p->Around(), p->cal, &rows, p->error)) return 1;
  for (const ResultRow& row : rows) {
    if (!p->InPersons(row.pnr)) continue;
    const bool ended = row.end >= 0;
    // A step without an end counts as open for two days: enough for any frame it can reach.
    (*edges)[row.pnr].push_back({row.begin, +1});
    (*edges)[row.pnr].push_back({ended ? row.end : Dat_DaysLater(row.begin, 2), -1});
    if (ended) continue;
    const std::string step = Step(row.apl, row.apk, row.app), started = Ymd(Read_DayOf(row.begin));
    std::string day = started;
    for (const Frame& f : p->frames[row.pnr])
      if (f.key == step && row.begin >= f.begin && row.begin <= f.end) day = f.day;
    if (!p->InDays(day)) continue;
    ReportException x{row.pnr, day, "never ended", 0, -1, "", ""};
    x.what = "step " + step + " begun at " + (day == started ? "" : Report_IsoDay(started) + " ") + Clock(row.begin) +
             " has no end recorded: its times on the day are incomplete";
    x.todo = "record the step's end (its row of kind 1 in Kvs590Nza) and rerun the day";
    p->r->exceptions.push_back(x);
  }
  return 0;
}

// The person-days with step rows where the recorded steps and the shop-floor states a person's day
// starts with leave more than ten steps open at some moment: only these can have lost shares.
int FindCandidates(Period* p) {
  std::map<std::string, long> states;
  std::map<std::string, std::vector<std::pair<int64_t, int>>> edges;
  if (Read_OpenStates(p->be, &states, p->error) || AddRecordedSteps(p, &edges)) return 1;
  std::set<std::pair<std::string, std::string>> candidates;
  for (auto& e : edges) {
    std::sort(e.second.begin(), e.second.end(), [](const std::pair<int64_t, int>& a, const std::pair<int64_t, int>& b) {
      return a.first != b.first ? a.first < b.first : a.second > b.second;  // begins first: never fewer
    });
    long open = states.count(e.first) ? states[e.first] : 0;
    for (const auto& edge : e.second) {
      open += edge.second;
      if (open <= kArbSlots) continue;
      // The moment lies in the frame of its own day or, for a night shift, of the day before.
      const int64_t at = Read_DayStart(Read_DayOf(edge.first));
      for (int64_t d = Dat_DaysLater(at, -1); d <= at; d = Dat_DaysLater(d, 1)) {
        auto it = p->days.find({e.first, Ymd(Read_DayOf(d))});
        if (it != p->days.end() && it->second.stepRows > 0) candidates.insert(it->first);
      }
    }
  }
  for (const auto& c : candidates)
    if (p->InDays(c.second)) p->r->candidates.push_back(c);
  return 0;
}

// The recalculation requests not yet run, one per person and day.
int AddMarkers(Period* p) {
  std::vector<MarkerRow> rows;
  if (Read_Markers(p->be, "NZM", &rows, p->error)) return 1;
  std::set<std::string> marked;
  for (const MarkerRow& m : rows) {
    const std::string day = m.apl.substr(0, 8);
    if (!p->InDays(day) || !p->InPersons(m.pnr) || !marked.insert(m.pnr + "|" + day).second) continue;
    ReportException x{m.pnr, day, "marker", 0, -1, "", ""};
    x.what = "a recalculation is requested and not yet done: the day's figures may be out of date";
    x.todo = "run the marker run (quindrel FIRST LAST 00000000 00000000 RECORDER)";
    p->r->exceptions.push_back(x);
  }
  return 0;
}

// The persons the options select, with their names and cost centres, into r->persons, and the plant's
// name.
int AddPersons(Period* p) {
  Report* r = p->r;
  std::vector<PersonRow> persons;
  if (Read_Persons(p->be, &persons, p->error)) return 1;
  for (PersonRow& person : persons)
    if (Report_InRange(r->opt, person.pnr) && (r->opt.costCentre.empty() || person.costCentre == r->opt.costCentre))
      r->persons[person.pnr] = person;
  r->plant = r->opt.plant;
  return r->plant.empty() ? Read_PlantName(p->be, &r->plant, p->error) : 0;
}

}  // namespace

int Report_Read(DbBackend* be, Report* r, std::string* error) {
  Period p{be, r, error};
  p.first = Dat_DaySec(r->opt.from.c_str());
  p.last = Dat_DaySec(r->opt.to.c_str());
  // The calendar's day numbers name a day row's person-day, unless NzaRf1 does.
  if (AddPersons(&p) || Read_Calendar(be, false, Dat_DaysLater(p.first, -1), Dat_DaysLater(p.last, 2), &p.cal, error) || AddDayRows(&p) ||
      AddStepRows(&p) || AddProtocol(&p) || FindCandidates(&p) || AddMarkers(&p))
    return 1;
  for (auto& d : p.days) r->days.push_back(d.second);
  for (auto& o : p.orders) r->orders.push_back(o.second);
  std::stable_sort(r->exceptions.begin(), r->exceptions.end(), [](const ReportException& a, const ReportException& b) {
    return a.pnr != b.pnr ? a.pnr < b.pnr : a.day < b.day;
  });
  return 0;
}
