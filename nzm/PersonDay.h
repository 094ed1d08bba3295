// The per-person-day context of the computation: the day's time model, which the day check reads, and
// what the work-list build found. One lives for a pass of the person-day loop and is reused for all its
// persons and days.
#ifndef QUINDREL_NZM_PERSONDAY_H
#define QUINDREL_NZM_PERSONDAY_H

#include <cstdint>

struct PersonDay {
  char ZtgPnr[9];
  char ZtgVon[9];   // the day, yyyymmdd
  char ZtgAzt[6];   // rule number; the read delivers up to 7 characters, the context keeps 5
  char AzvPsm[6];   // break model
  int32_t AzvMav;   // minutes since midnight
  int32_t AzvMab;
  int32_t AzvNov;   // target begin, minutes
  int32_t AzvNob;   // target end, minutes
  int32_t AzvGlv;
  int32_t AzvGlb;
  int32_t AzvKev;
  int32_t AzvKeb;
  int32_t AzvSol;   // target working time of the day
  int32_t BakWch;
  int32_t BakWtg;
  int32_t BakJtg;
  char ZtgTtp[4];
  char ZtgAgr[6];
  // Set by the build: absence mark of the attendance row, booking pairs read, work steps stored, and
  // the attendance's begin and end as ddmmyyHHMM twice.
  int32_t TgbFlag;
  int32_t BupFlag;
  int32_t ArbFlag;
  char TagText[21];
};

#endif  // QUINDREL_NZM_PERSONDAY_H
