#include "nzm/MinSec.h"

#include <cmath>

static int32_t ClampSec(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double SecToMinSec(int32_t t) {
  // One correctly rounded division of the exact decimal digits: m + s * 0.01 would add the error of
  // 0.01 to every value and 0.29 would come back as 0.29000000000000004.
  int64_t minutes = t / 60;
  int64_t seconds = t % 60;
  return static_cast<double>(minutes * 100 + seconds) / 100.0;
}

int32_t MinSecToSec(double v) {
  if (std::isnan(v)) return 0;
  // A stored value can be anything another program wrote; converting one beyond the integer range
  // would be undefined, so it is bounded first.
  if (v >= 36000000.0) return INT32_MAX;
  if (v <= -36000000.0) return INT32_MIN;
  double m = std::trunc(v);
  double s = std::round((v - m) * 100.0);
  return ClampSec(static_cast<int64_t>(m) * 60 + static_cast<int64_t>(s));
}

double MinSecAdd(double v, int32_t t) {
  return SecToMinSec(ClampSec(static_cast<int64_t>(MinSecToSec(v)) + t));
}
