// The schema of the program's tables, made from their column descriptions. Index columns marked "@" are
// date columns: SQLite indexes datetime(col), the expression its statements compare (see DbBackend.h).
#include "db/DbSchema.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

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
// optionally " @name" and " WHERE <condition>" for a partial index. A leading "!" marks an index that
// the batch's safety rests on: the connect refuses a database without it.
struct IndexDef {
  bool unique = false;
  bool required = false;
  std::string name;                  // the index's name, "<table>_<name>"
  std::vector<std::string> columns;  // "@" before a date column
  std::string where;                 // " WHERE ..." or ""
};

IndexDef ParseIndex(const DbTableDesc& t, int i) {
  IndexDef d;
  std::string def = t.indexes[i];
  if (def[0] == '!') {
    d.required = true;
    def = def.substr(1);
  }
  d.unique = def[0] == 'u';
  std::string rest = def.substr(2), name;
  size_t w = rest.find(" WHERE ");
  if (w != std::string::npos) {
    d.where = rest.substr(w);
    rest = rest.substr(0, w);
  }
  size_t at = rest.find(" @");
  if (at != std::string::npos) {
    name = rest.substr(at + 2);
    rest = rest.substr(0, at);
  }
  std::stringstream keys(rest);
  std::string key;
  while (std::getline(keys, key, ',')) d.columns.push_back(key);
  if (name.empty()) name = d.unique ? "key" : "i" + std::to_string(i);
  d.name = BaseName(t.name) + "_" + name;
  return d;
}

std::string IndexText(const IndexDef& d, const std::string& table, bool pg) {
  std::string list;
  for (const std::string& key : d.columns) {
    if (!list.empty()) list += ", ";
    if (key[0] == '@') list += pg ? key.substr(1) : "datetime(" + key.substr(1) + ")";
    else list += key;
  }
  return std::string("CREATE ") + (d.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " + d.name + " ON " + table +
         " (" + list + ")" + d.where + ";\n";
}

// The table's name as the backend spells it.
std::string TableName(const DbTableDesc& t, bool pg) {
  std::string table = t.name;
  if (!pg && table.compare(0, 9, "KvSystem.") == 0) table = table.substr(9);
  return table;
}

std::string Lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// A statement text without blanks, "IF NOT EXISTS" and the closing ";", in lower case.
std::string Normal(const std::string& sql) {
  std::string out;
  for (char c : Lower(sql))
    if (!isspace((unsigned char)c) && c != ';') out += c;
  size_t p = out.find("ifnotexists");
  if (p != std::string::npos) out.erase(p, 11);
  return out;
}

DbStmt kSqliteIndex = DB_STMT("Db_IndexCheck", "select sql from sqlite_master where type='index' and lower(name)=$1");
// On PostgreSQL the index of that name on the very table the batch's statements name (as the session's
// search path resolves it), with its state: an index left invalid by a failed concurrent build, or not
// yet ready, enforces nothing for every writer.
DbStmt kPgIndex = DB_STMT(
    "Db_IndexCheck",
    "select i.indisunique, coalesce(pg_get_expr(i.indpred, i.indrelid), ''), i.indexprs is null, "
    "(select string_agg(a.attname, ',' order by k.n) from unnest(i.indkey::int2[]) with ordinality k(att, n) "
    "join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.att), "
    "i.indisvalid and i.indisready and i.indislive from pg_index i join pg_class c on c.oid = i.indexrelid "
    "where c.relname = $1 and i.indrelid = to_regclass($2::text)");

// A partial index's condition in a form that PostgreSQL's rendering of it and the schema's text share:
// parentheses and the casts PostgreSQL adds dropped, names lower-cased, blanks made single; quoted
// literals stay as they are.
std::string PredicateForm(const std::string& text) {
  static const char* kCasts[] = {"::character varying", "::text", "::bpchar", "::varchar"};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char ch = text[i];
    if (ch == '\'') {
      size_t end = i + 1;
      while (end < text.size() && !(text[end] == '\'' && (end + 1 >= text.size() || text[end + 1] != '\''))) {
        end += text[end] == '\'' ? 2 : 1;
      }
      out += text.substr(i, end + 1 - i);
      i = end + 1;
      continue;
    }
    bool cast = false;
    for (const char* c : kCasts) {
      size_t n = strlen(c);
      if (text.compare(i, n, c) == 0 && (i + n >= text.size() || !isalnum((unsigned char)text[i + n]))) {
        i += n;
        cast = true;
        break;
      }
    }
    if (cast) continue;
    if (ch == '(' || ch == ')') {
      i++;
      continue;
    }
    if (isspace((unsigned char)ch)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
      i++;
      continue;
    }
    out += static_cast<char>(tolower((unsigned char)ch));
    i++;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Whether the database holds the index as described: on SQLite the same statement (the schema keeps
// the text it was made with), on PostgreSQL the same uniqueness, columns and condition.
bool IndexPresent(DbBackend* be, const IndexDef& d, const std::string& table, bool pg) {
  std::string name = Lower(d.name);
  DbArg a[] = {DbArgText(name.c_str()), DbArgText(table.c_str())};
  std::unique_ptr<DbRows> rows;
  if (be->Query(pg ? kPgIndex : kSqliteIndex, a, pg ? 2 : 1, &rows) != kDbOk || !rows->Next()) return false;
  if (!pg) return Normal(rows->Text(0)) == Normal(IndexText(d, table, false));
  auto yes = [&](int col) { return strcmp(rows->Text(col), "t") == 0 || strcmp(rows->Text(col), "true") == 0; };
  std::string cols;
  for (const std::string& c : d.columns) cols += (cols.empty() ? "" : ",") + Lower(c[0] == '@' ? c.substr(1) : c);
  if (yes(0) != d.unique || !yes(2) || Lower(rows->Text(3)) != cols || !yes(4)) return false;
  // Exactly the schema's condition: a narrower one leaves rows outside the index, a negated one puts
  // the work list's rows into it.
  std::string want = d.where.empty() ? "" : d.where.substr(strlen(" WHERE "));
  return PredicateForm(rows->Text(1)) == PredicateForm(want);
}

// The result views: the step and day rows with every minutes.seconds column (DB_MINSEC) also as
// <col>_s, whole seconds, and <col>_h, decimal hours, so that SQL sums add seconds, not the stored
// decimals. The batch never reads them and the connect does not ask for them (older plants lack them).
struct ViewDef {
  const char* name;
  const char* where;
};
const ViewDef kResultViews[] = {
    {"Kvs590Nza_Steps", "NzaSa = 6"},
    {"Kvs590Nza_Days", "NzaSa = 7"},
};

// Whole seconds of a minutes.seconds column, as the computation converts (MinSecToSec): 60 * the whole
// minutes + the two decimals rounded; trunc and the casts keep a negative value symmetric.
std::string SecondsOf(const std::string& col, bool pg) {
  if (pg) return "(60 * trunc(" + col + ") + round(100 * (" + col + " - trunc(" + col + "))))::bigint";
  std::string m = "CAST(" + col + " AS INTEGER)";
  return "(60 * " + m + " + CAST(round(100 * (" + col + " - " + m + ")) AS INTEGER))";
}

// The views over the result table, made afresh each time: on PostgreSQL CREATE OR REPLACE, which keeps
// views a plant built on them (a view whose columns change must then be dropped by hand); SQLite has no
// OR REPLACE and keeps no dependencies, so it drops first.
std::string ViewsText(bool pg) {
  const DbTableDesc& t = Db_TableNza();
  std::string cols;
  for (int c = 0; c < t.ncols; c++) {
    std::string name = t.cols[c].name;
    cols += (c ? ", " : "") + name;
    if (!t.cols[c].minSec) continue;
    std::string sec = SecondsOf(name, pg);
    cols += ", " + sec + " AS " + name + "_s, " + sec + (pg ? " / 3600.0::float8" : " / 3600.0") + " AS " + name +
            "_h";
  }
  std::string out;
  for (const ViewDef& v : kResultViews) {
    std::string select = std::string(" AS SELECT ") + cols + " FROM " + TableName(t, pg) + " WHERE " + v.where + ";\n";
    if (pg) out += std::string("CREATE OR REPLACE VIEW ") + v.name + select;
    else out += std::string("DROP VIEW IF EXISTS ") + v.name + ";\nCREATE VIEW " + v.name + select;
  }
  return out;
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
    // Unique indexes last: PostgreSQL, between indexes it expects to cost the same, takes the one made
    // last, and a statement that names a row's whole key must descend the key, not filter a range of
    // another index that shares its leading columns (on a table with years of history, dozens of rows).
    for (int pass = 0; pass < 2; pass++)
      for (int i = 0; i < 4 && t.indexes[i]; i++) {
        IndexDef d = ParseIndex(t, i);
        if (d.unique == (pass == 1)) out << IndexText(d, table, pg);
      }
  }
  out << ViewsText(pg);
  return out.str();
}

DbStatus Db_CreateSchema(DbBackend* be) {
  return be->Exec(Db_SchemaText(be->Kind()).c_str());
}

DbStatus Db_AnalyzeSchema(DbBackend* be) {
  bool pg = strcmp(be->Kind(), "postgresql") == 0;
  DbStatus st = kDbOk;
  for (int k = 0; k < kTableCount && st == kDbOk; k++) st = be->Exec(("ANALYZE " + TableName(Table(k), pg)).c_str());
  return st;
}

DbStatus Db_CheckSchema(DbBackend* be, std::string* missing) {
  bool pg = strcmp(be->Kind(), "postgresql") == 0;
  for (int k = 0; k < kTableCount; k++) {
    const DbTableDesc& t = Table(k);
    DbStatus st = be->Exec(("SELECT 1 FROM " + TableName(t, pg) + " WHERE 1=0").c_str());
    if (st) {
      if (missing) *missing = std::string("the table ") + t.name;
      return st;
    }
  }
  return kDbOk;
}

DbStatus Db_CheckIndexes(DbBackend* be, std::string* missing) {
  bool pg = strcmp(be->Kind(), "postgresql") == 0;
  for (int k = 0; k < kTableCount; k++) {
    const DbTableDesc& t = Table(k);
    for (int i = 0; i < 4 && t.indexes[i]; i++) {
      IndexDef d = ParseIndex(t, i);
      if (!d.required || IndexPresent(be, d, TableName(t, pg), pg)) continue;
      if (missing) {
        std::string text = IndexText(d, TableName(t, pg), pg);
        text.pop_back();
        *missing = "the index " + d.name + ", on which running safely beside other runs rests (quindrel-admin " +
                   "init adds it; an index of that name that differs must be dropped first): " + text;
      }
      return kDbNoTable;
    }
  }
  return kDbOk;
}

namespace {

// The tables the batch writes, with the rights its statements need beyond reading.
struct TableWrites {
  const char* table;
  const char* rights[3];
};
const TableWrites kBatchWrites[] = {
    {"Kvs590Nza", {"INSERT", "UPDATE", "DELETE"}}, {"Kvs561Mlt", {"INSERT", "DELETE"}},
    {"Kvs554Err", {"INSERT", "DELETE"}},           {"Kvs563Mrk", {"INSERT", "DELETE"}},
    {"Kvs591Nzp", {"UPDATE"}},
};

// One row: the login, whether its transactions are read-only, and the rights it lacks ("" for none).
std::string WritableText() {
  std::string lacking;
  for (const TableWrites& w : kBatchWrites)
    for (const char* right : w.rights)
      if (right)
        lacking += std::string(lacking.empty() ? "" : ", ") + "case when has_table_privilege('" + w.table + "', '" +
                   right + "') then null else '" + right + " on " + w.table + "' end";
  return "select current_user, current_setting('transaction_read_only'), concat_ws(', ', " + lacking + ")";
}

const std::string kWritableSql = WritableText();
DbStmt kPgWritable = DB_STMT("Db_CheckWritable", kWritableSql.c_str());

}  // namespace

DbStatus Db_CheckWritable(DbBackend* be, std::string* why) {
  if (strcmp(be->Kind(), "postgresql") != 0) return kDbOk;
  std::unique_ptr<DbRows> rows;
  DbStatus st = be->Query(kPgWritable, nullptr, 0, &rows);
  if (st == kDbOk && !rows->Next()) st = kDbNoData;
  if (st) {
    *why = "whether the session may write cannot be read: " + be->LastError();
    return st;
  }
  const std::string user = rows->Text(0), lacking = rows->Text(2);
  if (strcmp(rows->Text(1), "on") == 0) {
    *why = "the PostgreSQL session of user \"" + user + "\" is read-only (default_transaction_read_only is on " +
           "for the user or the database, or the server is a standby): connect the batch to the primary server " +
           "with a login whose sessions may write (ALTER ROLE ... SET default_transaction_read_only = off)";
    return kDbReadOnly;
  }
  if (!lacking.empty()) {
    *why = "user \"" + user + "\" may not make the batch's writes, it lacks " + lacking +
           ": grant them to the batch's login (GRANT ... TO " + user + "), then run again";
    return kDbReadOnly;
  }
  return kDbOk;
}

// Whether a plain index of the unique index's table was made after it (its number is higher).
DbStmt kPgMadeBefore = DB_STMT(
    "Db_KeyOrder",
    "select count(*) from pg_index u join pg_class c on c.oid = u.indexrelid join pg_index p on "
    "p.indrelid = u.indrelid and not p.indisunique and p.indexrelid > u.indexrelid "
    "where c.relname = $1 and u.indrelid = to_regclass($2::text)");

std::vector<std::string> Db_KeysToRemake(DbBackend* be) {
  std::vector<std::string> out;
  if (strcmp(be->Kind(), "postgresql") != 0) return out;
  for (int k = 0; k < kTableCount; k++) {
    const DbTableDesc& t = Table(k);
    std::string table = TableName(t, true);
    for (int i = 0; i < 4 && t.indexes[i]; i++) {
      IndexDef d = ParseIndex(t, i);
      if (!d.unique || !d.where.empty()) continue;
      std::string name = Lower(d.name);
      DbArg a[] = {DbArgText(name.c_str()), DbArgText(table.c_str())};
      std::unique_ptr<DbRows> rows;
      if (be->Query(kPgMadeBefore, a, 2, &rows) != kDbOk || !rows->Next() || atol(rows->Text(0)) == 0) continue;
      IndexDef remade = d;
      remade.name = d.name + "_new";
      std::string create = IndexText(remade, table, true);
      create.replace(0, strlen("CREATE UNIQUE INDEX IF NOT EXISTS"), "CREATE UNIQUE INDEX CONCURRENTLY");
      create.pop_back();  // the newline
      out.push_back(create + "\nBEGIN; DROP INDEX " + d.name + "; ALTER INDEX " + remade.name + " RENAME TO " +
                    d.name + "; COMMIT;");
    }
  }
  return out;
}

// The inserts of Db_InsertValues, one per table and set of columns, kept for the process: a prepared
// statement is known by its DbStmt.
namespace {
struct InsertStmt {
  std::string sql;
  DbStmt stmt;
};
std::map<std::pair<const DbTableDesc*, uint64_t>, std::unique_ptr<InsertStmt>> g_inserts;
}  // namespace

DbStatus Db_InsertValues(DbBackend* be, const char* table, const std::vector<DbColumnValue>& values) {
  const DbTableDesc* t = nullptr;
  for (int k = 0; k < kTableCount && !t; k++)
    if (strcmp(Table(k).name, table) == 0) t = &Table(k);
  if (!t) return kDbNoTable;
  // The values in the description's order: the columns named, whether the record holds them or not.
  DbCols cols{t, 0, 0};
  std::vector<DbArg> args(t->ncols);
  for (const DbColumnValue& v : values) {
    int i = 0;
    while (i < t->ncols && strcmp(t->cols[i].name, v.column) != 0) i++;
    if (i == t->ncols || t->cols[i].clock || (cols.mask >> i & 1)) return kDbNoTable;
    cols.mask |= uint64_t(1) << i;
    cols.count++;
    args[i] = v.value;
  }
  std::vector<DbArg> bound;
  for (int i = 0; i < t->ncols; i++)
    if (cols.mask >> i & 1) bound.push_back(args[i]);
  std::unique_ptr<InsertStmt>& ins = g_inserts[{t, cols.mask}];
  if (!ins) {
    ins.reset(new InsertStmt{Db_InsertText(cols), DbStmt()});
    ins->stmt = DB_STMT("Db_InsertValues", ins->sql.c_str());
  }
  return be->Run(ins->stmt, bound.data(), (int)bound.size());
}
