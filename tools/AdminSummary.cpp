// quindrel-admin summary: the counts of the result tables, then how the person-days add up and what the
// protocol rows and markers left mean, so that an operator can set them beside the message log.
#include "tools/AdminSummary.h"

#include <cstdio>
#include <map>
#include <vector>
#include <set>
#include <string>

#include "read/Plant.h"
#include "read/Protocol.h"
#include "read/ResultRows.h"

namespace {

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

// What the tables hold in numbers, printed; the person-days with results into *results. Returns 0, or 1
// with *error.
int PrintCounts(DbBackend* be, std::set<std::string>* results, std::map<long, int64_t>* codes,
                std::map<std::string, int64_t>* markers, int64_t* listLeft, std::string* error) {
  std::vector<PersonRow> persons;
  if (Read_Persons(be, &persons, error)) return 1;
  long takingPart = 0;
  for (const PersonRow& p : persons) takingPart += p.takesPart;
  printf("persons:                  %lld (%lld taking part)\n", (long long)persons.size(), (long long)takingPart);
  // The calendar's day numbers give a day row without NzaRf1 its person-day.
  ReadCalendar cal;
  std::set<std::pair<std::string, int32_t>> days;
  if (Read_Calendar(be, true, 0, 0, &cal, error) || Read_ResultPersonDays(be, cal, &days, error)) return 1;
  for (const auto& d : days) results->insert(d.first + "|" + std::to_string(d.second));
  printf("person-days with results: %ld\n", (long)results->size());
  int64_t steps = 0, dayRows = 0;
  if (Read_ResultCounts(be, &steps, &dayRows, error)) return 1;
  printf("step rows:                %lld\nday rows:                 %lld\n", (long long)steps, (long long)dayRows);
  if (Read_ProtocolCounts(be, codes, error)) return 1;
  printf("protocol rows:           ");
  bool first = true;
  for (const auto& c : *codes) printf("%s%ld: %lld", first ? " " : ", ", c.first, (long long)c.second), first = false;
  printf("%s\n", codes->empty() ? " none" : "");
  if (Read_MarkerCounts(be, markers, error)) return 1;
  printf("markers left:            ");
  first = true;
  for (const auto& m : *markers) printf("%s%s: %lld", first ? " " : ", ", m.first.c_str(), (long long)m.second), first = false;
  printf("%s\n", markers->empty() ? " none" : "");
  if (Read_WorkListLeft(be, listLeft, error)) return 1;
  printf("work-list entries left:   %lld\n", (long long)*listLeft);
  return 0;
}

// How the person-days add up, from the protocol rows of the person-day situations: the target time of a
// 7003 day tells a day off from an absence. Returns 0, or 1 with *error.
int CountDays(DbBackend* be, const std::set<std::string>& results, Days* d, std::string* error) {
  ReadTargets targets;
  std::vector<ProtocolRow> rows;
  if (Read_Targets(be, ReadPeriod(), &targets, error) || Read_Protocol(be, ReadPeriod(), &rows, error)) return 1;
  // The protocol rows name their day by date, as the results' person-days are named now.
  std::set<std::string> seen7003, seen7004, out;
  for (const ProtocolRow& row : rows) {
    const std::string day = std::to_string(row.day), k = row.pnr + "|" + day;
    if (row.number == 7005) {
      out.insert(row.pnr);
    } else if (row.number == 7004) {
      if (seen7004.insert(k).second) {
        d->notComputed++;
        d->notComputedResults += results.count(k) ? 1 : 0;
      }
    } else if (row.number == 7003 && seen7003.insert(k).second && !results.count(k)) {
      int64_t target = Read_TargetMinutes(targets, row.pnr, day);
      if (target == -2) target = 0;  // a NULL target: none, as the day check reads it
      if (target < 0)
        d->unknown++;
      else if (target > 0)
        d->absent++;
      else
        d->dayOff++;
    }
  }
  d->personsOut = (long)out.size();
  d->results = (long)results.size();
  for (const std::string& k : seen7003)
    if (results.count(k) && !seen7004.count(k)) d->dayRowOnly++;
  d->withResults = d->results - d->notComputedResults;
  return 0;
}

}  // namespace

int Admin_Summary(DbBackend* be) {
  Days d;
  std::set<std::string> results;  // person|yyyymmdd
  std::map<long, int64_t> codes;
  std::map<std::string, int64_t> markers;
  int64_t listLeft = 0;
  std::string error;
  if (PrintCounts(be, &results, &codes, &markers, &listLeft, &error) || CountDays(be, results, &d, &error)) {
    fprintf(stderr, "quindrel-admin summary: %s\n", error.c_str());
    return 1;
  }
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
