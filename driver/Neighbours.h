// The days a marker run computes beside a marked one. A step that two days' lists take is shared
// between them (nzm/StepOwner.h), so a day's part changes with its neighbour's steps: a marker run that
// computes a marked day computes a neighbour that shares a step with it again.
#ifndef QUINDREL_DRIVER_NEIGHBOURS_H
#define QUINDREL_DRIVER_NEIGHBOURS_H

#include <set>
#include <string>
#include <vector>

#include "nzm/PersonDay.h"

// The step keys (Own_Key) the step rows of person pnr on day (yyyymmdd) name; none when they cannot be
// read.
std::set<std::string> Nbr_StepRowKeys(const char* pnr, const char* day);

// The computed days before and after pd's just computed day that share a step with it: a step its list
// holds now (when the build resolved it for pd), or one its step rows named before (`named`), that the
// neighbour's selection window takes or the neighbour's step rows name. Reads only.
std::vector<std::string> Nbr_Neighbours(const PersonDay* pd, std::set<std::string> named);

#endif  // QUINDREL_DRIVER_NEIGHBOURS_H
