// A person-day computed apart from the plant's database: the rows its computation reads, copied from a
// source opened for reading only into a private in-memory SQLite database of the program's own schema,
// which is the session while the computation runs. The plant's database is only read, on a standby or a
// read-only file as well; nothing there waits for the computation.
#ifndef QUINDREL_DB_DBSCRATCH_H
#define QUINDREL_DB_DBSCRATCH_H

#include <string>

#include "db/DbBackend.h"
#include "db/DbConv.h"

// Days on either side of the person-day over which the person's rows are copied. The computation reads a
// day or two around it (a night shift's frame widened into the next day, the neighbours' time models, the
// next day's day rows); the week leaves room for the frames of unusual rules. The copy reaches further
// around every recorded step the day's window takes, to two days beyond the step's own begin and end.
const int kDbScratchDays = 7;

// Copies from source everything the computation of person pnr's day (yyyymmdd) reads into a new
// in-memory database and makes that the session, with every cache forgotten: the person's row, markers
// and shop-floor states; the person's attendance, booking pairs, time models, personal frames and
// breaks, result rows of every kind and protocol rows over the window around the day and its steps; the
// calendar over that window; the run control, rules and break models whole; the order headers the
// copied rows name. A day that is no date copies none of the windowed rows, so that the computation
// refuses it as it refuses it on the plant. The source, which must hold no transaction open, is read
// inside one read-only snapshot and left as it was. Returns 0; kDbOther when a session is open already
// (the caller's session is never replaced); or the status of the failed read or load, with *error
// saying why and no session open.
DbStatus Db_ScratchOpen(DbBackend* source, const char* pnr, const char* day, std::string* error);

// Ends the scratch session: the in-memory database is dropped and every cache and prepared statement of
// it forgotten, so that the next person-day starts clean. Harmless without a session.
void Db_ScratchClose();

#endif  // QUINDREL_DB_DBSCRATCH_H
