// quindrel-admin report: a period's timesheet, orders and exceptions read from the result tables. Every
// duration is converted to whole seconds as it is read and only seconds are added; the person-day of a
// result row is told by the computation's own rule (Mom_RowPersonDay), so a night shift counts on the day
// it began.
#include "tools/AdminReport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "driver/NzmLauf.h"
#include "nzm/DayMoments.h"
#include "nzm/MinSec.h"
#include "nzm/Mlt.h"
#include "nzm/NzmObserver.h"
#include "nzm/NzmSteps.h"
#include "runtime/Civil.h"
#include "runtime/FileOut.h"
#include "runtime/Msg.h"
#include "tools/Explain.h"

namespace {

// The calendar around the period: a day row of the period's last day may start on the next one.
DbStmt kRepCalendar = DB_STMT("Report_Calendar",
                              "select {ymd:BakDtm}, BakJtg from KvSystem.Kvs133Bak where {d:BakDtm}>=$1 and "
                              "{d:BakDtm}<$2");
DbStmt kRepDayRows = DB_STMT("Report_DayRows",
                             "select NzaPnr, {ymd:NzaDtm}, {hms:NzaDtm}, {ymd:NzaEdt}, {hms:NzaEdt}, NzaJwo, NzaJtg, "
                             "NzaRf1, NzaIst, NzaSol, NzaPau, NzaTnr from Kvs590Nza where NzaSa=7 and "
                             "{d:NzaDtm}>=$1 and {d:NzaDtm}<$2");
// Step rows are dated on their person-day: NzaDtm is the begin of its frame, NzaEdt its end.
DbStmt kRepStepRows = DB_STMT("Report_StepRows",
                              "select NzaPnr, {ymd:NzaDtm}, NzaApl, NzaApk, NzaApp, NzaNzr, NzaNza, NzaBzr, NzaBzA, "
                              "NzaUzr, NzaUza, {hms:NzaDtm}, {ymd:NzaEdt}, {hms:NzaEdt} from Kvs590Nza where "
                              "NzaSa=6 and {d:NzaDtm}>=$1 and {d:NzaDtm}<$2");
// The recorded work steps around the period; NzaEdt NULL: never ended.
DbStmt kRepSteps = DB_STMT("Report_Steps",
                           "select NzaPnr, {ymd:NzaDtm}, {hms:NzaDtm}, {ymd:NzaEdt}, {hms:NzaEdt}, NzaApl, NzaApk, "
                           "NzaApp from Kvs590Nza where NzaSa=1 and {d:NzaDtm}>=$1 and {d:NzaDtm}<$2");
// Shop-floor states carried into a day as open steps.
DbStmt kRepStates = DB_STMT("Report_States", "select MapPnr, count(*) from Kvs565Map where MapObj='MPA' group by MapPnr");
// The computation's protocol rows.
DbStmt kRepProt = DB_STMT("Report_Prot",
                          "select ErrFnr, ErrPnr, {ymd:ErrEdt}, ErrApl, ErrApk, ErrApp from Kvs554Err where ErrFnr in "
                          "(5005, 7003, 7004, 7005) and ErrBer='BDE' and ErrFun='NZM' and {d:ErrEdt}>=$1 and "
                          "{d:ErrEdt}<$2");
// The target time of a 7003 day as the day check takes it (see the summary): the day's rule, in its
// newest version valid by then. Read whole and joined here: a join in the statement would look up each
// row through a date converted to text, which no index serves.
DbStmt kRepModels = DB_STMT("Report_Models",
                            "select ZtgPnr, {ymd:ZtgVon}, ZtgAzt from Kvs329Ztg where {d:ZtgVon}>=$1 and {d:ZtgVon}<$2");
DbStmt kRepRules = DB_STMT("Report_Rules", "select AzvNum, {ymd:AzvGvo}, AzvSol from Kvs140Azv");
DbStmt kRepMarkers = DB_STMT("Report_Markers", "select MrkApl, MrkPnr from Kvs563Mrk where MrkKng='NZM'");

int64_t DayNumber(const std::string& ymd) {
  return Civil_DaysFromDate(atoi(ymd.substr(0, 4).c_str()), atoi(ymd.substr(4, 2).c_str()),
                            atoi(ymd.substr(6, 2).c_str()));
}

std::string Ymd(int64_t days) {
  int64_t y, m, d;
  Civil_DateFromDays(days, &y, &m, &d);
  char b[16];
  snprintf(b, sizeof b, "%04d%02d%02d", (int)y, (int)m, (int)d);
  return b;
}

// The bound form of midnight of a day yyyymmdd.
std::string Iso(const std::string& ymd) {
  return ymd.substr(0, 4) + "-" + ymd.substr(4, 2) + "-" + ymd.substr(6, 2) + " 00:00:00";
}

std::string IsoDay(const std::string& ymd) {
  return ymd.size() == 8 ? ymd.substr(0, 4) + "-" + ymd.substr(4, 2) + "-" + ymd.substr(6, 2) : ymd;
}

// Seconds since the epoch's day 0 of a day yyyymmdd and a time HHMMSS; -1 when either is not there.
int64_t Moment(const std::string& ymd, const std::string& hms) {
  if (ymd.size() != 8 || hms.size() != 6) return -1;
  return DayNumber(ymd) * 86400 + atoi(hms.substr(0, 2).c_str()) * 3600 + atoi(hms.substr(2, 2).c_str()) * 60 +
         atoi(hms.substr(4, 2).c_str());
}

std::string Clock(int64_t moment) {
  char b[16];
  int64_t s = ((moment % 86400) + 86400) % 86400;
  snprintf(b, sizeof b, "%02d:%02d", (int)(s / 3600), (int)(s / 60 % 60));
  return b;
}

bool InPersons(const ReportOptions& o, const char* pnr) {
  if (o.pnrFirst.empty() && o.pnrLast.empty()) return true;
  return strcmp(pnr, o.pnrFirst.c_str()) >= 0 && strcmp(pnr, o.pnrLast.c_str()) <= 0;
}

std::string Step(const std::string& apl, const std::string& apk, const std::string& app) {
  return apl + "/" + apk + "/" + app;
}

struct Reader {
  DbBackend* be;
  std::string* error;
  std::unique_ptr<DbRows> rows;
  bool Run(DbStmt& stmt, const std::vector<std::string>& values) {
    std::vector<DbArg> args;
    for (const std::string& v : values) args.push_back(DbArgText(v.c_str()));
    DbStatus st = be->Query(stmt, args.data(), (int)args.size(), &rows);
    if (st != kDbOk) *error = std::string(stmt.name) + ": " + be->LastError() + " (status " + std::to_string(st) + ")";
    return st == kDbOk;
  }
};

// The person-day (yyyymmdd) of a result row of kind sa read with its start date, year, day number and
// NzaRf1; "" when it has none.
std::string PersonDayOf(const std::map<std::string, int32_t>& calendar, int sa, const char* date, const char* jwo,
                        int32_t jtg, double rf1) {
  NzaRec row;
  memset(&row, 0, sizeof row);
  row.NzaSa = (int16_t)sa;
  Db_Copy(row.NzaDtmDate, date);
  Db_Copy(row.NzaJwo, jwo);
  row.NzaJtg = jtg;
  row.NzaRf1 = rf1;
  const int32_t day = Mom_RowPersonDay(row, Mom_RowCalendar(calendar, row.NzaDtmDate), false);
  if (day <= 0) return "";
  char b[16];
  snprintf(b, sizeof b, "%08d", (int)day);
  return b;
}

// A step-row frame of a person, to find the person-day a recorded step belongs to.
struct Frame {
  std::string key, day;
  int64_t begin, end;
};

}  // namespace

std::string Report_Hmm(int64_t seconds) {
  const bool negative = seconds < 0;
  const int64_t minutes = ((negative ? -seconds : seconds) + 30) / 60;
  char b[32];
  snprintf(b, sizeof b, "%s%lld:%02lld", negative && minutes ? "-" : "", (long long)(minutes / 60),
           (long long)(minutes % 60));
  return b;
}

int Report_Read(DbBackend* be, Report* r, std::string* error) {
  const ReportOptions& o = r->opt;
  Reader q{be, error, nullptr};
  const int64_t first = DayNumber(o.from), last = DayNumber(o.to);
  const std::string before = Iso(Ymd(first - 1)), after = Iso(Ymd(last + 1)), after2 = Iso(Ymd(last + 2));
  const std::string from = Iso(o.from);

  // The calendar's day numbers name a day row's person-day, unless NzaRf1 does (Mom_RowPersonDay).
  std::map<std::string, int32_t> calendar;  // yyyymmdd -> BakJtg
  if (!q.Run(kRepCalendar, {before, after2})) return 1;
  while (q.rows->Next()) calendar[q.rows->Text(0)] = (int32_t)q.rows->Int(1);

  std::map<std::pair<std::string, std::string>, ReportDay> days;
  auto dayOf = [&](const std::string& pnr, const std::string& day) -> ReportDay& {
    ReportDay& d = days[{pnr, day}];
    d.pnr = pnr;
    d.day = day;
    return d;
  };
  const int64_t margin = (int64_t)o.marginMin * 60;
  if (!q.Run(kRepDayRows, {before, after2})) return 1;
  while (q.rows->Next()) {
    const char* pnr = q.rows->Text(0);
    if (!InPersons(o, pnr)) continue;
    const std::string day =
        PersonDayOf(calendar, 7, q.rows->Text(1), q.rows->Text(5), (int32_t)q.rows->Int(6), q.rows->Dbl(7));
    if (day.empty()) continue;
    if (day < o.from || day > o.to) continue;
    ReportDay& d = dayOf(pnr, day);
    d.dayRow = true;
    d.attendance += MinSecToSec(q.rows->Dbl(8));
    d.target += MinSecToSec(q.rows->Dbl(9));
    d.breaks += MinSecToSec(q.rows->Dbl(10));
    // The first and last clocking as recorded (ddmmyyHHMM each), against the day row's begin and end
    // after the cut to the target window. Without booking pairs the text is not digits: nothing was cut.
    const std::string tnr = q.rows->Text(11);
    if (tnr.size() == 20 && tnr.find_first_not_of("0123456789") == std::string::npos) {
      auto raw = [&](size_t at) {
        const std::string ymd = day.substr(0, 2) + tnr.substr(at + 4, 2) + tnr.substr(at + 2, 2) + tnr.substr(at, 2);
        return Moment(ymd, tnr.substr(at + 6, 4) + "00");
      };
      const int64_t arrived = raw(0), left = raw(10);
      const int64_t begin = Moment(q.rows->Text(1), q.rows->Text(2)), end = Moment(q.rows->Text(3), q.rows->Text(4));
      if (arrived >= 0 && begin >= 0 && begin - arrived > margin) {
        ReportException x{pnr, day, "clocking cut", 0, begin - arrived, "", ""};
        x.what = "arrival clocked at " + Clock(arrived) + " counts from " + Clock(begin) +
                 ", the begin of the target window: " + Report_Hmm(begin - arrived) + " not counted";
        x.todo = "none if the time before was not work; otherwise give the person a frame of their own for the "
                 "day (Kvs322Gaz) and rerun the day";
        r->exceptions.push_back(x);
      }
      if (left >= 0 && end >= 0 && left - end > margin) {
        ReportException x{pnr, day, "clocking cut", 0, left - end, "", ""};
        x.what = "departure clocked at " + Clock(left) + " counts until " + Clock(end) +
                 ", the end of the target window: " + Report_Hmm(left - end) + " not counted";
        x.todo = "none if the time after was not work; otherwise give the person a frame of their own for the "
                 "day (Kvs322Gaz) and rerun the day";
        r->exceptions.push_back(x);
      }
    }
  }

  std::map<std::string, ReportOrder> orders;  // apk|app|apl
  std::map<std::string, std::vector<Frame>> frames;  // person -> step-row frames
  if (!q.Run(kRepStepRows, {from, after})) return 1;
  while (q.rows->Next()) {
    const char* pnr = q.rows->Text(0);
    if (!InPersons(o, pnr)) continue;
    const std::string day = PersonDayOf(calendar, 6, q.rows->Text(1), "", 0, 0);
    const std::string apl = q.rows->Text(2), apk = q.rows->Text(3), app = q.rows->Text(4);
    const int64_t usage = MinSecToSec(q.rows->Dbl(5)) + MinSecToSec(q.rows->Dbl(6));
    const int64_t occupation = MinSecToSec(q.rows->Dbl(7)) + MinSecToSec(q.rows->Dbl(8));
    const int64_t interruption = MinSecToSec(q.rows->Dbl(9)) + MinSecToSec(q.rows->Dbl(10));
    ReportDay& d = dayOf(pnr, day);
    d.usage += usage;
    d.occupation += occupation;
    d.stepRows++;
    ReportOrder& ord = orders[apk + "|" + app + "|" + apl];
    ord.apk = apk;
    ord.app = app;
    ord.apl = apl;
    ord.usage += usage;
    ord.occupation += occupation;
    ord.interruption += interruption;
    ord.persons.insert(pnr);
    frames[pnr].push_back({Step(apl, apk, app), day, Moment(day, q.rows->Text(11)),
                           Moment(q.rows->Text(12), q.rows->Text(13))});
  }

  // Step rows without a day row: the steps of a day without attendance, mostly a neighbouring shift's
  // step whose seconds this day owns (its frame holds them, or no other day's does).
  for (const auto& e : days) {
    const ReportDay& d = e.second;
    if (d.dayRow || d.stepRows == 0) continue;
    ReportException x{d.pnr, d.day, "no attendance", 0, d.occupation, "", ""};
    x.what = "step rows with " + Report_Hmm(d.occupation) + " of occupation, but no attendance";
    x.todo = "check the day's clockings and steps, then rerun the day";
    r->exceptions.push_back(x);
  }

  // Target times of the period's days: rule -> versions (first day, minutes), and person|day -> rule.
  std::map<std::string, std::map<std::string, int64_t>> rules;
  if (!q.Run(kRepRules, {})) return 1;
  while (q.rows->Next()) rules[q.rows->Text(0)][q.rows->Text(1)] = q.rows->Int(2);
  std::map<std::string, std::string> models;
  if (!q.Run(kRepModels, {from, after})) return 1;
  while (q.rows->Next()) models[std::string(q.rows->Text(0)) + "|" + q.rows->Text(1)] = q.rows->Text(2);
  // -1: the day's time model is gone since.
  auto targetMin = [&](const std::string& pnr, const std::string& day) -> int64_t {
    auto m = models.find(pnr + "|" + day);
    if (m == models.end()) return -1;
    auto r = rules.find(m->second);
    if (r == rules.end()) return -1;
    auto v = r->second.upper_bound(day);  // the first version after the day; the one before is in force
    return v == r->second.begin() ? -1 : std::prev(v)->second;
  };

  // Protocol rows, each once (a rerun writes its own; several runs may leave a 7005 each).
  std::set<std::string> seen;
  if (!q.Run(kRepProt, {from, after})) return 1;
  while (q.rows->Next()) {
    const int fnr = (int)q.rows->Int(0);
    const std::string pnr = q.rows->Text(1), day = q.rows->Text(2);
    const std::string step = Step(q.rows->Text(3), q.rows->Text(4), q.rows->Text(5));
    if (!InPersons(o, pnr.c_str()) || !seen.insert(std::to_string(fnr) + "|" + pnr + "|" + day + "|" + step).second)
      continue;
    ReportException x{pnr, day, "protocol", fnr, -1, "", ""};
    if (fnr == 7003) {
      auto it = days.find({pnr, day});
      // A day without a target time and without results is a day off: nothing to look at.
      const bool results = it != days.end();
      const int64_t target = results ? 0 : targetMin(pnr, day);
      if (!results && target == 0) continue;
      if (!results && target > 0) {
        ReportDay& d = dayOf(pnr, day);
        d.absent = true;
        d.target = target * 60;  // the rule's target time, whole minutes
        x.what = "absent: a target time of " + Report_Hmm(d.target) + ", but no attendance and no work step";
        x.todo = "record the absence or the missing clockings and work steps, then rerun the day";
      } else if (!results) {
        x.what = "no work step and no attendance; the day's time model was removed since";
        x.todo = "none, unless the person worked that day";
      } else {
        x.what = "attendance, but no work step recorded at a workplace";
        x.todo = "none if the person did not work at a workplace; otherwise record the steps and rerun the day";
      }
    } else if (fnr == 7004) {
      x.what = "no daily time model for the day: the day was not computed";
      x.todo = "assign a time model (Kvs329Ztg) and rerun the day";
    } else if (fnr == 7005) {
      x.what = "the person does not take part in the computation (PrvPzm is not 1); none of their days is computed";
      x.todo = "set PrvPzm to 1 in Kvs510Prv if the person should take part, then rerun";
    } else {
      x.what = "the step row of " + step + " could not be found when the step ended: its times may be missing";
      x.todo = "look for a failed insert of that step row in the message log and rerun the day";
    }
    r->exceptions.push_back(x);
  }

  // Recorded steps: those never ended, and how many are open at once (with the shop-floor states a
  // person's day starts with), to find the person-days where the ten-step limit may have cut shares.
  std::map<std::string, long> states;
  if (!q.Run(kRepStates, {})) return 1;
  while (q.rows->Next()) states[q.rows->Text(0)] = (long)q.rows->Int(1);
  std::map<std::string, std::vector<std::pair<int64_t, int>>> edges;  // person -> (moment, +1/-1)
  if (!q.Run(kRepSteps, {before, after2})) return 1;
  while (q.rows->Next()) {
    const std::string pnr = q.rows->Text(0);
    if (!InPersons(o, pnr.c_str())) continue;
    const int64_t begin = Moment(q.rows->Text(1), q.rows->Text(2));
    const bool ended = !q.rows->IsNull(3);
    // A step without an end counts as open for two days: enough for any frame it can reach.
    edges[pnr].push_back({begin, +1});
    edges[pnr].push_back({ended ? Moment(q.rows->Text(3), q.rows->Text(4)) : begin + 2 * 86400, -1});
    if (ended) continue;
    const std::string step = Step(q.rows->Text(5), q.rows->Text(6), q.rows->Text(7));
    std::string day = q.rows->Text(1);
    for (const Frame& f : frames[pnr])
      if (f.key == step && begin >= f.begin && begin <= f.end) day = f.day;
    if (day < o.from || day > o.to) continue;
    ReportException x{pnr, day, "never ended", 0, -1, "", ""};
    x.what = "step " + step + " begun at " + (day == q.rows->Text(1) ? "" : IsoDay(q.rows->Text(1)) + " ") +
             Clock(begin) + " has no end recorded: its times on the day are incomplete";
    x.todo = "record the step's end (its row of kind 1 in Kvs590Nza) and rerun the day";
    r->exceptions.push_back(x);
  }
  std::set<std::pair<std::string, std::string>> candidates;
  for (auto& e : edges) {
    std::sort(e.second.begin(), e.second.end(),
              [](const std::pair<int64_t, int>& a, const std::pair<int64_t, int>& b) {
                return a.first != b.first ? a.first < b.first : a.second > b.second;  // begins first: never fewer
              });
    long open = states.count(e.first) ? states[e.first] : 0;
    for (const auto& edge : e.second) {
      open += edge.second;
      if (open <= kArbSlots) continue;
      // The moment lies in the frame of its own day or, for a night shift, of the day before.
      const int64_t at = edge.first / 86400;
      for (int64_t d = at - 1; d <= at; d++) {
        auto it = days.find({e.first, Ymd(d)});
        if (it != days.end() && it->second.stepRows > 0) candidates.insert(it->first);
      }
    }
  }
  for (const auto& c : candidates)
    if (c.second >= o.from && c.second <= o.to) r->candidates.push_back(c);

  if (!q.Run(kRepMarkers, {})) return 1;
  std::set<std::string> marked;
  while (q.rows->Next()) {
    const std::string day = std::string(q.rows->Text(0)).substr(0, 8), pnr = q.rows->Text(1);
    if (day < o.from || day > o.to || !InPersons(o, pnr.c_str()) || !marked.insert(pnr + "|" + day).second) continue;
    ReportException x{pnr, day, "marker", 0, -1, "", ""};
    x.what = "a recalculation is requested and not yet done: the day's figures may be out of date";
    x.todo = "run the marker run (quindrel FIRST LAST 00000000 00000000 RECORDER)";
    r->exceptions.push_back(x);
  }

  for (auto& d : days) r->days.push_back(d.second);
  for (auto& ord : orders) r->orders.push_back(ord.second);
  std::stable_sort(r->exceptions.begin(), r->exceptions.end(), [](const ReportException& a, const ReportException& b) {
    return a.pnr != b.pnr ? a.pnr < b.pnr : a.day < b.day;
  });
  return 0;
}

namespace {

// What the step pass could not give the steps beyond the tenth: at every sharing, the running steps
// without a slot would each have had the accumulator divided by the number running, and so the
// interrupted ones.
struct Lost {
  bool stepPass = false;
  int64_t usage = 0, occupation = 0;

  static void Pass(void* ctx, char pass) { static_cast<Lost*>(ctx)->stepPass = pass == 'S'; }

  static void Verteilen(void* ctx, const EvalState& st, const Slot*, int) {
    Lost* l = static_cast<Lost*>(ctx);
    if (!l->stepPass) return;
    int running = 0, interrupted = 0;
    const Slot* slots = Arb_Slots();
    for (int i = 0; i < kArbSlots; i++) {
      running += strcmp(slots[i].Kind, "ARB") == 0;
      interrupted += strcmp(slots[i].Kind, "UNT") == 0;
    }
    if (st.ActiveSteps > running) {
      l->usage += (int64_t)(st.ActiveSteps - running) * (st.NzSec / st.ActiveSteps);
      l->occupation += (int64_t)(st.ActiveSteps - running) * (st.BzSec / st.ActiveSteps);
    }
    if (st.InterruptedSteps > interrupted) {
      l->usage += (int64_t)(st.InterruptedSteps - interrupted) * (st.NzuSec / st.InterruptedSteps);
      l->occupation += (int64_t)(st.InterruptedSteps - interrupted) * (st.BzuSec / st.InterruptedSteps);
    }
  }

  // The computation's failures stay out of the message log file; the report does not show them.
  static void Listen(void*, const MsgRec*) {}
};

}  // namespace

int Report_LostShares(Report* r, std::string* error) {
  if (r->candidates.empty()) return 0;
  Msg_Init(kMsgData | kMsgText | kMsgFehler, nullptr);
  Lost lost;
  Msg_SetListener(Lost::Listen, &lost);
  NzmObserver b = {&lost, nullptr, Lost::Pass, nullptr, Lost::Verteilen, nullptr};
  int rc = 0;
  for (const auto& c : r->candidates) {
    DbStatus st = Db_RollbackOnlyBegin();
    if (st != kDbOk) {
      *error = "the database refused the transaction (status " + std::to_string(st) + ")";
      rc = 1;
      break;
    }
    lost = Lost();
    Nzm_SetObserver(&b);
    char stamp[15];
    bool claimed = Nzm_PA_ClaimStamp(stamp);
    PersonDay pd;
    memset(&pd, 0, sizeof pd);
    Db_Copy(pd.ZtgPnr, c.first.c_str());
    bool computed = false;
    Nzm_PersonDay(stamp, &pd, c.second.c_str(), "REPORT", &computed);
    if (claimed) Mlt_KeyFree(stamp);
    Nzm_SetObserver(nullptr);
    Db_RollbackOnlyEnd();
    r->recomputed++;
    if (lost.occupation <= 0 && lost.usage <= 0) continue;
    ReportException x{c.first, c.second, "ten-step limit", 0, lost.occupation, "", ""};
    x.what = "more than ten steps were open at once: " + Report_Hmm(lost.occupation) + " of occupation (" +
             std::to_string(lost.occupation) + " s; usage " + std::to_string(lost.usage) +
             " s) reached no step row, worked out by computing the day again from its recorded steps";
    x.todo = "check whether the steps really ran side by side; the day's step rows are short by that much";
    r->exceptions.push_back(x);
  }
  Msg_SetListener(nullptr, nullptr);
  std::stable_sort(r->exceptions.begin(), r->exceptions.end(), [](const ReportException& a, const ReportException& b) {
    return a.pnr != b.pnr ? a.pnr < b.pnr : a.day < b.day;
  });
  return rc;
}

// ---------------------------------------------------------------------------------------------------
// Output

namespace {

struct Totals {
  int64_t attendance = 0, target = 0, breaks = 0, usage = 0, occupation = 0, difference = 0;
  void Add(const ReportDay& d) {
    attendance += d.attendance;
    target += d.target;
    breaks += d.breaks;
    usage += d.usage;
    occupation += d.occupation;
    difference += d.Difference();
  }
};

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...) {
  char b[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(b, sizeof b, fmt, ap);
  va_end(ap);
  return b;
}

std::string Persons(const std::set<std::string>& persons) {
  std::string out;
  for (const std::string& p : persons) out += (out.empty() ? "" : " ") + p;
  return out;
}

std::string Title(const Report& r) {
  std::string t = "Report of " + r.database + ", " + IsoDay(r.opt.from) + " to " + IsoDay(r.opt.to);
  if (!r.opt.pnrFirst.empty() || !r.opt.pnrLast.empty()) t += ", persons " + r.opt.pnrFirst + " to " + r.opt.pnrLast;
  return t;
}

std::string TextDayLine(const std::string& pnr, const std::string& day, const Totals& t, const char* mark) {
  return Fmt("%-10s %-10s %10s %8s %10s %7s %8s %10s %s\n", pnr.c_str(), day.c_str(),
             Report_Hmm(t.attendance).c_str(), Report_Hmm(t.target).c_str(), Report_Hmm(t.difference).c_str(),
             Report_Hmm(t.breaks).c_str(), Report_Hmm(t.usage).c_str(), Report_Hmm(t.occupation).c_str(), mark);
}

const char kNotes[] =
    "Times in h:mm, each rounded to the minute from whole seconds; totals are added in seconds and then\n"
    "rounded, so they may differ by a minute from the sum of the rounded lines. Difference: attendance less\n"
    "breaks less target. Usage and occupation: the day's step rows, setup included. A night shift counts on\n"
    "the day it began.";

const char kExceptionNotes[] =
    "Clockings cut are the first and last clocking of the day as its attendance row records them (to the\n"
    "minute) against the begin and end of the day row. Shares lost to the ten-step limit are worked out by\n"
    "computing the day again from its recorded steps, inside a transaction that is rolled back: what the\n"
    "recorded rows give now, which is what a rerun would give.";

}  // namespace

std::string Report_Text(const Report& r) {
  std::string out = Title(r) + "\n\n" + kNotes + "\n\nTimesheet\n";
  out += Fmt("%-10s %-10s %10s %8s %10s %7s %8s %10s\n", "person", "day", "attendance", "target", "difference",
             "breaks", "usage", "occupation");
  Totals all, person;
  for (size_t i = 0; i < r.days.size(); i++) {
    const ReportDay& d = r.days[i];
    Totals one;
    one.Add(d);
    out += TextDayLine(d.pnr, IsoDay(d.day), one, d.absent ? "absent" : d.dayRow ? "" : "no day row");
    if (i == 0 || r.days[i - 1].pnr != d.pnr) person = Totals();
    person.Add(d);
    all.Add(d);
    if (i + 1 == r.days.size() || r.days[i + 1].pnr != d.pnr) out += TextDayLine(d.pnr, "total", person, "") + "\n";
  }
  out += TextDayLine("all", "total", all, "");

  out += "\nOrders (usage, occupation, interruption over the period; setup included)\n";
  out += Fmt("%-12s %-9s %-10s %8s %10s %12s  %s\n", "order", "operation", "workplace", "usage", "occupation",
             "interruption", "persons");
  for (const ReportOrder& o : r.orders)
    out += Fmt("%-12s %-9s %-10s %8s %10s %12s  %s\n", o.apk.c_str(), o.app.c_str(), o.apl.c_str(),
               Report_Hmm(o.usage).c_str(), Report_Hmm(o.occupation).c_str(), Report_Hmm(o.interruption).c_str(),
               Persons(o.persons).c_str());

  out += Fmt("\nExceptions (%zu)\n", r.exceptions.size());
  for (const ReportException& x : r.exceptions) {
    out += Fmt("%-10s %s  %s%s: ", x.pnr.c_str(), IsoDay(x.day).c_str(), x.kind.c_str(),
               x.code ? (" " + std::to_string(x.code)).c_str() : "");
    out += x.what + ".\n      What to do: " + x.todo + ".\n";
  }
  if (r.exceptions.empty()) out += "none\n";
  out += std::string("\n") + kExceptionNotes + "\n";
  return out;
}

// ---------------------------------------------------------------------------------------------------
// CSV: RFC 4180, CRLF, a header row, one unit per column, ISO dates.

namespace {

// A text from the database as one CSV field: quoted when it holds a separator, a quote or a line
// break; and a text a spreadsheet would take as a formula (=, +, -, @ first) is led by a ' so that
// opening the file never runs what a terminal recorded.
std::string Field(const std::string& v) {
  std::string s = Explain_Utf8(v);  // the files are UTF-8, whatever bytes the database holds
  if (!s.empty() && strchr("=+-@\t\r", s[0])) s = "'" + s;
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string Hours(int64_t s) { return Fmt("%.4f", (double)s / 3600.0); }

// h:mm, decimal hours and seconds of one figure.
std::string Three(int64_t s) { return "," + Report_Hmm(s) + "," + Hours(s) + "," + std::to_string(s); }

std::string Header3(const char* name) {
  return Fmt(",%s_hmm,%s_h,%s_s", name, name, name);
}

}  // namespace

std::string Report_CsvTimesheet(const Report& r) {
  std::string out = "person,day,day_row,absent";
  for (const char* c : {"attendance", "target", "difference", "breaks", "usage", "occupation"}) out += Header3(c);
  out += "\r\n";
  for (const ReportDay& d : r.days)
    out += Field(d.pnr) + "," + IsoDay(d.day) + "," + (d.dayRow ? "1" : "0") + "," + (d.absent ? "1" : "0") +
           Three(d.attendance) + Three(d.target) + Three(d.Difference()) + Three(d.breaks) + Three(d.usage) +
           Three(d.occupation) + "\r\n";
  return out;
}

std::string Report_CsvOrders(const Report& r) {
  std::string out = "order,operation,workplace";
  for (const char* c : {"usage", "occupation", "interruption"}) out += Header3(c);
  out += ",persons\r\n";
  for (const ReportOrder& o : r.orders)
    out += Field(o.apk) + "," + Field(o.app) + "," + Field(o.apl) + Three(o.usage) + Three(o.occupation) +
           Three(o.interruption) + "," + Field(Persons(o.persons)) + "\r\n";
  return out;
}

std::string Report_CsvExceptions(const Report& r) {
  std::string out = "person,day,kind,protocol,seconds,what,todo\r\n";
  for (const ReportException& x : r.exceptions)
    out += Field(x.pnr) + "," + IsoDay(x.day) + "," + x.kind + "," + (x.code ? std::to_string(x.code) : "") + "," +
           (x.seconds >= 0 ? std::to_string(x.seconds) : "") + "," + Field(x.what) + "," + Field(x.todo) + "\r\n";
  return out;
}

std::string Report_CsvBeside(const std::string& file, const char* part) {
  const size_t slash = file.rfind('/'), dot = file.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
    return file + "-" + part;
  return file.substr(0, dot) + "-" + part + file.substr(dot);
}

// ---------------------------------------------------------------------------------------------------
// HTML: one self-contained page, for the screen and for A4.

namespace {

std::string Td(const std::string& v, const char* cls = "n") { return std::string("<td class=\"") + cls + "\">" + Explain_Xml(v) + "</td>"; }

std::string HtmlDay(const std::string& pnr, const std::string& day, const Totals& t, const char* cls,
                    const std::string& mark) {
  return std::string("<tr class=\"") + cls + "\">" + Td(pnr, "t") + Td(day, "t") + Td(Report_Hmm(t.attendance)) +
         Td(Report_Hmm(t.target)) + Td(Report_Hmm(t.difference), t.difference < 0 ? "n neg" : "n") +
         Td(Report_Hmm(t.breaks)) + Td(Report_Hmm(t.usage)) + Td(Report_Hmm(t.occupation)) + Td(mark, "t") + "</tr>\n";
}

const char kCss[] =
    "@page { size: A4 portrait; margin: 14mm 12mm; }\n"
    "body { font: 9.5pt/1.35 'DejaVu Sans', Arial, sans-serif; color: #111; margin: 1.5em; }\n"
    "@media print { body { margin: 0; } }\n"
    "h1 { font-size: 14pt; margin: 0 0 .3em; } h2 { font-size: 11.5pt; margin: 1.4em 0 .4em; }\n"
    "p.note { color: #444; font-size: 8.5pt; max-width: 180mm; }\n"
    "table { border-collapse: collapse; width: 100%; max-width: 186mm; }\n"
    "thead { display: table-header-group; } tr { break-inside: avoid; }\n"
    "th { text-align: left; border-bottom: 1.5px solid #333; padding: 2px 6px; font-weight: 600; }\n"
    "td { padding: 1.5px 6px; border-bottom: 1px solid #ddd; vertical-align: top; }\n"
    "td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }\n"
    "td.neg { color: #a00; }\n"
    "tr.total td { font-weight: 600; border-bottom: 1.5px solid #333; background: #f2f2f2; }\n"
    "tr.all td { font-weight: 700; border-top: 2px solid #111; }\n"
    "tr.first td { border-top: 1px solid #999; }\n"
    "td.persons { color: #333; }\n"
    "div.x { break-inside: avoid; padding: 4px 0; border-bottom: 1px solid #ddd; }\n"
    "div.x b { display: inline-block; min-width: 17em; } span.k { color: #555; }\n"
    "div.x div.todo { margin-left: 17em; color: #333; } div.x div.todo:before { content: 'What to do: '; "
    "font-weight: 600; }\n";

}  // namespace

std::string Report_Html(const Report& r) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + Explain_Xml(Title(r)) +
                    "</title>\n<style>\n" + kCss + "</style></head><body>\n";
  out += "<h1>" + Explain_Xml(Title(r)) + "</h1>\n<p class=\"note\">" + Explain_Xml(kNotes) + "</p>\n";

  out += "<h2>Timesheet</h2>\n<table class=\"timesheet\"><thead><tr><th>person</th><th>day</th>"
         "<th class=\"n\">attendance</th><th class=\"n\">target</th><th class=\"n\">difference</th>"
         "<th class=\"n\">breaks</th><th class=\"n\">usage</th><th class=\"n\">occupation</th><th></th></tr></thead>"
         "<tbody>\n";
  Totals all, person;
  for (size_t i = 0; i < r.days.size(); i++) {
    const ReportDay& d = r.days[i];
    const bool firstOfPerson = i == 0 || r.days[i - 1].pnr != d.pnr;
    if (firstOfPerson) person = Totals();
    Totals one;
    one.Add(d);
    person.Add(d);
    all.Add(d);
    out += HtmlDay(firstOfPerson ? d.pnr : "", IsoDay(d.day), one, firstOfPerson ? "first" : "",
                   d.absent ? "absent" : d.dayRow ? "" : "no day row");
    if (i + 1 == r.days.size() || r.days[i + 1].pnr != d.pnr) out += HtmlDay(d.pnr, "total", person, "total", "");
  }
  out += HtmlDay("all persons", "total", all, "all", "");
  out += "</tbody></table>\n";

  out += "<h2>Orders</h2>\n<table class=\"orders\"><thead><tr><th>order</th><th>operation</th><th>workplace</th>"
         "<th class=\"n\">usage</th><th class=\"n\">occupation</th><th class=\"n\">interruption</th><th>persons</th>"
         "</tr></thead><tbody>\n";
  for (const ReportOrder& o : r.orders)
    out += "<tr>" + Td(o.apk, "t") + Td(o.app, "t") + Td(o.apl, "t") + Td(Report_Hmm(o.usage)) +
           Td(Report_Hmm(o.occupation)) + Td(Report_Hmm(o.interruption)) + Td(Persons(o.persons), "persons") +
           "</tr>\n";
  out += "</tbody></table>\n";

  out += Fmt("<h2>Exceptions (%zu)</h2>\n", r.exceptions.size());
  for (const ReportException& x : r.exceptions)
    out += "<div class=\"x\"><b>" + Explain_Xml(x.pnr) + " &middot; " + IsoDay(x.day) + " &middot; <span class=\"k\">" +
           Explain_Xml(x.kind) + (x.code ? " " + std::to_string(x.code) : "") + "</span></b> " + Explain_Xml(x.what) +
           ".<div class=\"todo\">" + Explain_Xml(x.todo) + ".</div></div>\n";
  if (r.exceptions.empty()) out += "<p>None.</p>\n";
  out += "<p class=\"note\">" + Explain_Xml(kExceptionNotes) + "</p>\n</body></html>\n";
  return out;
}

// ---------------------------------------------------------------------------------------------------
// The command

namespace {

const char kUsage[] =
    "usage: quindrel-admin report DATABASE --from DAY --to DAY [--persons FIRST LAST] [--csv FILE] [--html FILE] "
    "[--margin MINUTES]\n";

bool IsDay(const std::string& d) {
  if (d.size() != 8 || d.find_first_not_of("0123456789") != std::string::npos) return false;
  const int y = atoi(d.substr(0, 4).c_str()), m = atoi(d.substr(4, 2).c_str()), dd = atoi(d.substr(6, 2).c_str());
  return y >= 1 && m >= 1 && m <= 12 && dd >= 1 && dd <= Civil_MonthDays(m, y);
}

int Usage(const std::string& why) {
  fprintf(stderr, "quindrel-admin report: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

const char* Admin_ReportHelp() {
  return "Reads the result tables for the person-days DAY to DAY (yyyymmdd) and prints a timesheet per person\n"
         "and day (attendance, target, difference, breaks, usage, occupation, with totals; h:mm), the orders\n"
         "by operation and workplace with their usage, occupation, interruption and persons, and the\n"
         "exceptions, each with what to do: protocol rows 7003 (on working days), 7004, 7005, 5005, shares\n"
         "lost to the ten-step limit with the seconds lost, steps never ended, step rows without attendance,\n"
         "clockings cut to the target window by more than MINUTES (30), and recalculation markers not yet\n"
         "run. --persons takes the persons FIRST to LAST (compared as text). --csv FILE writes the timesheet\n"
         "to FILE and the orders and exceptions beside it (FILE-orders.csv, FILE-exceptions.csv; RFC 4180,\n"
         "h:mm, decimal hours and seconds per figure); --html FILE one page that prints on A4.\n"
         "It never writes: the database is opened for reading only. Only to find the shares lost to the\n"
         "ten-step limit does it compute a person-day again where more than ten steps may have been open at\n"
         "once, as explain does, in a transaction that is rolled back.";
}

int Admin_Report(int argc, char** argv) {
  Report r;
  std::string csv, html;
  std::vector<const char*> pos;
  for (int i = 0; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&](int n) { return i + n < argc && *argv[i + n]; };
    if (a == "--from" || a == "--to" || a == "--csv" || a == "--html" || a == "--margin") {
      if (!value(1)) return Usage(a + " needs a value");
      const std::string v = argv[++i];
      if (a == "--from") r.opt.from = v;
      else if (a == "--to") r.opt.to = v;
      else if (a == "--csv") csv = v;
      else if (a == "--html") html = v;
      else {
        char* end = nullptr;
        long m = strtol(v.c_str(), &end, 10);
        if (*end || m < 0 || m > 1440) return Usage("--margin takes minutes from 0 to 1440");
        r.opt.marginMin = (int)m;
      }
    } else if (a == "--persons") {
      if (!value(1) || !value(2)) return Usage("--persons needs FIRST and LAST");
      r.opt.pnrFirst = argv[i + 1];
      r.opt.pnrLast = argv[i + 2];
      i += 2;
      if (r.opt.pnrFirst.size() > 8 || r.opt.pnrLast.size() > 8) return Usage("person numbers have up to 8 characters");
    } else if (a.compare(0, 2, "--") == 0) {
      return Usage("unknown option " + a);
    } else {
      pos.push_back(argv[i]);
    }
  }
  if (pos.size() != 1) return Usage("wrong arguments");
  if (!IsDay(r.opt.from) || !IsDay(r.opt.to)) return Usage("--from and --to take days yyyymmdd");
  if (r.opt.from > r.opt.to) return Usage("--from is after --to");

  DbStatus st = kDbOk;
  std::string error;
  std::unique_ptr<DbBackend> be = Db_OpenServiceReadOnly(pos[0], &st, &error);
  if (!be) {
    fprintf(stderr, "quindrel-admin report: %s (status %d)\n", error.c_str(), st);
    return 1;
  }
  r.database = Db_ServiceShown(pos[0]);
  if (Report_Read(be.get(), &r, &error)) {
    fprintf(stderr, "quindrel-admin report: %s\n", error.c_str());
    return 1;
  }
  be.reset();
  if (!r.candidates.empty()) {
    // The shares lost to the ten-step limit are computed again in a transaction that is rolled back,
    // which a standby cannot run: without them the report would lack those exceptions.
    st = Db_OpenWritable(pos[0]);
    if (st == kDbReadOnly) {
      fprintf(stderr,
              "quindrel-admin report: the server takes no writes (a standby in recovery, or transaction_read_only "
              "on), and the shares lost to the ten-step limit are computed again in a transaction that is rolled "
              "back, which only a primary can run: name the primary, or a service naming it too (status %d)\n",
              st);
      return 1;
    }
    if (st) {
      fprintf(stderr, "quindrel-admin report: %s (status %d)\n", Db_LastOpenError(), st);
      return 1;
    }
    int rc = Report_LostShares(&r, &error);
    Db_Close();
    if (rc) {
      fprintf(stderr, "quindrel-admin report: %s\n", error.c_str());
      return 1;
    }
  }
  fputs(Report_Text(r).c_str(), stdout);
  struct Out {
    std::string path, text;
  };
  std::vector<Out> files;
  if (!csv.empty()) {
    files.push_back({csv, Report_CsvTimesheet(r)});
    files.push_back({Report_CsvBeside(csv, "orders"), Report_CsvOrders(r)});
    files.push_back({Report_CsvBeside(csv, "exceptions"), Report_CsvExceptions(r)});
  }
  if (!html.empty()) files.push_back({html, Report_Html(r)});
  for (const Out& f : files) {
    if (FileOut_Write(f.path, f.text, kFileOutUsualMode, &error) != 0) {
      fprintf(stderr, "quindrel-admin report: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
