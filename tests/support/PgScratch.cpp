/*
 * Thin libpq helpers for scratch databases: connect with server notices discarded, aim a
 * connection string at another database on the same server, run a statement or fetch one value,
 * and drop then recreate a database as a UTF-8 copy of a template, with names escaped as
 * identifiers.
 */
#include "tests/support/PgScratch.h"

#include <cstring>
#include <string>

// Discards notices, such as the one DROP DATABASE IF EXISTS sends when there was nothing to drop.
static void Quiet(void*, const char*) {}

PGconn* PgScratch_Connect(const char* base, std::string* error) {
  PGconn* c = PQconnectdb(base ? base : "");
  if (PQstatus(c) != CONNECTION_OK) {
    *error = PQerrorMessage(c);
    // PQconnectdb returns a connection object even when it fails, so that object is freed here
    // before nullptr is returned.
    PQfinish(c);
    return nullptr;
  }
  PQsetNoticeProcessor(c, Quiet, nullptr);
  return c;
}

std::string PgScratch_Conninfo(const char* base, const std::string& name) {
  std::string out;
  PQconninfoOption* opts = PQconninfoParse(base ? base : "", nullptr);
  // Keeps every keyword base sets except dbname, which goes last: "host=h dbname=a" with name "b"
  // gives "host=h dbname=b". A base that fails to parse gives only the dbname.
  for (PQconninfoOption* o = opts; o && o->keyword; o++)
    if (o->val && strcmp(o->keyword, "dbname") != 0) out += std::string(o->keyword) + "=" + o->val + " ";
  PQconninfoFree(opts);
  return out + "dbname=" + name;
}

bool PgScratch_Exec(PGconn* c, const std::string& sql, std::string* error) {
  PGresult* r = PQexec(c, sql.c_str());
  ExecStatusType s = PQresultStatus(r);
  bool ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  if (!ok) *error = PQresultErrorMessage(r);
  PQclear(r);
  return ok;
}

std::string PgScratch_Value(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  std::string v;
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0)) v = PQgetvalue(r, 0, 0);
  PQclear(r);
  return v;
}

// A database name as an SQL identifier, quoted so that it is taken exactly as given.
static std::string Ident(PGconn* c, const std::string& name) {
  char* q = PQescapeIdentifier(c, name.c_str(), name.size());
  std::string out = q ? q : "\"\"";
  PQfreemem(q);
  return out;
}

bool PgScratch_Drop(PGconn* c, const std::string& name, std::string* error) {
  return PgScratch_Exec(c, "DROP DATABASE IF EXISTS " + Ident(c, name), error);
}

bool PgScratch_Create(PGconn* c, const std::string& name, const std::string& templ, std::string* error) {
  // Every text column is COLLATE "C" and the program writes UTF-8: the encoding is all there is to say.
  return PgScratch_Drop(c, name, error) &&
         PgScratch_Exec(c, "CREATE DATABASE " + Ident(c, name) + " TEMPLATE " + Ident(c, templ) + " ENCODING 'UTF8'",
                        error);
}
