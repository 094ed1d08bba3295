#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/DbDb.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestRun.h"

namespace result_views_test {

// Every duration column of a result row, in minutes.seconds.
const char* const kDurations[] = {"NzaNzr", "NzaBzr", "NzaUzr", "NzaPzr", "NzaRbz", "NzaNza",
                                  "NzaBzA", "NzaUza", "NzaPza", "NzaAbz", "NzaNzu", "NzaBzu",
                                  "NzaPzu", "NzaUbz", "NzaSol", "NzaIst", "NzaPau"};

TestResult Init(const std::string& service) {
  return TestRun_Exec({QUINDREL_ADMIN, "init", service}, "/");
}

void InsertRow(int sa, const char* apk, const std::string& durations) {
  TestDb_Exec("insert into Kvs590Nza (NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, " +
              std::string(kDurations[0]) + (durations.find(',') == std::string::npos ? "" : ", NzaBzr") +
              ") values (" + std::to_string(sa) + ", 'W1', '" + apk + "', '10', 'P1', '2026-12-01 06:00:00', " +
              durations + ")");
}

class ResultViewsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { Db_Close(); }
};

// A plant made before the views: it still connects, init adds them, and init again changes nothing.
// Read through them, minutes.seconds become seconds and hours, and a sum over rows adds seconds.
TEST_P(ResultViewsTest, InitAddsViewsThatGiveSecondsAndHours) {
  std::string service = TestDb_Fresh(GetParam());
  if (service.empty()) GTEST_SKIP() << GetParam() << " is not configured";
  ASSERT_EQ(Db_Open(("/@" + service).c_str()), kDbOk);
  TestDb_Exec("DROP VIEW Kvs590Nza_Steps");
  TestDb_Exec("DROP VIEW Kvs590Nza_Days");
  Db_Close();
  ASSERT_EQ(Db_Open(("/@" + service).c_str()), kDbOk) << "a plant without the views must connect";
  Db_Close();
  for (int i = 0; i < 2; i++) {
    TestResult r = Init(service);
    ASSERT_EQ(r.exitCode, 0) << r.out;
  }
  ASSERT_EQ(Db_Open(("/@" + service).c_str()), kDbOk);

  // Three step rows whose usage sums to 52 min 58 s; the stored decimals add up to 52.18.
  InsertRow(6, "A1", "41.30, 0.59");
  InsertRow(6, "A2", "0.29, 0.01");
  InsertRow(6, "A3", "10.59, 1.00");
  InsertRow(1, "A4", "99.00");  // a kind the views leave out
  EXPECT_EQ(TestDb_Rows("select NzaApk, NzaNzr_s, NzaBzr_s from Kvs590Nza_Steps order by NzaApk"),
            (std::vector<std::string>{"A1|2490|59", "A2|29|1", "A3|659|60"}));
  std::vector<std::string> sums =
      TestDb_Rows("select sum(NzaNzr_s), sum(NzaNzr_h), sum(NzaNzr) from Kvs590Nza_Steps");
  ASSERT_EQ(sums.size(), 1u);
  size_t a = sums[0].find('|'), b = sums[0].rfind('|');
  EXPECT_EQ(sums[0].substr(0, a), "3178");
  EXPECT_NEAR(std::stod(sums[0].substr(a + 1, b - a - 1)), 3178 / 3600.0, 1e-9);
  double naive = std::stod(sums[0].substr(b + 1));
  EXPECT_NEAR(naive, 52.18, 1e-9);  // 52 min 18 s: 40 seconds short
  EXPECT_EQ(TestDb_Rows("select count(*) from Kvs590Nza_Days"), (std::vector<std::string>{"0"}));

  // A day row with each duration column its own value: column k holds k minutes and k seconds.
  std::string cols, values, expect;
  for (int k = 1; k <= 17; k++) {
    std::string c = kDurations[k - 1];
    char v[16];
    snprintf(v, sizeof v, "%d.%02d", k, k);
    cols += ", " + c;
    values += std::string(", ") + v;
    expect += (k > 1 ? "|" : "") + std::to_string(61 * k);
  }
  TestDb_Exec("insert into Kvs590Nza (NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm" + cols +
              ") values (7, ' ', ' ', ' ', 'P1', '2026-12-01 05:45:00'" + values + ")");
  std::string seconds, hours;
  for (const char* c : kDurations) {
    seconds += std::string(seconds.empty() ? "" : ", ") + c + "_s";
    hours += std::string(hours.empty() ? "" : ", ") + c + "_h";
  }
  EXPECT_EQ(TestDb_Rows("select " + seconds + " from Kvs590Nza_Days"), (std::vector<std::string>{expect}));
  std::vector<std::string> h = TestDb_Rows("select " + hours + ", NzaIst from Kvs590Nza_Days");
  ASSERT_EQ(h.size(), 1u);
  std::string rest = h[0];
  for (int k = 1; k <= 17; k++) {
    size_t bar = rest.find('|');
    EXPECT_NEAR(std::stod(rest.substr(0, bar)), 61 * k / 3600.0, 1e-9) << kDurations[k - 1];
    rest = rest.substr(bar + 1);
  }
  EXPECT_NEAR(std::stod(rest), 16.16, 1e-9);  // the stored value stays beside them
}

INSTANTIATE_TEST_SUITE_P(Backends, ResultViewsTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace result_views_test
