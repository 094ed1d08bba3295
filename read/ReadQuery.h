// The plumbing of the read side: statements over a table's columns named in its description
// (db/DbTable.h), run on a backend, each row fetched into the table's own record by that description.
// Every reader of read/ takes the backend it reads: one of its own (Db_OpenServiceReadOnly), or the open
// session (Db_Session()), which also sees what a transaction still open wrote, as explain's rolled-back
// computation does.
#ifndef QUINDREL_READ_READQUERY_H
#define QUINDREL_READ_READQUERY_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbTable.h"

// "select COLUMNS from TABLE" and tail (" where ...", may be empty), the columns those of the selection
// in its description's order. Cannot fail.
std::string Read_SelectText(const DbCols& cols, const char* tail);

// Runs stmt on be with the texts values bound as $1, $2, ... Returns 0, or 1 with *error naming the
// statement, the backend's error and the status; *rows then holds nothing to read.
int Read_Run(DbBackend* be, DbStmt& stmt, const std::vector<std::string>& values, std::unique_ptr<DbRows>* rows,
             std::string* error);

// Fetches the current row, the selection's columns from the first on, into rec (Db_FetchRow). Returns 0,
// or 1 with *error naming the statement when a number does not fit its field.
int Read_Fetch(const DbCols& cols, DbRows* rows, void* rec, const DbStmt& stmt, std::string* error);

// The ISO text a date column is compared with ("2026-10-01 00:00:00"), of a moment in seconds since
// 1970-01-01 00:00. Cannot fail for the years 0 to 9999.
std::string Read_Iso(int64_t moment);

// The moment (seconds since 1970-01-01 00:00) of a record's date and time parts; -1 when the date is
// empty (the column is NULL). An empty time counts as midnight.
int64_t Read_Moment(const char* date, const char* time);

// A day yyyymmdd, or the date part of a stamp yyyymmddHHMMSS, as the number 20261001; 0 for an empty
// text.
int32_t Read_DayNumber(const char* date);

// The day yyyymmdd of a moment, as a number. Cannot fail.
int32_t Read_DayOf(int64_t moment);

// 00:00 of a day given as the number yyyymmdd, in seconds since 1970-01-01 00:00.
int64_t Read_DayStart(int32_t day);

// A stored minutes.seconds duration (41.30: 41 min 30 s) as whole seconds, the one conversion
// (MinSecToSec) every reader uses.
int64_t Read_Seconds(double minSec);

#endif  // QUINDREL_READ_READQUERY_H
