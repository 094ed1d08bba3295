// Person locks: while a pass computes a person's days it holds the person's lock, which no other pass,
// of this process or of another, can take meanwhile. The lock is released by whatever ends its holder:
// PostgreSQL drops a session's advisory locks when the session ends, however it ends, and the kernel drops
// a file lock when its process ends, in any PID namespace. So a holder that is alive keeps the person,
// stopped or not, and a holder that is gone keeps nothing, without clocks or process ids to judge by.
//
// PostgreSQL: a session-level advisory lock of the two-number form, the first number kDbLockSpace, the
// second the person's key (Db_PersonKey). Other programs' locks collide with these only when they use the
// same first number in the two-number form: advisory locks of the one-number (bigint) form never do.
//
// SQLite: a write lock on one byte of the lock file "<database file>-persons" beside the database, at the
// person's key as offset (an open-file-description lock, so that two sessions of one process exclude each
// other as two processes do). Every process that shares the database file must see the same file system,
// and every user who may write the database must be able to open the lock file for writing: it takes the
// database file's mode and group.
#ifndef QUINDREL_DB_DBLOCK_H
#define QUINDREL_DB_DBLOCK_H

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "db/DbConv.h"

// The first number of the PostgreSQL advisory locks ("QNDL"); the second is the person's key.
const int32_t kDbLockSpace = 0x514E444C;

// The suffix of the SQLite lock file, after the database file's name.
#define DB_LOCK_FILE_SUFFIX "-persons"

// A person number's key: a number of up to 8 digits is its value (0 to 99999999), any other text a hash
// of it with the top bit set (2^31 and above). Two persons sharing a key only wait for each other.
uint32_t Db_PersonKey(const char* pnr);

// Opens the SQLite session's lock file now (dbConnect does, so that a run that could not lock refuses to
// start instead of computing every person without a lock): 0, nothing to do on PostgreSQL; kDbOther with
// *error one line naming the file, what is wrong and what to do; kDbNotConnected without a session. The
// file is made with the database file's mode and group (root: its owner too), and is opened only when it
// is a regular file, never through a symbolic link; a file the process owns gets the database's mode and
// group again. Nothing is changed when it fails.
DbStatus Db_PersonLocksOpen(std::string* error);

// Takes the person's lock for the session without waiting: 0, kDbDuplicate when another session holds
// it, or a negative status when it could not be asked (*error says why).
DbStatus Db_PersonLock(const char* pnr, std::string* error);

// Gives the person's lock back: 0, kDbNoData when the session did not hold it, or a negative status.
DbStatus Db_PersonUnlock(const char* pnr);

// Whether a lock the session holds may have been lost since it was taken: the PostgreSQL session
// connected again (the server dropped the old connection's locks with it). Db_Write then writes nothing
// (kDbNotConnected) until the lock is taken again or given back. False without a session.
bool Db_PersonLockLost();

// Lets go of every SQLite person lock of the process by closing the lock file: the session's end does
// (Db_Close calls it), as PostgreSQL's end of a session does.
void Db_PersonLocksClose();

// A user, a group and a file mode as a refusal names them: the name where the system knows it, else the
// number; the mode as four octal digits. Cannot fail.
std::string Db_UserName(uid_t uid);
std::string Db_GroupName(gid_t gid);
std::string Db_ModeText(mode_t mode);

// The SQLite lock file of a database file ("" for none).
std::string Db_LockFileOf(const std::string& database);

#endif  // QUINDREL_DB_DBLOCK_H
