// quindrel-admin summary: the counts of the result tables, then how the person-days add up and what the
// protocol rows and markers left mean, so that an operator can set them beside the message log.
#include "tools/AdminSummary.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "db/DbConv.h"
#include "nzm/DayMoments.h"

namespace {

DbStmt kSumPersons = DB_STMT("Summary_Persons", "select count(*), sum(case when PrvPzm=1 then 1 else 0 end) from Kvs510Prv");
DbStmt kSumRows = DB_STMT("Summary_Rows", "select NzaSa, count(*) from Kvs590Nza where NzaSa in (6, 7) group by NzaSa order by NzaSa");
// What tells a result row's person-day (Mom_RowPersonDay): its kind, start, year, day number and NzaRf1.
DbStmt kSumResultDays = DB_STMT("Summary_ResultDays",
                                "select distinct NzaPnr, NzaSa, {ymd:NzaDtm}, NzaJwo, NzaJtg, NzaRf1 from Kvs590Nza "
                                "where NzaSa in (6, 7)");
DbStmt kSumErr = DB_STMT("Summary_Err", "select ErrFnr, count(*) from Kvs554Err group by ErrFnr order by ErrFnr");
DbStmt kSumMrk = DB_STMT("Summary_Mrk", "select MrkKng, count(*) from Kvs563Mrk group by MrkKng order by MrkKng");
DbStmt kSumMlt = DB_STMT("Summary_Mlt", "select count(*) from Kvs561Mlt where MltErf='Nza_MPA'");
DbStmt kSumCalendar = DB_STMT("Summary_Calendar", "select {ymd:BakDtm}, BakJtg from KvSystem.Kvs133Bak");
// The computation's own protocol rows of the person-day situations, with the target time of a 7003 day:
// the newest version of the day's rule valid by then, as the day check takes it (NULL when the day's
// time model is gone since).
DbStmt kSumProt = DB_STMT(
    "Summary_Prot",
    "select ErrFnr, ErrPnr, {ymd:ErrEdt}, case when ErrFnr=7003 then (select AzvSol from Kvs329Ztg, Kvs140Azv "
    "where ZtgPnr=ErrPnr and {ymd:ZtgVon}={ymd:ErrEdt} and AzvNum=ZtgAzt and {ymd:AzvGvo}<={ymd:ErrEdt} "
    "order by {d:AzvGvo} desc limit 1) end from Kvs554Err where ErrFnr in (7003, 7004, 7005) and ErrBer='BDE' "
    "and ErrFun='NZM'");

// The person-days as the tables hold them, each as its latest computation left it. "Computed" means it
// passed the day check (it had a daily time model), as in the batch's own count of a run.
struct Days {
  long results = 0;             // person-days with step rows or a day row
  long withResults = 0;         // of these, computed in their latest run (no 7004 since)
  long dayRowOnly = 0;          // of those: a 7003 row too (attendance, no work step)
  long dayOff = 0;              // computed without results: 7003, no target time
  long absent = 0;              // computed without results: 7003, a target time but no attendance
  long unknown = 0;             // computed without results: 7003, the day's time model is gone since
  long notComputed = 0;         // 7004: no daily time model for the day
  long notComputedResults = 0;  // of these: results of an earlier computation left
  long personsOut = 0;          // persons with a 7005 row
};

const char* Meaning(long fnr) {
  switch (fnr) {
    case 5005: return "a step row to be updated at the end of its step could not be read";
    case 7003: return "no work step in the person-day's work list (a day row from attendance may still be there)";
    case 7004: return "no daily time model for the person and day: the day is not computed";
    case 7005: return "the person does not take part in the computation (PrvPzm is not 1): one row per run";
    default: return "not written by this batch";
  }
}

const char* MarkerMeaning(const std::string& kind) {
  if (kind == "NZA")
    return "correction markers the batch writes for other programs after a PZMKOR recalculation; it never\n"
           "         reads them, and they stay until those programs take them: normal";
  if (kind == "NZM")
    return "recalculation requests waiting for the next marker run (persons 00000000 00000000); normal\n"
           "         when other programs wrote them since the last one";
  return "markers of other programs; the batch never reads them";
}

}  // namespace

int Admin_Summary(DbBackend* be) {
  std::unique_ptr<DbRows> r;
  auto run = [&](DbStmt& stmt) {
    DbStatus st = be->Query(stmt, nullptr, 0, &r);
    if (st) fprintf(stderr, "quindrel-admin summary: %s (status %d)\n", be->LastError().c_str(), st);
    return st == kDbOk;
  };
  Days d;
  std::set<std::string> results;  // person|yyyymmdd
  if (!run(kSumPersons) || !r->Next()) return 1;
  printf("persons:                  %lld (%lld taking part)\n", (long long)r->Int(0), (long long)r->Int(1));
  // The calendar's day numbers give a day row without NzaRf1 its person-day.
  std::map<std::string, int32_t> calendar;  // yyyymmdd -> BakJtg
  if (!run(kSumCalendar)) return 1;
  while (r->Next()) calendar[r->Text(0)] = (int32_t)r->Int(1);
  if (!run(kSumResultDays)) return 1;
  while (r->Next()) {
    NzaRec row;
    memset(&row, 0, sizeof row);
    row.NzaSa = (int16_t)r->Int(1);
    Db_Copy(row.NzaDtmDate, r->Text(2));
    Db_Copy(row.NzaJwo, r->Text(3));
    row.NzaJtg = (int32_t)r->Int(4);
    row.NzaRf1 = r->Dbl(5);
    const int32_t day = Mom_RowPersonDay(row, Mom_RowCalendar(calendar, row.NzaDtmDate), false);
    if (day > 0) results.insert(std::string(r->Text(0)) + "|" + std::to_string(day));
  }
  d.results = (long)results.size();
  printf("person-days with results: %ld\n", d.results);
  long long steps = 0, dayRows = 0;
  if (!run(kSumRows)) return 1;
  while (r->Next()) (r->Int(0) == 6 ? steps : dayRows) = r->Int(1);
  printf("step rows:                %lld\nday rows:                 %lld\n", steps, dayRows);
  std::map<long, long long> codes;
  if (!run(kSumErr)) return 1;
  printf("protocol rows:           ");
  while (r->Next()) {
    printf("%s%lld: %lld", codes.empty() ? " " : ", ", (long long)r->Int(0), (long long)r->Int(1));
    codes[(long)r->Int(0)] = r->Int(1);
  }
  printf("%s\n", codes.empty() ? " none" : "");
  std::map<std::string, long long> markers;
  if (!run(kSumMrk)) return 1;
  printf("markers left:            ");
  while (r->Next()) {
    printf("%s%s: %lld", markers.empty() ? " " : ", ", r->Text(0), (long long)r->Int(1));
    markers[r->Text(0)] = r->Int(1);
  }
  printf("%s\n", markers.empty() ? " none" : "");
  if (!run(kSumMlt) || !r->Next()) return 1;
  const long long listLeft = r->Int(0);
  printf("work-list entries left:   %lld\n", listLeft);

  // The protocol rows name their day by date, as the results' person-days are named now.
  auto key = [](const std::string& pnr, const std::string& ymd) { return pnr + "|" + ymd; };
  if (!run(kSumProt)) return 1;
  std::set<std::string> seen7003, seen7004, out;
  while (r->Next()) {
    const long fnr = (long)r->Int(0);
    const std::string pnr = r->Text(1), k = key(pnr, r->Text(2));
    if (fnr == 7005) {
      out.insert(pnr);
    } else if (fnr == 7004) {
      if (seen7004.insert(k).second) {
        d.notComputed++;
        d.notComputedResults += results.count(k) ? 1 : 0;
      }
    } else if (seen7003.insert(k).second && !results.count(k)) {
      if (r->IsNull(3))
        d.unknown++;
      else if (r->Int(3) > 0)
        d.absent++;
      else
        d.dayOff++;
    }
  }
  d.personsOut = (long)out.size();
  for (const std::string& k : seen7003)
    if (results.count(k) && !seen7004.count(k)) d.dayRowOnly++;
  d.withResults = d.results - d.notComputedResults;
  const long without = d.dayOff + d.absent + d.unknown;

  printf("\nHow the person-days add up, each as its latest computation left it:\n");
  printf("  computed:               %ld = %ld with results + %ld without\n", d.withResults + without, d.withResults,
         without);
  printf("    with results:         %ld (step rows or a day row", d.withResults);
  if (d.dayRowOnly) printf("; %ld of them a day row only: attendance, no work step, 7003", d.dayRowOnly);
  printf(")\n");
  printf("    without results:      %ld (no attendance and no work step: nothing to write; 7003 each)\n", without);
  if (d.dayOff) printf("      day off:            %ld (no target time)\n", d.dayOff);
  if (d.absent) printf("      absent:             %ld (a target time, but no attendance)\n", d.absent);
  if (d.unknown) printf("      time model gone:    %ld (the day's time model was removed since)\n", d.unknown);
  printf("  not computed:           %ld (no daily time model for the day; 7004", d.notComputed);
  if (d.notComputedResults) printf("; %ld with results of an earlier run", d.notComputedResults);
  printf(")\n");
  printf("  persons not taking part: %ld (7005; none of their days is looked at)\n", d.personsOut);
  printf("  The message log's \"Ende Personentage\" counts the person-days each run computed: one computed\n"
         "  again (a marker run, a rerun) counts again there, and once here.\n");
  if (!codes.empty()) {
    printf("\nProtocol rows:\n");
    for (const auto& c : codes) printf("  %-6ld %s\n", c.first, Meaning(c.first));
  }
  if (!markers.empty()) {
    printf("\nMarkers left:\n");
    for (const auto& m : markers) printf("  %-6s %s\n", m.first.c_str(), MarkerMeaning(m.first));
  }
  if (listLeft)
    printf("\nWork-list entries left: a batch runs now, or one was killed; a rerun over the same range\n"
           "repairs its results, and the entries may be deleted while no batch runs (see the README).\n");
  return 0;
}
