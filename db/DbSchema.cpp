// The schema of the program's tables, made from their column descriptions. Index columns marked "@" are
// date columns: SQLite indexes datetime(col), the expression its statements compare (see DbBackend.h).
#include "db/DbSchema.h"

#include <cstring>
#include <sstream>

#include "db/DbTables.h"

namespace {

// The tables in the order they are created.
const DbTableDesc& Table(int i) {
  typedef const DbTableDesc& (*Get)();
  static const Get kAll[] = {Db_TablePrv, Db_TableNzp, Db_TableApk, Db_TableMap, Db_TableNza, Db_TableMrk,
                             Db_TableErr, Db_TableBak, Db_TableTag, Db_TableBup, Db_TableZtg, Db_TableAzv,
                             Db_TableGaz, Db_TablePse, Db_TableGps, Db_TableMlt};
  return kAll[i]();
}
const int kTableCount = 16;

// The table name without its schema, for index names.
std::string BaseName(const char* table) {
  const char* dot = strchr(table, '.');
  return dot ? dot + 1 : table;
}

// One index of a description: "u:" unique or "i:" plain, the columns ("@" before a date column), then
// optionally " @name" and " WHERE <condition>" for a partial index.
std::string IndexText(const DbTableDesc& t, int i, const std::string& table, bool pg) {
  std::string def = t.indexes[i];
  bool unique = def[0] == 'u';
  std::string rest = def.substr(2), where, name;
  size_t w = rest.find(" WHERE ");
  if (w != std::string::npos) {
    where = rest.substr(w);
    rest = rest.substr(0, w);
  }
  size_t at = rest.find(" @");
  if (at != std::string::npos) {
    name = rest.substr(at + 2);
    rest = rest.substr(0, at);
  }
  std::stringstream keys(rest);
  std::string key, list;
  while (std::getline(keys, key, ',')) {
    if (!list.empty()) list += ", ";
    if (key[0] == '@') list += pg ? key.substr(1) : "datetime(" + key.substr(1) + ")";
    else list += key;
  }
  if (name.empty()) name = unique ? "key" : "i" + std::to_string(i);
  return std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " + BaseName(t.name) + "_" +
         name + " ON " + table + " (" + list + ")" + where + ";\n";
}

}  // namespace

std::string Db_SchemaText(const char* kind) {
  bool pg = strcmp(kind, "postgresql") == 0;
  std::ostringstream out;
  if (pg) out << "CREATE SCHEMA IF NOT EXISTS KvSystem;\n";
  for (int k = 0; k < kTableCount; k++) {
    const DbTableDesc& t = Table(k);
    std::string table = t.name;
    if (!pg && table.compare(0, 9, "KvSystem.") == 0) table = table.substr(9);
    out << "CREATE TABLE IF NOT EXISTS " << table << " (";
    for (int c = 0; c < t.ncols; c++)
      out << (c ? ", " : "") << t.cols[c].name << " " << Db_SqlType(t.cols[c], pg);
    out << ");\n";
    for (int i = 0; i < 4 && t.indexes[i]; i++) out << IndexText(t, i, table, pg);
  }
  return out.str();
}

DbStatus Db_CreateSchema(DbBackend* be) {
  return be->Exec(Db_SchemaText(be->Kind()).c_str());
}

DbStatus Db_CheckSchema(DbBackend* be, std::string* missing) {
  bool pg = strcmp(be->Kind(), "postgresql") == 0;
  for (int k = 0; k < kTableCount; k++) {
    const DbTableDesc& t = Table(k);
    std::string table = t.name;
    if (!pg && table.compare(0, 9, "KvSystem.") == 0) table = table.substr(9);
    DbStatus st = be->Exec(("SELECT 1 FROM " + table + " WHERE 1=0").c_str());
    if (st) {
      if (missing) *missing = t.name;
      return st;
    }
  }
  return kDbOk;
}
