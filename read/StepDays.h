// The person-days with step rows in a few figures each, for choosing a day worth showing (the demo's
// pick of a person-day to explain).
#ifndef QUINDREL_READ_STEPDAYS_H
#define QUINDREL_READ_STEPDAYS_H

#include <cstdint>
#include <string>
#include <vector>

#include "db/DbBackend.h"

struct StepDay {
  std::string pnr;
  int32_t day = 0;            // yyyymmdd: the person-day, which its step rows are dated on
  int64_t frameBegin = 0;     // NzaDtm of its step rows, the begin of its frame
  int stepRows = 0;
  int64_t interruption = 0;   // seconds, both families
  int64_t setup = 0;          // seconds, both families
};

// Every person-day with step rows into *out, the one with the most step rows first, then by person and
// frame begin. Returns 0, or 1 with *error.
int Read_StepDays(DbBackend* be, std::vector<StepDay>* out, std::string* error);

#endif  // QUINDREL_READ_STEPDAYS_H
