// quindrel-admin summary: what the result tables hold, and how the person-days add up: those computed
// with and without results, by reason, the ones not computed, what each protocol number and each kind
// of marker left means.
#ifndef QUINDREL_TOOLS_ADMINSUMMARY_H
#define QUINDREL_TOOLS_ADMINSUMMARY_H

#include "db/DbBackend.h"

// Prints the summary of the database be to standard output. Returns 0, or 1 when a read failed (said
// on standard error).
int Admin_Summary(DbBackend* be);

#endif  // QUINDREL_TOOLS_ADMINSUMMARY_H
