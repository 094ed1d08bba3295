// Random changes to the cells of a small plant that holds the results of an earlier run, then a run of
// the batch in process. Whatever the cells
// hold (NULL, extreme integers, REALs out of every range, infinities, texts of any bytes, broken dates,
// copies of other rows), the run must not crash or meet undefined behaviour, and it must leave every row
// it only reads exactly as it was: the input tables, the result rows of kinds other than 6 and 7, the
// markers of other kinds, and the run-control columns it does not write.
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

struct Table {
  std::string name;
  std::vector<std::string> cols;
};

// The rows the batch only reads, each table's as it selects them.
const char* const kReadOnly[] = {
    "select * from Kvs510Prv",
    "select * from Kvs501Apk",
    "select * from Kvs565Map",
    "select * from Kvs133Bak",
    "select * from Kvs327Tag",
    "select * from Kvs328Bup",
    "select * from Kvs329Ztg",
    "select * from Kvs140Azv",
    "select * from Kvs322Gaz",
    "select * from Kvs143Pse",
    "select * from Kvs323Gps",
    "select * from Kvs590Nza where NzaSa is null or NzaSa not in (6, 7)",
    "select * from Kvs563Mrk where MrkKng is null or MrkKng not in ('NZM', 'NZA')",
    "select rowid, NzpAkz, NzpGvn, NzpGbi, NzpAak, NzpAwt, NzpKjh, NzpKmn, NzpKwo, NzpKtg, NzpMrk from Kvs591Nzp",
};

sqlite3* Open(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    Fuzz_Fail("open", sqlite3_errmsg(db));
  sqlite3_busy_timeout(db, 10000);
  return db;
}

// Every value exactly, with its storage class.
std::string Snapshot(sqlite3* db) {
  std::string out;
  for (const char* sql : kReadOnly) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, (std::string(sql) + " order by rowid").c_str(), -1, &s, nullptr) != SQLITE_OK)
      Fuzz_Fail("snapshot", sqlite3_errmsg(db));
    out += sql;
    out += "\n";
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(s); c++) {
        char b[64];
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_INTEGER: snprintf(b, sizeof b, "i%lld", (long long)sqlite3_column_int64(s, c)); out += b; break;
          case SQLITE_FLOAT: snprintf(b, sizeof b, "r%a", sqlite3_column_double(s, c)); out += b; break;
          case SQLITE_NULL: out += "null"; break;
          default:
            out += "t" + Fuzz_Show(std::string((const char*)sqlite3_column_blob(s, c), sqlite3_column_bytes(s, c)));
        }
        out += "|";
      }
      out += "\n";
    }
    sqlite3_finalize(s);
  }
  return out;
}

const std::vector<Table>& Tables(sqlite3* db) {
  static std::vector<Table> tables;
  if (!tables.empty()) return tables;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table' and name like 'Kvs%' order by name", -1,
                     &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) tables.push_back({(const char*)sqlite3_column_text(s, 0), {}});
  sqlite3_finalize(s);
  for (Table& t : tables) {
    sqlite3_prepare_v2(db, ("select name from pragma_table_info('" + t.name + "')").c_str(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) t.cols.push_back((const char*)sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  if (tables.size() < 16) Fuzz_Fail("tables", std::to_string(tables.size()));
  return tables;
}

int64_t Count(sqlite3* db, const std::string& table) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, ("select count(*) from " + table).c_str(), -1, &s, nullptr);
  int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
  sqlite3_finalize(s);
  return n;
}

// Binds a hostile value of the input's choosing to parameter 1. (Kind 9, another cell of the same
// column, is a statement of its own: Mutate takes it.)
void BindValue(sqlite3_stmt* s, FuzzIn& in) {
  static const int64_t kInts[] = {0, 1, -1, 2, 6, 7, 59, 60, 1439, 1440, 1441, 86400, 32767, 32768, -32769,
                                  2147483647, -2147483647 - 1, 2147483648LL, 9223372036854775807LL,
                                  -9223372036854775807LL - 1, 1403, 100000000};
  static const double kReals[] = {1e300, -1e300, std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), 9223372036854775808.0, -9.3e18, 1.5,
                                  59.99, 0.6, 1e10, -0.0, 4294967296.0, 2147483648.0, 1440.59, -1.25, 1e-300};
  const uint8_t kind = in.Byte() % 12;
  char b[64];
  switch (kind) {
    case 0: sqlite3_bind_null(s, 1); break;
    case 1: sqlite3_bind_int64(s, 1, (int8_t)in.Byte()); break;
    case 2: sqlite3_bind_int64(s, 1, kInts[in.Byte() % (sizeof kInts / sizeof kInts[0])]); break;
    case 3: sqlite3_bind_int64(s, 1, (int64_t)in.U64()); break;
    case 4: {
      uint64_t bits = in.U64();
      double d;
      memcpy(&d, &bits, sizeof d);
      sqlite3_bind_double(s, 1, d);
      break;
    }
    case 5: sqlite3_bind_double(s, 1, kReals[in.Byte() % (sizeof kReals / sizeof kReals[0])]); break;
    case 6: {
      std::string t = in.Text(32);
      sqlite3_bind_text(s, 1, t.c_str(), (int)t.size(), SQLITE_TRANSIENT);
      break;
    }
    case 7: {
      std::string t;
      for (int n = in.Byte() % 24; n > 0; n--) t += (char)('0' + in.Byte() % 10);
      sqlite3_bind_text(s, 1, t.c_str(), (int)t.size(), SQLITE_TRANSIENT);
      break;
    }
    case 8: {
      int y = (int)(in.U32() % 10000), mo = in.Byte() % 14, d = in.Byte() % 33, h = in.Byte() % 26,
          mi = in.Byte() % 62, sec = in.Byte() % 62;
      if (in.Byte() & 1) y = 2026;  // near the plant's days
      if (in.Byte() & 1) mo = 11;
      snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
      sqlite3_bind_text(s, 1, b, -1, SQLITE_TRANSIENT);
      break;
    }
    case 10: {
      uint8_t f = in.Byte();
      if (f & 1) snprintf(b, sizeof b, "2026-11-%02d", f % 40);
      else snprintf(b, sizeof b, "%02d:%02d", in.Byte() % 30, in.Byte() % 70);
      sqlite3_bind_text(s, 1, b, -1, SQLITE_TRANSIENT);
      break;
    }
    default: sqlite3_bind_text(s, 1, "", 0, SQLITE_STATIC); break;
  }
}

// The rowid of a table's row by its place, the place bound to parameter n.
std::string Row(const std::string& table, int n) {
  return "(select rowid from " + table + " order by rowid limit 1 offset ?" + std::to_string(n) + ")";
}

// Runs a change; the places are bound to ?2 and ?3 (where the statement has them), a value of the
// input's choosing (when given) to ?1. A change a constraint refuses is simply not made.
void Run(sqlite3* db, const std::string& sql, int64_t place, int64_t other, FuzzIn* value) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) Fuzz_Fail("mutation", sql);
  sqlite3_bind_int64(s, 2, place);
  sqlite3_bind_int64(s, 3, other);
  if (value) BindValue(s, *value);
  sqlite3_step(s);
  sqlite3_finalize(s);
}

void Mutate(sqlite3* db, FuzzIn& in) {
  const std::vector<Table>& tables = Tables(db);
  for (int n = 1 + in.Byte() % 8; n > 0 && !in.Empty(); n--) {
    const uint8_t op = in.Byte() % 16;
    const Table& t = tables[in.Byte() % tables.size()];
    const int64_t rows = Count(db, t.name);
    if (rows == 0) continue;
    const int64_t place = in.U32() % rows, other = in.U32() % rows;
    if (op < 12) {
      const std::string& col = t.cols[in.Byte() % t.cols.size()];
      FuzzIn peek = in;
      if (peek.Byte() % 12 == 9) {
        // The same column of another row: keys that collide, windows that meet.
        in.Byte();
        Run(db, "update " + t.name + " set " + col + " = (select " + col + " from " + t.name + " where rowid = " +
                    Row(t.name, 3) + ") where rowid = " + Row(t.name, 2),
            place, other, nullptr);
      } else {
        Run(db, "update " + t.name + " set " + col + " = ?1 where rowid = " + Row(t.name, 2), place,
            other, &in);
      }
    } else if (op < 14) {
      Run(db, "insert into " + t.name + " select * from " + t.name + " where rowid = " + Row(t.name, 2), place, other,
          nullptr);
    } else {
      Run(db, "delete from " + t.name + " where rowid = " + Row(t.name, 2), place, other, nullptr);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzPlant& plant = Fuzz_Plant(3, 4, "20261102", "20261105", true);
  Fuzz_PlantReset(plant);
  FuzzIn in{data, size};
  const uint8_t run = in.Byte();

  sqlite3* db = Open(plant.db);
  Mutate(db, in);
  const std::string before = Snapshot(db);
  sqlite3_close(db);

  std::vector<std::string> args = {"quindrel", plant.from, plant.to, "00000001", "99999999", "FUZZ"};
  if (run & 1) args = {"quindrel", "0", "99999999", "", "\xFF", "FUZZ"};  // every day and person there is
  if (run & 2) args = {"quindrel", "x", "x", "00000000", "00000000", "FUZZ"};  // the marker run
  Fuzz_RunBatch(plant, args);
  Db_Close();

  db = Open(plant.db);
  const std::string after = Snapshot(db);
  sqlite3_close(db);
  if (before != after) {
    size_t at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at]) at++;
    size_t from = before.rfind("select", at);
    Fuzz_Fail("a row the batch only reads has changed",
              "before: " + before.substr(from == std::string::npos ? 0 : from, at - from + 200) +
                  "\nafter:  " + after.substr(from == std::string::npos ? 0 : from, at - from + 200));
  }
  return 0;
}
