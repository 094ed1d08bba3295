// quindrel-admin's setup commands: scramble, unscramble, ini, init, and the opening of a DATABASE
// argument that the commands taking one share.
#ifndef QUINDREL_TOOLS_SETUP_ADMINSETUP_H
#define QUINDREL_TOOLS_SETUP_ADMINSETUP_H

#include <memory>

#include "db/DbBackend.h"

// Opens DATABASE for command cmd (see Db_OpenService: "ini:" takes the database and its credentials
// from the configuration file); nullptr, said why on standard error, when it cannot.
std::unique_ptr<DbBackend> Admin_Open(const char* cmd, const char* db, bool create);

// quindrel-admin scramble TEXT, unscramble DIGITS: args[0] is the value. Return the exit code: 0, or 2
// for a digit text that is none.
int Admin_Scramble(int argc, char** args);
int Admin_Unscramble(int argc, char** args);

// quindrel-admin ini LOGIN PASSWORD NETSERVICE [FILE]: writes the configuration file, or prints it.
// Returns the exit code: 0, 1 (the values do not fit a configuration file, or it could not be written),
// 2 (wrong arguments, a value too long).
int Admin_Ini(int argc, char** args);
// The usage line of ini.
const char* Admin_IniUsage();

// quindrel-admin init DATABASE: creates the tables, indexes and views that are missing. Returns the exit
// code: 0, or 1 when the database cannot be opened or made.
int Admin_Init(int argc, char** args);

#endif  // QUINDREL_TOOLS_SETUP_ADMINSETUP_H
