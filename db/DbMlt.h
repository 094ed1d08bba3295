// The work list, table Kvs561Mlt: the entries of one person-day at a time, under the key of the pass
// that builds and evaluates them.
//
// The rules common to every table operation are written once in DbMel.h. The operations here keep no
// host values between calls: a failed read leaves the caller's record untouched.
#ifndef QUINDREL_DB_DBMLT_H
#define QUINDREL_DB_DBMLT_H

#include "db/DbConv.h"

struct MltRec {  // Kvs561Mlt, work list; key: MltErf, MltDat, MltLfn
  char MltErf[9];   // list owner, "Nza_MPA"
  char MltDat[15];  // run stamp of the pass, stored as text
  int32_t MltLfn;
  char MltObj[4];
  char MltPnr[9];
  char MltApl[11];
  char MltApk[13];
  char MltApp[6];
  char Mlt00E[2];
  char Mlt00R[2];
  char Mlt00A[2];
  char Mlt00S[2];
  char Mlt00U[2];
  char MltBkg[2];   // event code, first character
  char MltPbe[2];   // event code, second character
  char MltArg[11];
  char MltEmo[11];
  char MltTtp[4];
  int32_t MltWoc;
  int32_t MltWtg;
  int32_t MltJtg;
  char MltJwo[5];
  char MltMdtDate[9];
  char MltMdtTime[7];
  char MltUbg[6];
};

// The callers name the list owner ("Nza_MPA") in the record or argument. Mlt_PKeyIns stores MltMdt as
// "%8s%6s" of its date and time; Mlt_PKeyDel returns kDbNoData when the key is not stored.
DbStatus Mlt_PKeyIns(MltRec* rec);
DbStatus Mlt_PKeyDel(MltRec* rec);

// Sets *counter to the highest MltLfn of (owner, stamp); leaves it when the list is empty or the read
// fails.
void Mlt_MaxLfn(const char* stamp, const char* owner, int32_t* counter);
// Sends Mlt_MaxLfn's query ahead (Db_Prefetch).
void Mlt_MaxLfn_Vorlesen(const char* stamp, const char* owner);

// The list (rec->MltErf, stamp) by MltMdt, then MltLfn. Read leaves rec untouched on a non-zero status.
DbStatus Mlt_ErfDat_Open(const MltRec* rec, const char* stamp);
DbStatus Mlt_ErfDat_Read(MltRec* rec);
DbStatus Mlt_ErfDat_Close();

// Deletes exactly the entry rec names by its key, code and stamp (of two entries alike in all of them,
// one). kDbNoData when none matches.
DbStatus Mlt_EntryDel(MltRec* rec);

// Deletes every entry of (owner, stamp) in one statement; kDbNoData when there was none.
DbStatus Mlt_ErfDat_Del(const char* owner, const char* stamp);

// Gives back the space of the deleted work-list entries (PostgreSQL keeps them until a vacuum, and reads
// of the list step over them). Cannot fail.
void Mlt_Tidy();

// Work-list keys of concurrent passes. Mlt_KeyClaim claims a run stamp for one pass: 0, or kDbDuplicate
// when another pass (running, or killed) holds it. Mlt_KeyFree gives it back at the end of the pass.
#define MLT_CLAIM_OWNER "Nza_RSV"
DbStatus Mlt_KeyClaim(const char* stamp);
DbStatus Mlt_KeyFree(const char* stamp);

// The holder rows of the person locks (db/DbLock.h): while a pass holds a person's lock it keeps a row of
// owner MLT_PERSON_OWNER for the person that names it: the machine (MltApl, its host name cut to 10
// characters), the process (MltArg) and since when (MltMdt, the database's clock). The rows only tell
// who holds which person; the lock alone keeps passes apart.
#define MLT_PERSON_OWNER "Nza_PNR"
struct MltHolder {
  char host[11];
  char pid[11];
  char since[15];  // yyyymmddHHMMSS of the database's clock
};
// Writes the holder row. stamp is the pass's run stamp (MltDat).
DbStatus Mlt_PersonClaim(const char* pnr, const char* stamp, const char* host, const char* pid);
// The holder row of the person: 0, kDbNoData when there is none.
DbStatus Mlt_PersonHolder(const char* pnr, MltHolder* holder);
// Deletes every holder row of the person (the caller holds its lock: any other row was left by a holder
// that ended): 0, kDbNoData when there was none.
DbStatus Mlt_PersonFree(const char* pnr);

#endif  // QUINDREL_DB_DBMLT_H
