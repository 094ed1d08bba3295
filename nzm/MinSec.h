// The minutes.seconds form of every duration column of a result row: the integer part counts whole
// minutes, the first two decimal places count seconds 00 to 59 (90.15 is 1 h 30 min 15 s). The
// computation works in whole seconds and converts only when it reads or writes a row.
#ifndef QUINDREL_NZM_MINSEC_H
#define QUINDREL_NZM_MINSEC_H

#include <cstdint>

// t whole seconds as minutes.seconds: (t div 60) + (t mod 60) * 0.01, div and mod truncating toward
// zero. The result is the double nearest to that decimal, so 29 seconds gives exactly the double of
// 0.29. Cannot fail.
double SecToMinSec(int32_t t);

// A minutes.seconds value as whole seconds: 60 * m + s, m the integer part of v, s the two decimals
// (v - m) * 100 rounded to the nearest integer. A value whose seconds exceed the 32-bit range gives the
// nearest bound, NaN gives 0. Cannot fail.
int32_t MinSecToSec(double v);

// SecToMinSec(MinSecToSec(v) + t), the sum kept within the 32-bit range. Cannot fail.
double MinSecAdd(double v, int32_t t);

#endif  // QUINDREL_NZM_MINSEC_H
