// The rolled-back transaction of the tools that compute to show, never to keep.
#ifndef QUINDREL_DB_DBROLLBACK_H
#define QUINDREL_DB_DBROLLBACK_H

#include "db/DbConv.h"

// The rollback-only session: from Db_RollbackOnlyBegin on, everything the session runs stays inside one
// transaction, which Db_RollbackOnlyEnd rolls back. Writes keep their rule, with a release of their
// savepoint where the commit was; reads see the writes made before them; a failed statement is rolled
// back to its own savepoint, so that the transaction goes on; dbCommit and Db_Tidy do nothing. So a
// computation can run as the batch runs it, its rows be read back, and nothing of it stay. On SQLite the
// transaction holds the write lock from its start (other writers wait for it, readers do not).
// Begin returns 0, or the status of the failed begin (the session is then as before), kDbNotConnected
// without a session, kDbOther when the mode is on already.
DbStatus Db_RollbackOnlyBegin();

// Rolls the transaction back and gives the session back its ordinary rule. The session stays open but
// writes nothing more, except in the mode again, until it is closed: an SQLite session refreshes no
// statistics when it closes.
// Harmless when the mode is off.
void Db_RollbackOnlyEnd();

#endif  // QUINDREL_DB_DBROLLBACK_H
