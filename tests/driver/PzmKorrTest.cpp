// The PZM correction pass: one "NZA" marker per step row of the person and day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbMel.h"
#include "driver/PzmKorr.h"
#include "tests/nzm/MltTestDb.h"
#include "tests/support/TestFault.h"

namespace pzm_korr_test {

const char kPnr[] = "00000815";

// A result row of kind sa for the order apk and operation app of workplace apl, starting at dtm.
void PutRow(int sa, const std::string& apl, const std::string& apk, const std::string& app, const std::string& pnr,
            const std::string& dtm) {
  TestDb_Exec("insert into Kvs590Nza (NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt, NzaNzr) values (" +
              std::to_string(sa) + ", '" + apl + "', '" + apk + "', '" + app + "', '" + pnr + "', " + Fx_Iso(dtm) +
              ", " + Fx_Iso(dtm.substr(0, 8) + "220000") + ", 1.5)");
}

// The markers: "MrkKng|MrkApl|MrkApk|MrkApp|MrkPnr|MrkBnr|MrkMdt|MrkObj|MrkEsb|stored clock".
std::vector<std::string> Markers() {
  return Fx_Rows("select MrkKng, MrkApl, MrkApk, MrkApp, MrkPnr, MrkBnr, MrkMdt, MrkObj, MrkEsb, "
                 "case when MrkDat is null then 'no clock' else 'clock' end from Kvs563Mrk "
                 "order by MrkApk, MrkApp, MrkMdt",
                 {6});
}

class PzmKorrTest : public MltDbTest {};

TEST_P(PzmKorrTest, OneMarkerPerStepRowOfThePersonAndDay) {
  Mrk_NzaPzmKorr("20040301", kPnr);  // no step rows: nothing, no message
  EXPECT_EQ(Markers(), std::vector<std::string>{});

  PutRow(6, "AP1", "ORDA", "0010", kPnr, "20040301060000");
  PutRow(6, "AP1", "ORDA", "0010", kPnr, "20040301133000");
  PutRow(6, "AP2", "ORDA", "0010", kPnr, "20040301235959");
  PutRow(6, "AP1", "ORDB", "0020", kPnr, "20040301000000");
  PutRow(7, "AP1", "ORDC", "0010", kPnr, "20040301060000");         // a day row
  PutRow(6, "AP1", "ORDD", "0010", "00000816", "20040301060000");   // another person
  PutRow(6, "AP1", "ORDE", "0010", kPnr, "20040302000000");         // the next day
  PutRow(6, "AP1", "ORDF", "0010", kPnr, "20040229235959");         // the day before
  Mrk_NzaPzmKorr("20040301", kPnr);
  const std::vector<std::string> expected = {
      "NZA|0000000000|ORDA|0010|00000000|0|20040301060000|M_A|<NULL>|clock",
      "NZA|0000000000|ORDA|0010|00000000|0|20040301133000|M_A|<NULL>|clock",
      "NZA|0000000000|ORDA|0010|00000000|0|20040301235959|M_A|<NULL>|clock",
      "NZA|0000000000|ORDB|0020|00000000|0|20040301000000|M_A|<NULL>|clock"};
  EXPECT_EQ(Markers(), expected);
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});

  // A second pass writes the same markers again; the table's key refuses each, and each is reported.
  Mrk_NzaPzmKorr("20040301", kPnr);
  EXPECT_EQ(Markers(), expected);
  EXPECT_EQ(Meldungen(), std::vector<std::string>(4, "Mrk_PKeyIns()|Fehler: Insert (Mrk_NzaPzmKorr)|-1"));
}

TEST_P(PzmKorrTest, FailedInsertIsReportedAndTheOtherRowsStillGetTheirMarkers) {
  TestFault_Install({{"Mrk_PKeyIns", kDbOther, 0, "BAD"}});  // the database refuses the marker of order BAD
  PutRow(6, "AP1", "ORDA", "0010", kPnr, "20040301060000");
  PutRow(6, "AP2", "BAD", "0010", kPnr, "20040301060000");
  PutRow(6, "AP3", "ORDC", "0010", kPnr, "20040301060000");
  Mrk_NzaPzmKorr("20040301", kPnr);
  EXPECT_EQ(Markers(), (std::vector<std::string>{
                           "NZA|0000000000|ORDA|0010|00000000|0|20040301060000|M_A|<NULL>|clock",
                           "NZA|0000000000|ORDC|0010|00000000|0|20040301060000|M_A|<NULL>|clock"}));
  EXPECT_EQ(Meldungen(), std::vector<std::string>{"Mrk_PKeyIns()|Fehler: Insert (Mrk_NzaPzmKorr)|-20000"});
}

// The step rows cannot be read: the open fails, and the first read of the cursor that is not open
// reports the failure.
TEST_P(PzmKorrTest, FailedReadIsReportedWithItsStatus) {
  TestFault_Install({{"Nza_", kDbNoTable}});  // as if the result table were missing
  Mrk_NzaPzmKorr("20040301", kPnr);
  EXPECT_EQ(Markers(), std::vector<std::string>{});
  EXPECT_EQ(Meldungen(), std::vector<std::string>{"Mrk_PKeyIns()|Fehler: Insert (Mrk_NzaPzmKorr)|-20000"});
}

INSTANTIATE_TEST_SUITE_P(PzmKorr, PzmKorrTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace pzm_korr_test
