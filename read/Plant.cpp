/*
 * Reads plant-wide tables for the tools through read/ReadQuery. Each function runs one or two
 * statements on the given backend, walks the rows and adds them to the caller's containers,
 * returning 1 with the error of the first failing run or fetch. Target times are looked up in two
 * steps: Read_Targets loads every rule version and the period's time models into ReadTargets, and
 * Read_TargetMinutes then answers each person-day from memory without further reads.
 */
#include "read/Plant.h"

#include <cstring>
#include <iterator>
#include <memory>

#include "db/DbTables.h"
#include "db/DbTag.h"
#include "db/Dbstd.h"
#include "read/ReadQuery.h"

namespace {

const DbCols kPrvCols = Db_ColsNamed(Db_TablePrv(), "PrvPnr,PrvKst,PrvPzm,PrvNam");
const std::string kPrvSql = Read_SelectText(kPrvCols, "");
DbStmt kPrv = DB_STMT("Read_Persons", kPrvSql.c_str());

const DbCols kZtgCols = Db_ColsNamed(Db_TableZtg(), "ZtgPnr,ZtgVon,ZtgAzt");
const std::string kZtgRangeSql = Read_SelectText(kZtgCols, " where {d:ZtgVon}>=$1 and {d:ZtgVon}<$2");
const std::string kZtgWholeSql = Read_SelectText(kZtgCols, "");
DbStmt kZtgRange = DB_STMT("Read_TimeModelsRange", kZtgRangeSql.c_str());
DbStmt kZtgWhole = DB_STMT("Read_TimeModels", kZtgWholeSql.c_str());

// The rule's number and first day are its key, which the record leaves out: the statement names them
// first, the record's columns after them.
const DbCols kAzvCols = Db_ColsNamed(Db_TableAzv(), "AzvSol");
// The key columns come first, so their texts sit at indexes 0 and 1 and the record's columns start
// at index 2. The fetch's offset of 2 and the index of AzvSol computed below both rely on this
// order.
const std::string kAzvSql = "select AzvNum, {ymd:AzvGvo}, " + Db_ColumnList(kAzvCols) + " from Kvs140Azv";
DbStmt kAzv = DB_STMT("Read_Rules", kAzvSql.c_str());

// The person and the count of their states, in this order.
DbStmt kStates = DB_STMT("Read_OpenStates", "select MapPnr, count(*) from Kvs565Map where MapObj='MPA' group by MapPnr");
DbStmt kListLeft = DB_STMT("Read_WorkListLeft", "select count(*) from Kvs561Mlt where MltErf='Nza_MPA'");

DbStmt kPgName = DB_STMT("Read_PlantName", "select current_database()");
DbStmt kSqliteName = DB_STMT("Read_PlantFile", "select file from pragma_database_list where name='main'");

}  // namespace

int Read_PlantName(DbBackend* be, std::string* name, std::string* error) {
  const bool pg = strcmp(be->Kind(), "postgresql") == 0;
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, pg ? kPgName : kSqliteName, {}, &rows, error)) return 1;
  std::string n = rows->Next() ? rows->Text(0) : "";
  if (!pg) {
    n = n.substr(n.rfind('/') + 1);  // npos + 1 is 0: a name without a folder stays whole
    const size_t dot = n.rfind('.');
    // The check dot > 0 keeps a name that only starts with a dot, such as ".db", whole, while
    // "plant.db" becomes "plant".
    if (dot != std::string::npos && dot > 0) n.resize(dot);
  }
  *name = n;
  return 0;
}

int Read_Persons(DbBackend* be, std::vector<PersonRow>* out, std::string* error) {
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, kPrv, {}, &rows, error)) return 1;
  PrvRec p;
  while (rows->Next()) {
    memset(&p, 0, sizeof p);
    if (Read_Fetch(kPrvCols, rows.get(), &p, kPrv, error)) return 1;
    out->push_back({p.PrvPnr, p.PrvNam, p.PrvKst, p.PrvPzm == 1});
  }
  return 0;
}

int Read_Targets(DbBackend* be, const ReadPeriod& period, ReadTargets* targets, std::string* error) {
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, kAzv, {}, &rows, error)) return 1;
  const int sol = 2 + Db_ArgIndex(kAzvCols, "AzvSol");
  ZtgRec z;
  while (rows->Next()) {
    memset(&z, 0, sizeof z);
    // The offset 2 skips the two key texts; any status other than kDbOk is reported as a number
    // that does not fit.
    if (Db_FetchRow(kAzvCols, rows.get(), &z, kAzv.name, 2) != kDbOk) {
      *error = std::string(kAzv.name) + ": a number does not fit its field";
      return 1;
    }
    // A NULL target is kept as -1, so Read_TargetMinutes can tell it apart from a missing version.
    targets->rules[rows->Text(0)][rows->Text(1)] = rows->IsNull(sol) ? -1 : z.AzvSol;
  }
  DbStmt& stmt = period.whole ? kZtgWhole : kZtgRange;
  if (Read_Run(be, stmt,
               period.whole ? std::vector<std::string>{}
                            : std::vector<std::string>{Read_Iso(period.from), Read_Iso(period.to)},
               &rows, error))
    return 1;
  while (rows->Next()) {
    memset(&z, 0, sizeof z);
    if (Read_Fetch(kZtgCols, rows.get(), &z, stmt, error)) return 1;
    // The key is person and day joined by '|', the same form Read_TargetMinutes builds for its
    // lookup.
    targets->models[std::string(z.ZtgPnr) + "|" + z.ZtgVon] = z.ZtgAzt;
  }
  return 0;
}

int64_t Read_TargetMinutes(const ReadTargets& targets, const std::string& pnr, const std::string& day) {
  auto m = targets.models.find(pnr + "|" + day);
  if (m == targets.models.end()) return -1;
  auto r = targets.rules.find(m->second);
  if (r == targets.rules.end()) return -1;
  auto v = r->second.upper_bound(day);  // the first version after the day; the one before is in force
  if (v == r->second.begin()) return -1;
  // Take versions 20250101 → 480 and 20260101 → 450. Day 20260315 gives 450 and day 20251231 gives
  // 480. Day 20241231 lands on begin and gives -1, and a stored -1 (NULL target) comes back as -2.
  return std::prev(v)->second < 0 ? -2 : std::prev(v)->second;
}

int Read_OpenStates(DbBackend* be, std::map<std::string, long>* out, std::string* error) {
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, kStates, {}, &rows, error)) return 1;
  while (rows->Next()) (*out)[rows->Text(0)] = (long)rows->Int(1);
  return 0;
}

int Read_WorkListLeft(DbBackend* be, int64_t* left, std::string* error) {
  std::unique_ptr<DbRows> rows;
  if (Read_Run(be, kListLeft, {}, &rows, error)) return 1;
  *left = rows->Next() ? rows->Int(0) : 0;
  return 0;
}
