// The program's tables and indexes, written once and spelled for each backend.
#ifndef QUINDREL_DB_DBSCHEMA_H
#define QUINDREL_DB_DBSCHEMA_H

#include <string>
#include <vector>

#include "db/DbBackend.h"

// Creates every table and index that is missing, and makes the result views Kvs590Nza_Steps and
// Kvs590Nza_Days afresh (the step and day rows with each minutes.seconds column also in whole seconds,
// <col>_s, and decimal hours, <col>_h); running it again changes nothing. Returns 0 or the negative status
// of the first statement that failed.
DbStatus Db_CreateSchema(DbBackend* be);

// Returns 0 when every table of the program exists, kDbNoTable or the failed check's status otherwise
// (and "the table <name>" in *missing).
DbStatus Db_CheckSchema(DbBackend* be, std::string* missing);

// Returns 0 when the session may make every write of the batch; on PostgreSQL kDbReadOnly when its
// transactions are read-only (default_transaction_read_only, a standby server) or its login lacks a right
// of the batch's writes on one of the tables it writes, with *why saying which and what to do; the status
// of the check when it could not be asked. SQLite: 0 (its file is checked as it opens, Db_OpenSqliteToWrite).
DbStatus Db_CheckWritable(DbBackend* be, std::string* why);

// Returns 0 when every index that running beside other runs rests on exists as the schema makes it,
// kDbNoTable otherwise (and in *missing which index, and how to add it).
DbStatus Db_CheckIndexes(DbBackend* be, std::string* missing);

// On PostgreSQL, for every unique index of the schema (no partial ones) that a plain index of its table
// was made after, the statements that make it again as its table's newest, to be run while no batch
// runs; nothing on SQLite. The server, between indexes it expects to cost the same, takes the one made
// last: a statement naming a row's whole key would filter the plain index's range instead.
std::vector<std::string> Db_KeysToRemake(DbBackend* be);

// Refreshes the planner's statistics of the program's own tables, one ANALYZE each: a database owner who
// is not a superuser may not analyse the server's system tables, which a bare ANALYZE tries and warns
// about one by one. Returns 0 or the status of the first statement that failed.
DbStatus Db_AnalyzeSchema(DbBackend* be);

// The statements Db_CreateSchema runs on a backend of that kind ("sqlite" or "postgresql").
std::string Db_SchemaText(const char* kind);

// One value of a row written by Db_InsertValues: the column, as the table's description names it.
struct DbColumnValue {
  const char* column;
  DbArg value;
};

// Runs, as it is (DbBackend::Run, inside the caller's transaction), the insert of one row into the
// program's table `table` ("Kvs327Tag", "KvSystem.Kvs133Bak"): the columns given, in the order of the
// table's description, its clock columns from the database's clock, every other column NULL. Each
// table and set of columns makes one statement, prepared once. Returns 0, a negative status, or
// kDbNoTable, running nothing, when the table or a column is not the program's, or a column is a clock
// column or given twice.
DbStatus Db_InsertValues(DbBackend* be, const char* table, const std::vector<DbColumnValue>& values);

#endif  // QUINDREL_DB_DBSCHEMA_H
