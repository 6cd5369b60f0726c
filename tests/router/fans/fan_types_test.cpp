/*
 * Checks the arithmetic behind fan control without a board: telling fan models apart, turning raw
 * words into speeds and temperatures, and mapping levels to drive values. It then covers the
 * regulator that moves the drive value and the filter that decides when a reading is reported. The
 * last two keep state between calls, so their expected values depend on the order of the calls.
 */
#include "router/fans/fan_types.h"

#include <gtest/gtest.h>

#include "router/fans/fan_record.h"

namespace zmx::test {
namespace {

// The std and 4wire speeds fit 3906250 divided by the low twelve bits of the word: 625 gives 6250,
// and 0x3EFF leaves 3839, which gives 1017 after the fraction is cut. Counts of 1 and of 3840
// stand for no speed. The VX row keeps its fraction: 3906250 / (8 * 125) = 3906.25.
TEST(FanTypes, AreToldFromTheSelectorAndTheTachometerWord) {
  struct Case {
    u32 selector, word;
    const char* name;
    float slowest_value, speed;
  };
  constexpr Case CASES[] = {
      {0, 0x0002, "std", 0, 1953125},
      {0, 0x3EFF, "std", 0, 1017},
      {0, 0x0F00, "std", 0, 0},
      {0, 0x0001, "std", 0, 0},
      {1, 0x0000, "2wire", 0, 5000},
      {1, 0x0001, "2wire", 0, 0},
      {3, 0x03E8, "std", 1312, 3906},
      {3, 0x1000, "2wire", 1312, 5000},
      {3, 0x3800 | 625, "4wire", 1312, 6250},
      {3, 0x3000, "4wire", 1312, 0},
      {3, 0x4000 | 125, "VX", 1364, 3906.25F},
  };
  for (const Case& c : CASES) {
    const FanModel* model = identify_fan(c.word, c.selector);
    ASSERT_NE(model, nullptr) << c.word;
    EXPECT_STREQ(model->type.name, c.name) << c.word;
    EXPECT_FLOAT_EQ(model->curve.ValueForLevel(0), c.slowest_value) << c.word;
    EXPECT_FLOAT_EQ(model->type.SpeedFromTach(c.word), c.speed) << c.word;
    // The flag overrides whatever count the other bits still hold.
    EXPECT_EQ(model->type.SpeedFromTach(c.word | FAN_NO_READING), NO_FAN_SPEED);
  }
  for (const auto& [selector, word] : {std::pair{0, 0x8000}, {3, 0x2000}, {3, 0x5000}, {2, 0}, {7, 0}})
    EXPECT_EQ(identify_fan(word, selector), nullptr) << selector << ' ' << word;
}

// The word falls as the temperature rises. 574 and 576 both come to 0, where rounding down would
// give -1 on the cold side.
TEST(FanTypes, SensorReadingsAreCutTowardZero) {
  for (const auto& [word, degrees] : {std::pair{574, 0}, {576, 0}, {0, 157}, {1023, -122}, {0x8000, -1000}})
    EXPECT_EQ(fan_temperature_from_sensor(word), degrees) << word;
}

// Level 3 of 15 leaves 12/15 of the standstill count, 1312 * 0.8 = 1049.6, and 25 percent leaves
// 984. At level 15 the same sum reaches 0, below the lowest count of 1, so InRange must refuse it.
// Half of 15 is cut to 7.
TEST(FanCurves, RunFromStandstillToFullSpeed) {
  const CFanCurve levels(0, 15);
  const CFanCurve counts(1312, 1);
  EXPECT_FLOAT_EQ(levels.ValueForLevel(200), 15);
  EXPECT_FLOAT_EQ(levels.ValueForPercent(50), 7);
  EXPECT_FLOAT_EQ(counts.ValueForLevel(3), 1049.6F);
  EXPECT_FLOAT_EQ(counts.ValueForPercent(25), 984);
  EXPECT_FALSE(counts.InRange(counts.ValueForLevel(15)));
}

TEST(FanRegulator, IntegratesTheMarginAndDoesNotWindUp) {
  // The results fit an integral that grows by error times seconds, plus twice the error: 10 + 2 +
  // 4 = 16, then 12 + 6 + 4 = 22.
  CPiFanControl regulator{.error = 2, .integral = 10, .outMin = 1, .outMax = 1312};
  EXPECT_FLOAT_EQ(regulator.Compute(1), 16);
  EXPECT_FLOAT_EQ(regulator.Compute(3), 22);

  // At the limit the integral is pulled back to 1312 - 4 = 1308, so the first negative error acts
  // at once: 1308 - 1 - 2 = 1305. An integral left at 1400 would hold the output at its limit.
  regulator.integral = 1400;
  EXPECT_FLOAT_EQ(regulator.Compute(1), 1312);
  regulator.error = -1;
  EXPECT_FLOAT_EQ(regulator.Compute(1), 1305);
}

// A positive error lowers this output, whereas it raises the one in the test above. A higher level
// means a faster fan, but a higher count a slower one, so the two kinds need gains of opposite
// effect.
TEST(FanRegulator, SlowsALevelFanFromFullSpeedWhenThereIsAMargin) {
  CPiFanControl regulator{.gains = CPiFanControl::LEVEL_GAINS, .error = -9, .outMin = 0, .outMax = 15};
  regulator.Preset(15);
  EXPECT_FLOAT_EQ(regulator.Compute(1), 15);
  regulator.error = 10;
  EXPECT_NEAR(regulator.Compute(1), 14.46, 0.001);
}

TEST(FanReports, NeedAGoodReadingFirstAndAFaultThatPersists) {
  // A reading each second, also across the clock's wrap; '!' marks those that are reported.
  constexpr std::pair<std::string_view, std::string_view> STORIES[] = {
      {"+----+", "!....."},
      {"+--------+", "!......!.!"},
      {"-------------+", ".............!"},
  };
  for (const auto& [readings, expected] : STORIES) {
    // This wraps to 6000 below the top of the range, so the sixth reading falls on time 0. In the
    // second story the fault starts at the second reading and is reported six seconds later, and
    // its end is reported at once. The third stays silent even after the 10 second grace, as no
    // good reading came first.
    u32 now = -6000;
    DebouncedCondition condition;
    condition.Restart(now, 10000);
    std::string reports;
    for (const char reading : readings) reports += condition.Update(reading == '+', now += 1000) ? '!' : '.';
    EXPECT_EQ(reports, expected);
  }
}

}  // namespace
}  // namespace zmx::test
