// What a program was built from and with, for --version: the commit and the database libraries.
#ifndef QUINDREL_DB_DBVERSION_H
#define QUINDREL_DB_DBVERSION_H

#include <string>

// The commit the build was configured from (git rev-parse --short HEAD), "unknown" outside a checkout.
const char* Db_BuildCommit();

// "SQLite 3.40.1, libpq 15.5": the versions of the libraries loaded now. Cannot fail.
std::string Db_LibraryVersions();

#endif  // QUINDREL_DB_DBVERSION_H
