/*
 * Drives the alarm calls on a simulated board and checks the panel LED, the saved enables and the
 * printed status. The fixture opens the settings store before it loads the enables, then puts the
 * card in control, without which the LED stays dark. Tests sample the LED through Watch, which
 * also moves the alarm ticks on, so each reading depends on those before it.
 */
#include "report/alarm.h"

#include <gtest/gtest.h>

#include "board/card_state.h"
#include "sim/board/peripherals.h"
#include "tests/report/setting_record.h"
#include "tests/support/board.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

class Alarms : public testing::Test {
 protected:
  Alarms() { board.Run(Start); }

  static void Start() {
    StartSettings();
    alarm_activate(ALARM_HARDWARE_FAILURE);  // Too early to count.
    alarm_load_enables();
    record_in_control(true);
  }

  // The LED now and after each of three ticks.
  std::string Watch() {
    // Four samples take three ticks, because the first is read before any tick. A flashing LED
    // thus ends a call in the opposite state to its start.
    std::string seen;
    for (int tick = 0; tick < 4; ++tick) {
      if (tick != 0) alarm_tick();
      seen += board.top().peripherals().panel.AlarmLit() ? '*' : '.';
    }
    return seen;
  }

  Board board;
};

TEST_F(Alarms, EachLightsTheLedOnlyWhileEnabledAndActive) {
  board.Run([&] {
    for (int number = 0; number < int{ALARM_MAX}; ++number) {
      const auto alarm = static_cast<tAlarms>(number);
      alarm_activate(alarm);
      EXPECT_EQ(Watch(), "....");
      EXPECT_TRUE(alarm_enable(number));
      EXPECT_EQ(Watch(), alarm == ALARM_REDUNDANT_XPT_USED ? "*.*." : "****");
      alarm_clear(alarm);
      EXPECT_EQ(Watch(), "....");
    }
    // Valid numbers run from 0 to 4, and both ends of the range are checked.
    EXPECT_FALSE(alarm_enable(5));
    EXPECT_FALSE(alarm_disable(-1));
  });
}

TEST_F(Alarms, SteadyOutranksFlashingAndTheStandbyStaysDark) {
  board.Run([&] {
    for (const tAlarms alarm : {ALARM_FAN_MISSING, ALARM_REDUNDANT_XPT_USED}) {
      alarm_enable(static_cast<int>(alarm));
      alarm_activate(alarm);
    }
    EXPECT_EQ(Watch(), "****");
    record_in_control(false);
    // The change of control shows only at the next tick, so the first sample still has the old
    // state, in both directions.
    EXPECT_EQ(Watch(), "*...");
    record_in_control(true);
    EXPECT_EQ(Watch(), ".***");

    alarm_disable(ALARM_FAN_MISSING);
    EXPECT_EQ(Watch(), "*.*.");
    alarm_activate(ALARM_REDUNDANT_XPT_USED);  // Raising it again does not restart the flashing.
    // The last sample above was dark, so the flashing goes on from there.
    EXPECT_EQ(Watch(), ".*.*");
  });
}

TEST_F(Alarms, SavedEnablesSurviveARestart) {
  board.Run([] {
    alarm_enable(0);
    alarm_enable(3);
    alarm_save_enables();
    alarm_enable(1);
    // The record is a big-endian word with one bit for each alarm: bits 0 and 3 make 0x09. Alarm 1
    // is enabled after the save, so it comes back disabled.
    EXPECT_EQ(Setting(PRESET_ALARM_ENABLES), std::string("\0\0\0\x09", 4));
    settings_flush();
  });
  board.PowerCycle();
  board.Run([] {
    Start();
    alarm_activate(ALARM_FAN_MISSING);
    alarm_show();
  });
  EXPECT_TRUE(
      board.console().Contains("Alarm Status:\n"
                               "1: Frame Over Temp      = In-active [Enabled]\n"
                               "2: Card Over Temp       = In-active [Disabled]\n"
                               "3: Fan missing          = Active [Disabled]\n"
                               "4: Redundant XPT used   = In-active [Enabled]\n"
                               "5: Hardware failure     = In-active [Disabled]\n\n"));
}

}  // namespace
}  // namespace zmx::test
