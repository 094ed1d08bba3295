// Work-list entries: the key of a pass's list, the start of an entry, its numbering, its time stamp and
// the insert. Every builder writes its entries through these functions, so the key of the list (owner
// and run stamp) is formed in this one place.
#ifndef QUINDREL_NZM_MLT_H
#define QUINDREL_NZM_MLT_H

#include <cstdint>

#include "db/DbConv.h"
#include "db/DbMlt.h"
#include "nzm/PersonDay.h"

// The list owner of every work list of this program.
#define MLT_OWNER "Nza_MPA"

// The number of a departure written inside the booking-pair loop: it follows every other entry of its
// second as long as the counter stays below it.
enum : int32_t { kMltLfnGehen = 999 };

// Sets the list key of rec: MltErf the list owner, MltDat the run stamp. Cannot fail.
void Mlt_Schluessel(MltRec* rec, const char* stamp);

// Opens the work-list cursor (Mlt_ErfDat_Open) on the list of the run stamp. Returns its status.
DbStatus Mlt_ListeOpen(const char* stamp);

// The entry counter at the start of a build: the highest number stored under the run stamp, 0 when the
// list is empty or the read fails.
int32_t Mlt_Zaehler(const char* stamp);

// Starts an entry from an empty record: the key, MltPnr, MltArg, MltEmo, MltTtp, MltWoc, MltWtg, MltJtg
// from the person-day and MltJwo the year of its day. Longer texts are cut to the fields. Cannot fail.
void Mlt_Beginn(MltRec* rec, const char* stamp, const PersonDay* pd);

// A minute value as the work list uses it: values below 0 count as 0 and values above 1440 as 1440,
// as Dat_MinToHms treats them, so that day arithmetic and times of day agree.
int32_t Mlt_Minuten(int32_t minutes);

// Writes the 14-character stamp of date ("%8s", right-aligned) and the time of day of a minute value
// (Dat_MinToHms) into out (at least 15 bytes). Cannot fail.
void Mlt_Stempel(const char* date, int32_t minutes, char* out);

// Writes the stamp "%8s%6s" of a date and a time part into out (at least 15 bytes). Cannot fail.
void Mlt_StempelAus(const char* date, const char* time, char* out);

// The moment of an entry's stamp (MltMdtDate, MltMdtTime), seconds since 1970-01-01 00:00. The
// evaluation takes it once per entry, where its walk reads the entry. Cannot fail.
int64_t Mlt_Moment(const MltRec& entry);

// Stores rec with number lfn at stamp (its first 8 characters become the date, the rest the time). A
// stamp that is no valid date and time is refused with kDbBadStamp without touching the table (an entry
// without a time could not be ordered). On any failure a message-log record (type 4, funktion, message,
// the status) is written; rec keeps the number and the stamp. The insert is sent without waiting for
// its answer where the backend can (Db_Later): the status returned is then 0, the failure is reported
// when the answer comes, and *stored (when given) is set to true once an answer says the entry is stored.
DbStatus Mlt_Schreiben(MltRec* rec, int32_t lfn, const char* stamp, const char* funktion, const char* message,
                       bool* stored = nullptr);

// As Mlt_Schreiben, numbered counter + 1; the counter is raised before the insert, whether or not it
// then succeeds.
DbStatus Mlt_Eintragen(MltRec* rec, int32_t* counter, const char* stamp, const char* funktion,
                       const char* message, bool* stored = nullptr);

#endif  // QUINDREL_NZM_MLT_H
