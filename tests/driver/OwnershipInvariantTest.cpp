// Where the selection windows of two days of a person overlap (night and late shifts), both days' lists
// take the same recorded step. Each second of such a step must still be counted on one person-day only:
// computed over whole demo plants with an observer, the stretches in which a step's row received a
// share on one day never overlap those of another day.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/DbDb.h"
#include "db/DbProt.h"
#include "driver/NzmLauf.h"
#include "driver/Params.h"
#include "nzm/MinSec.h"
#include "nzm/NzmObserver.h"
#include "nzm/NzmSteps.h"
#include "nzm/StepOwner.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestPlant.h"

namespace ownership_invariant_test {

// [from, to) in seconds since 1970.
typedef std::pair<int64_t, int64_t> Stretch;

std::string Readable(int64_t sec) {
  char stamp[16];
  Dat_SecToStamp(sec, stamp);
  return stamp;
}

// A recorded step as the slots name it: its key and the begin of its slot.
std::string StepOf(const Slot& s) {
  return std::string(s.StepApl) + "/" + s.StepApk + "/" + s.StepApp + "/" + s.StepPnr + " from " +
         Readable(s.Begin);
}

// The duration columns a share can add to.
const double NzaRec::*const kShareCols[] = {&NzaRec::NzaNzr, &NzaRec::NzaBzr, &NzaRec::NzaUzr, &NzaRec::NzaPzr,
                                            &NzaRec::NzaRbz, &NzaRec::NzaNza, &NzaRec::NzaBzA, &NzaRec::NzaUza,
                                            &NzaRec::NzaPza, &NzaRec::NzaAbz, &NzaRec::NzaNzu, &NzaRec::NzaBzu,
                                            &NzaRec::NzaPzu};

// What the observer records over a whole run.
struct Record {
  std::string personDay;  // "pnr day" being computed
  bool open = false;      // a stretch has begun since the last distribution
  int64_t start = 0, end = 0;
  // Per step and person-day: the stretches in which the step's row received a non-zero share, and the
  // stretches in which the day's pass held the step in a slot (owned or not).
  std::map<std::string, std::map<std::string, std::vector<Stretch>>> counted, held;
  // The steps other days take too, with the days that take them and their end, as first seen.
  std::map<std::string, std::pair<std::vector<OwnDay>, int64_t>> shared;
  size_t sharedTaken = 0;  // (step, day) pairs in which a day's list takes a step another day takes too

  static void Built(void* ctx, const char*, const PersonDay& pd) {
    Record* r = static_cast<Record*>(ctx);
    r->personDay = std::string(pd.ZtgPnr) + " " + pd.ZtgVon;
    for (const OwnStep& s : Own_Steps()) r->sharedTaken += s.Days.size() > 1;
  }
  static void Pass(void* ctx, char) { static_cast<Record*>(ctx)->open = false; }
  static void Interval(void* ctx, const EvalState& st, int32_t) {
    Record* r = static_cast<Record*>(ctx);
    if (r->open) return;
    r->open = true;
    r->start = st.LastStamp;
  }
  static void Sharing(void* ctx, const EvalState& st, const Slot*, int) {
    Record* r = static_cast<Record*>(ctx);
    r->end = st.LastStamp;
    if (!r->open) r->start = r->end;
    r->open = false;
    if (r->start >= r->end) return;
    const Slot* slots = Arb_Slots();
    for (int i = 0; i < kArbSlots; i++) {
      if (slots[i].Kind[0] == '\0') continue;
      const std::string step = StepOf(slots[i]);
      r->held[step][r->personDay].push_back({r->start, r->end});
      if (slots[i].Step && !r->shared.count(step)) r->shared[step] = {slots[i].Step->Days, slots[i].Step->End};
    }
  }
  static void Share(void* ctx, const EvalState&, const Slot& slot, const NzaRec& before, const NzaRec& after,
                     DbStatus) {
    Record* r = static_cast<Record*>(ctx);
    if (r->start >= r->end) return;
    bool added = false;
    for (const double NzaRec::*c : kShareCols) added = added || MinSecToSec(after.*c) != MinSecToSec(before.*c);
    if (added) r->counted[StepOf(slot)][r->personDay].push_back({r->start, r->end});
  }
};

bool Holds(const std::vector<Stretch>& stretches, int64_t t) {
  for (const Stretch& s : stretches)
    if (s.first <= t && t < s.second) return true;
  return false;
}

struct PlantCase {
  int persons, days, seed;
};

class OwnershipInvariantTest : public ::testing::TestWithParam<std::string> {};

TEST_P(OwnershipInvariantTest, NoSecondOfAStepIsCountedOnTwoPersonDays) {
  const char kFrom[] = "20261102";
  const std::vector<PlantCase> plants = {{12, 6, 7}, {16, 9, 2}, {10, 8, 11}};
  for (const PlantCase& pc : plants) {
    const std::string name = std::to_string(pc.persons) + " persons x " + std::to_string(pc.days) + " days, seed " +
                             std::to_string(pc.seed);
    SCOPED_TRACE(name);
    TestPlant plant;
    if (!TestPlant_Demo(GetParam(), pc.persons, pc.days, kFrom, pc.seed, &plant))
      GTEST_SKIP() << GetParam() << " is not configured";
    char to[16];
    Dat_SecToStamp(Dat_DaysLater(Dat_DaySec(kFrom), pc.days - 1), to);
    to[8] = '\0';

    TestPlant_Open(plant);
    Msg_Init(kMsgData | kMsgText | kMsgFehler, (TestDb_TempDir() + "/Msg/Quindrel.Txt").c_str());
    Params_Clear();
    Db_Copy(P1, kFrom);
    Db_Copy(P2, to);
    Db_Copy(P3, "00000001");
    Db_Copy(P4, "99999999");
    Db_Copy(P5, "OWNER");
    Prot_SetErf("OWNER");
    Record rec;
    const NzmObserver b = {&rec, Record::Built, Record::Pass, Record::Interval, Record::Sharing,
                           Record::Share};
    Nzm_SetObserver(&b);
    Nzm_PA_Lauf();
    Nzm_SetObserver(nullptr);
    Db_Close();

    // Not vacuous: the plant has steps that two days take, and two days' passes held such a step in a
    // slot, where each day counting the step whole would show as an overlap.
    EXPECT_GT(rec.sharedTaken, 0u) << "no step is taken by two days";
    size_t heldTwice = 0;
    for (const auto& step : rec.shared) heldTwice += rec.held[step.first].size() > 1;
    EXPECT_GT(heldTwice, 0u) << "no step shared by two days was held in a slot on both";
    size_t overlaps = 0;
    for (const auto& step : rec.counted) {
      std::vector<std::pair<Stretch, std::string>> all;
      for (const auto& day : step.second)
        for (const Stretch& s : day.second) all.push_back({s, day.first});
      std::sort(all.begin(), all.end());
      for (size_t i = 0; i < all.size(); i++)
        for (size_t j = i + 1; j < all.size() && all[j].first.first < all[i].first.second; j++) {
          if (all[i].second == all[j].second) continue;
          if (++overlaps > 5) continue;
          ADD_FAILURE() << "step " << step.first << " counted on " << all[i].second << " from "
                        << Readable(all[i].first.first) << " to " << Readable(all[i].first.second) << " and on "
                        << all[j].second << " from " << Readable(all[j].first.first) << " to "
                        << Readable(all[j].first.second);
        }
    }
    EXPECT_EQ(overlaps, 0u);

    // Seconds after a step's end that its slot, kept while interrupted, still stood on some day, but
    // the owner of the second held no slot of the step then: no day counts them.
    int64_t uncounted = 0;
    for (const auto& step : rec.shared) {
      const std::vector<OwnDay>& days = step.second.first;
      const int64_t stepEnd = step.second.second;
      if (stepEnd == kOwnNoEnd) continue;
      const auto& held = rec.held[step.first];
      std::set<int64_t> seconds;
      for (const auto& day : held)
        for (const Stretch& s : day.second)
          for (int64_t t = std::max(s.first, stepEnd); t < s.second; t++) seconds.insert(t);
      for (int64_t t : seconds) {
        const OwnDay& owner = days[Own_Owner(days.data(), static_cast<int>(days.size()), t)];
        auto it = std::find_if(held.begin(), held.end(), [&](const auto& d) {
          return d.first.compare(d.first.size() - 8, 8, owner.Day) == 0 && Holds(d.second, t);
        });
        uncounted += it == held.end();
      }
    }
    printf("[ %s ] %s: %zu shared steps, %zu of them held on two days; %lld seconds after a step's end "
           "counted on no day\n",
           GetParam().c_str(), name.c_str(), rec.shared.size(), heldTwice, static_cast<long long>(uncounted));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, OwnershipInvariantTest, ::testing::ValuesIn(TestDb_Backends()), TestDbName());

}  // namespace ownership_invariant_test
