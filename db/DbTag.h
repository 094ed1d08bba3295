// A person's day as the computation reads it: attendance (Kvs327Tag day rows, Kvs328Bup booking
// pairs), the daily time model (Kvs329Ztg joined with the rules of Kvs140Azv and the calendar) and its
// personal frames (Kvs322Gaz), and the breaks (Kvs143Pse break models, Kvs323Gps personal windows).
//
// The rules common to every table operation are written once in DbMel.h. The operations here keep no
// host values between calls: a failed read leaves the caller's record untouched.
#ifndef QUINDREL_DB_DBTAG_H
#define QUINDREL_DB_DBTAG_H

#include "db/DbConv.h"

struct TagRec {  // Kvs327Tag, attendance day rows
  char TagPnr[9];
  char TagTag[9];   // key input only
  char TagVon[9];   // attendance begin, date
  char TagUhr[7];   // attendance begin, time
  char TagBis[9];   // attendance end, date
  char TagEnd[7];   // attendance end, time
  char TagTgb[6];
  int32_t TagOne;
};

struct BupRec {  // Kvs328Bup, booking pairs
  char BupPnr[9];
  char BupVon[9];
  char BupUhr[7];
  int32_t BupFkt;
  char BupBis[9];
  char BupEnd[7];
  int32_t BupFfk;
  int32_t BupTvo;   // begin, minutes since midnight
  int32_t BupTbi;   // end, minutes since midnight
  int32_t BupAvo;
  int32_t BupAbi;
  int32_t BupWzv;
  int32_t BupWzb;
};

// One row of the daily time model: the person's assignment of the day (Ztg), the assigned rule's
// version (Azv) and the day's calendar numbers (Bak).
struct ZtgRec {
  char ZtgPnr[9];
  char ZtgVon[9];   // the day, yyyymmdd
  char ZtgAzt[8];   // rule number
  char AzvPsm[6];   // break model
  int32_t AzvMav;   // minutes since midnight
  int32_t AzvMab;
  int32_t AzvNov;   // target begin, minutes
  int32_t AzvNob;   // target end, minutes
  int32_t AzvGlv;
  int32_t AzvGlb;
  int32_t AzvKev;
  int32_t AzvKeb;
  char ZtgAgr[6];
  char ZtgTtp[4];
  int32_t AzvSol;   // target working time of the day, minutes
  int32_t BakWch;
  int32_t BakWtg;
  int32_t BakJtg;
};

struct GazRec {  // Kvs322Gaz, personal frames of a day
  char GazPnr[9];
  char GazDtm[9];
  int32_t GazMav;
  int32_t GazMab;
  int32_t GazNov;
  int32_t GazNob;
  int32_t GazKev;
  int32_t GazGlv;
  int32_t GazGlb;
  int32_t GazKeb;
  int32_t GazSol;
};

struct PseRec {  // Kvs143Pse, break models
  char PseNum[6];
  int32_t PseLfd;
  int32_t PseVon;   // minutes since midnight
  int32_t PseBis;   // minutes since midnight
  int32_t PseMin;
  int32_t PseMax;
  int32_t PseInt;
  int32_t PsePse;
};

struct GpsRec {  // Kvs323Gps, personal break windows
  char GpsPnr[9];
  char GpsDtm[9];
  int32_t GpsLfd;
  int32_t GpsVon;   // minutes since midnight
  int32_t GpsBis;   // minutes since midnight
  int32_t GpsMin;
  int32_t GpsMax;
  int32_t GpsInt;
  int32_t GpsPse;
};

// Attendance day row of rec->TagPnr and the day rec->TagTag (which stays); leaves rec untouched on a
// non-zero status.
DbStatus Tag_PKeyReadk(TagRec* rec);

// The reads of a person-day whose values are known before it is computed, sent ahead (Db_Prefetch): the
// attendance day row and the time model of pnr on day.
void Tag_Vorlesen(const char* pnr, const char* day);

// Booking pairs of the person that begin at or after TagVon followed by TagUhr and end at or before
// TagBis followed by TagEnd (texts joined plainly; a pair's stamp is its date and time texts joined, a
// missing part left out), in order of their begin. Read leaves rec untouched on a non-zero status.
DbStatus Bup_AbrTag_Open(const TagRec* tag);
DbStatus Bup_AbrTag_Read(BupRec* rec);
DbStatus Bup_AbrTag_Close();

// Time model of the person on day: the assignment of the day, joined with every version of its rule
// valid by that day (newest first) and with the calendar row of the day; the join is made here from
// three single-table reads, which leave SQLite's planner no join to plan. Read leaves rec untouched on a
// non-zero status.
DbStatus Ztg_PnrTag_Open(const char* pnr, const char* day);
DbStatus Ztg_PnrTag_Read(ZtgRec* rec);
DbStatus Ztg_PnrTag_Close();

// The first day (yyyymmdd, into gvo of 9 bytes) of the version of rule azt that the time model of day
// takes: the newest one valid by then. 0, kDbNoData when there is none, or a negative status; gvo is
// untouched unless 0.
DbStatus Azv_Version(const char* azt, const char* day, char* gvo);

// Personal frames of rec->GazPnr on rec->GazDtm; leaves rec untouched on a non-zero status.
DbStatus Gaz_PKeyRead(GazRec* rec);

// Entries of a break model in running-number order; personal break window of one entry (rec->GpsPnr,
// GpsDtm, GpsLfd). Both leave rec untouched on a non-zero status.
DbStatus Pse_PKey_Open(const char* num);
DbStatus Pse_PKey_Read(PseRec* rec);
DbStatus Pse_PKey_Close();
DbStatus Gps_PKeyRead(GpsRec* rec);

#endif  // QUINDREL_DB_DBTAG_H
