// The evaluation passes of a person-day: the step pass and the day pass.
#ifndef QUINDREL_NZM_NZMEVAL_H
#define QUINDREL_NZM_NZMEVAL_H

#include "db/DbConv.h"

// The step pass: deletes the person-day's step rows of earlier runs and writes them anew from the work
// list under stamp. Failures are reported in the message log and protocol rows; nothing is returned.
void Nzm_PA_Auswerten(const char* stamp, PersonDay* pd, const char* p5);

// The day pass: deletes the person-day's day row and writes it anew.
void Nzm_TAG_Auswerten(const char* stamp, PersonDay* pd, const char* p5);

#endif  // QUINDREL_NZM_NZMEVAL_H
