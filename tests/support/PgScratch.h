// Scratch PostgreSQL databases for the tests and the benchmark: made as a copy of a template, dropped
// when done. The server is the one a libpq connection string names (QUINDREL_TEST_PG); the database that
// string names is the one connected to for creating and dropping the others.
#ifndef QUINDREL_TESTS_SUPPORT_PGSCRATCH_H
#define QUINDREL_TESTS_SUPPORT_PGSCRATCH_H

#include <libpq-fe.h>

#include <string>

// Connects to the database base names, its notices silenced. Returns nullptr and says why in *error
// when the server cannot be reached.
PGconn* PgScratch_Connect(const char* base, std::string* error);

// base with its database replaced by name, in keyword/value form: how to reach a scratch database.
std::string PgScratch_Conninfo(const char* base, const std::string& name);

// Creates the database name as a copy of the database templ ("template0" for an empty one), after
// dropping a database of that name. False, with the server's message in *error, when either failed.
bool PgScratch_Create(PGconn* c, const std::string& name, const std::string& templ, std::string* error);

// Drops the database name when it exists. False, with the server's message in *error, when it could
// not, for example while another session is connected to it.
bool PgScratch_Drop(PGconn* c, const std::string& name, std::string* error);

// Runs one statement without parameters. False, with the server's message in *error, when it failed.
bool PgScratch_Exec(PGconn* c, const std::string& sql, std::string* error);

// Runs a query of one value; its text, or "" when it returned no row, NULL, or failed.
std::string PgScratch_Value(PGconn* c, const std::string& sql);

#endif  // QUINDREL_TESTS_SUPPORT_PGSCRATCH_H
