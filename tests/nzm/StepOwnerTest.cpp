// The owner of each second of a step that several person-days take, and where the ownership changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nzm/StepOwner.h"
#include "runtime/Dat.h"

namespace step_owner_test {

int64_t At(const char* stamp) { return Dat_StampSec(stamp); }

OwnDay Day(const char* day, const char* frameBegin, const char* frameEnd, const char* from, const char* to) {
  OwnDay d = {};
  snprintf(d.Day, sizeof d.Day, "%s", day);
  d.FrameBegin = At(frameBegin);
  d.FrameEnd = At(frameEnd);
  d.StepFrom = At(from);
  d.StepTo = At(to);
  return d;
}

// A night of the 5th (frame 22:00-06:00, window 20:00-08:00), an early shift of the 6th (06:00-14:00,
// window 04:00-16:00), a long day of the 6th whose frame (05:00-23:00) overlaps the night's, and a day
// off of the 7th whose frame holds nothing.
const OwnDay kNacht = Day("20240305", "20240305220000", "20240306060000", "20240305200000", "20240306080000");
const OwnDay kFrueh = Day("20240306", "20240306060000", "20240306140000", "20240306040000", "20240306160000");
const OwnDay kLang = Day("20240306", "20240306050000", "20240306230000", "20240306050000", "20240306230000");
const OwnDay kFrei = Day("20240307", "20240307000000", "20240307000000", "20240306220000", "20240307020000");

TEST(StepOwnerTest, TheOwnerOfASecondFollowsFrameWindowAndOrder) {
  struct Fall {
    const char* name;
    std::vector<OwnDay> days;
    const char* t;
    int owner;
    OwnRule rule;
  };
  const std::vector<Fall> faelle = {
      {"one frame holds it", {kNacht, kFrueh}, "20240306055959", 0, kOwnFrame},
      {"a frame's begin is its own", {kNacht, kFrueh}, "20240306060000", 1, kOwnFrame},
      {"two frames hold it: the earliest window", {kNacht, kLang}, "20240306053000", 0, kOwnWindow},
      {"no frame: the earliest window", {kNacht, kFrueh}, "20240306150000", 1, kOwnWindow},
      {"a window's end is its own", {kFrueh, kFrei}, "20240306160000", 0, kOwnWindow},
      {"a frame of length 0 holds nothing", {kNacht, kFrei}, "20240307000000", 1, kOwnWindow},
      {"neither frame nor window: the earliest day", {kNacht, kFrueh}, "20240306170000", 0, kOwnEarliest},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    OwnRule rule = kOwnAlone;
    EXPECT_EQ(Own_Owner(f.days.data(), static_cast<int>(f.days.size()), At(f.t), &rule), f.owner);
    EXPECT_EQ(rule, f.rule);
  }
}

TEST(StepOwnerTest, OwnershipChangesWhereAFrameOrWindowBeginsOrEnds) {
  OwnStep s = {};
  s.Days = {kNacht, kFrueh};
  s.Self = 0;  // the night's view
  EXPECT_TRUE(Own_Owns(s, At("20240305220000")));
  EXPECT_EQ(Own_NextChange(s, At("20240305220000")), At("20240306060000"));
  EXPECT_FALSE(Own_Owns(s, At("20240306060000")));
  // After the early window ends, neither day holds the second: the earliest, the night, owns it again.
  EXPECT_EQ(Own_NextChange(s, At("20240306060000")), At("20240306160001"));
  s.Self = 1;
  EXPECT_EQ(Own_NextChange(s, At("20240305220000")), At("20240306060000"));
  // A step one day takes alone is that day's throughout.
  s.Days = {kFrueh};
  s.Self = 0;
  EXPECT_TRUE(Own_Owns(s, At("20240301000000")));
  EXPECT_EQ(Own_NextChange(s, At("20240301000000")), INT64_MAX);
}

}  // namespace step_owner_test
