// The minutes.seconds form: exact conversions for every value the computation can produce.
#include "nzm/MinSec.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

// The decimal text "m.ss" of t seconds, built from integers only.
static std::string Decimal(int64_t t) {
  char buf[32];
  int64_t a = t < 0 ? -t : t;
  snprintf(buf, sizeof buf, "%s%" PRId64 ".%02" PRId64, t < 0 ? "-" : "", a / 60, a % 60);
  return buf;
}

TEST(MinSecTest, ConvertsSecondsToTheNearestDoubleOfTheDecimal) {
  struct Case { int32_t t; double v; };
  const Case cases[] = {
      {0, 0.00},       {29, 0.29},     {59, 0.59},      {60, 1.00},     {90, 1.30},
      {3599, 59.59},   {3600, 60.00},  {30600, 510.00}, {32399, 539.59}, {-90, -1.30},
      {-29, -0.29},    {INT32_MAX, 35791394.07},        {INT32_MIN, -35791394.08},
  };
  for (const Case& c : cases) {
    // Exact equality: the stored double is the one a reader gets from the decimal text.
    EXPECT_EQ(SecToMinSec(c.t), c.v) << c.t;
    EXPECT_EQ(MinSecToSec(c.v), c.t) << c.v;
  }
}

TEST(MinSecTest, AddsSecondsCarryingIntoMinutes) {
  EXPECT_EQ(MinSecAdd(59.59, 1), 60.00);
  EXPECT_EQ(MinSecAdd(0.29, 0), 0.29);
  EXPECT_EQ(MinSecAdd(510.00, 1799), 539.59);
  EXPECT_EQ(MinSecAdd(0.30, -31), -0.01);
  // A value written by hand with 60 or more seconds is taken as that many seconds.
  EXPECT_EQ(MinSecAdd(1.75, 0), 2.15);
  // Adding one second at a time never drifts: every step lands on the exact decimal.
  double v = 0.0;
  for (int32_t t = 1; t <= 200000; t++) {
    v = MinSecAdd(v, 1);
    ASSERT_EQ(v, SecToMinSec(t)) << t;
  }
}

TEST(MinSecTest, RoundTripsAndPrintsExactlyOverAWideRange) {
  // Every value of the first 40 days, through the double and through its two-decimal text.
  for (int32_t t = -100000; t <= 3456000; t++) {
    double v = SecToMinSec(t);
    ASSERT_EQ(MinSecToSec(v), t) << t;
    char text[40];
    snprintf(text, sizeof text, "%.2f", v);
    ASSERT_EQ(text, Decimal(t)) << t;
    ASSERT_EQ(strtod(text, nullptr), v) << t;
  }
  // And a spread over the whole 32-bit range.
  for (int64_t t = INT32_MIN; t <= INT32_MAX; t += 9973) {
    double v = SecToMinSec(static_cast<int32_t>(t));
    ASSERT_EQ(MinSecToSec(v), t) << t;
    char text[40];
    snprintf(text, sizeof text, "%.2f", v);
    ASSERT_EQ(text, Decimal(t)) << t;
  }
}

TEST(MinSecTest, ValuesBeyondTheRangeAreBoundedNotUndefined) {
  EXPECT_EQ(MinSecToSec(1e300), INT32_MAX);
  EXPECT_EQ(MinSecToSec(-1e300), INT32_MIN);
  EXPECT_EQ(MinSecToSec(35791394.08), INT32_MAX);  // one second past the range
  EXPECT_EQ(MinSecToSec(std::numeric_limits<double>::infinity()), INT32_MAX);
  EXPECT_EQ(MinSecToSec(std::nan("")), 0);
  EXPECT_EQ(MinSecAdd(35791394.07, 5), SecToMinSec(INT32_MAX));
}
