/*
 * Reads the factory calendar's days (BakDtm to BakJtg) into a map, for a span of moments or for
 * the whole table, and settles a result row's person-day from that map by the computation's rule.
 */
#include "read/RowDay.h"

#include <cstring>
#include <memory>

#include "db/DbBak.h"
#include "db/DbTables.h"
#include "nzm/DayMoments.h"
#include "read/ReadQuery.h"

namespace {

const DbCols kDays = Db_ColsNamed(Db_TableBak(), "BakDtm,BakJtg");
const std::string kRangeSql = Read_SelectText(kDays, " where {d:BakDtm}>=$1 and {d:BakDtm}<$2");
const std::string kWholeSql = Read_SelectText(kDays, "");
DbStmt kRange = DB_STMT("Read_CalendarRange", kRangeSql.c_str());
DbStmt kWhole = DB_STMT("Read_Calendar", kWholeSql.c_str());

}  // namespace

int Read_Calendar(DbBackend* be, bool whole, int64_t from, int64_t to, ReadCalendar* cal, std::string* error) {
  // The range form binds from and to as ISO texts, and its test (>= and <) leaves out the day at
  // to.
  DbStmt& stmt = whole ? kWhole : kRange;
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, stmt, whole ? std::vector<std::string>{} : std::vector<std::string>{Read_Iso(from), Read_Iso(to)},
               &rows, error))
    return 1;
  BakRec day;
  memset(&day, 0, sizeof day);
  while (rows->Next()) {
    if (Read_Fetch(kDays, rows.get(), &day, stmt, error)) return 1;
    (*cal)[day.BakDtm] = day.BakJtg;
  }
  return 0;
}

int32_t Read_RowPersonDay(const ReadCalendar& cal, const NzaRec& row) {
  return Mom_RowPersonDay(row, Mom_RowCalendar(cal, row.NzaDtmDate), false);
}
