/*
 * Reads every step row of the table, then sums interruption and setup per person and frame begin,
 * ordered by the number of step rows.
 */
#include "read/StepDays.h"

#include <algorithm>
#include <map>
#include <utility>

#include "read/ResultRows.h"

int Read_StepDays(DbBackend* be, std::vector<StepDay>* out, std::string* error) {
  std::vector<ResultRow> rows;
  if (Read_ResultRows(be, 6, ReadPeriod(), ReadCalendar(), &rows, error)) return 1;
  // The step rows of a person-day share the begin of its frame.
  std::map<std::pair<std::string, int64_t>, StepDay> days;
  for (const ResultRow& r : rows) {
    // Keying by (person, begin) puts the map in person then frame-begin order, which the stable
    // sort keeps among equal counts.
    StepDay& d = days[{r.pnr, r.begin}];
    d.pnr = r.pnr;
    d.day = r.personDay;
    d.frameBegin = r.begin;
    d.stepRows++;
    d.interruption += r.Interruption();
    d.setup += r.Setup();
  }
  for (const auto& d : days) out->push_back(d.second);
  std::stable_sort(out->begin(), out->end(),
                   [](const StepDay& a, const StepDay& b) { return a.stepRows > b.stepRows; });
  return 0;
}
