// The fan controller on its own: its router has no cards, so the margin is always that of an empty bank.
#include <gmock/gmock.h>

#include "board/card_state.h"
#include "kernel/timeout.h"
#include "kernel/trace.h"
#include "report/alarm.h"
#include "router/cards/zmx_router.h"
#include "router/fans/fan_registers.h"
#include "router/fans/zmx_fan_controller.h"
#include "router/take/entry_points.h"
#include "sim/frame/fan_tray.h"
#include "storage/settings/settings.h"
#include "tests/support/board.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

using Kind = sim::Fan::Kind;

// The controller is one instance for the whole process, while each test gets a new board, so Init
// in Start has to bring it back to a known state.
class FanController : public testing::Test {
 protected:
  FanController() { Start(); }

  void Start() {
    board.Run([&] {
      // Init reads the saved fan mode, so the settings must be started before it. The trace mask
      // makes traps appear on the console as TRAP lines, which the tests compare.
      StartSettings();
      alarm_load_enables();
      trace_mask = TRACE_SNMP_FAN_TRAP;
      fans.Init(get_router_object());
    });
  }

  // Each step follows one second of board time, so a number of steps is also a number of seconds.
  void Steps(int count) {
    board.Run([&] {
      for (int i = 0; i < count; ++i) {
        sleep_ms(1000);
        fans.ControlStep();
      }
    });
  }

  bool Alarm(tAlarms alarm) {
    bool active = false;
    board.Run([&] { active = alarm_is_active(alarm); });
    return active;
  }

  sim::Fan& fan(int number) { return board.fans().fan(number); }

  Board board;
  CZMXFanController& fans = CZMXFanController::Instance();
};

TEST_F(FanController, FindsEachKindUnderItsOwnProtocol) {
  fan(2).kind = Kind::STANDARD;
  fan(3).kind = Kind::TWO_WIRE;
  fan(4).fitted = false;
  fan(6).kind = Kind::VX;
  fan(6).temperature = 7;
  fan(10).stalled = true;
  Steps(3);

  // A stalled fan keeps its type and shows Err with a speed of 0, while a missing one has neither
  // type nor protocol. The 2wire fan tells only that it is running, and the VX fan reports two
  // speeds.
  EXPECT_EQ(board.Printed([&] { fans.PrintFanSpeeds(); }),
            "Maximum Fan speed reported is 12019\n"
            "Fan   Speed(RPM)          Type          Protocol\n"
            " 01     12019             4wire     Advanced\n"
            " 02      5501             std       Original Standard\n"
            " 03    running            2wire     Original HF2\n"
            " 04    missing            None      Unknown\n"
            " 05     12019             4wire     Advanced\n"
            " 06      6028,  6028       VX        Advanced\n"
            " 07     12019             4wire     Advanced\n"
            " 08     12019             4wire     Advanced\n"
            " 09     12019             4wire     Advanced\n"
            " 10    Err(     0)        4wire     Advanced\n");
  EXPECT_THAT(
      board.Printed([&] { fans.PrintFanTemperatures(); }),
      testing::StartsWith(
          "Fan   Deg C\n 01    30\n 02    Unknown\n 03    30\n 04    missing\n 05    30\n 06    07\n"));

  // Twenty more seconds outlast the time a fault needs before it counts, so a missing temperature
  // mistaken for a high one would have raised the alarm by now.
  Steps(20);
  EXPECT_FALSE(Alarm(ALARM_FRAME_OVER_TEMP)) << "a fan without a sensor is not too hot";
}

TEST_F(FanController, AnEmptyPositionRaisesItsAlarmAfterTheStartUpGraceWithoutATrap) {
  fan(7).fitted = false;
  // The alarm is still off after 24 seconds and on after 26. No trap goes out because this fan has
  // not yet been seen working, so there is no change to report.
  Steps(24);
  EXPECT_FALSE(Alarm(ALARM_FAN_MISSING));
  Steps(2);
  EXPECT_TRUE(Alarm(ALARM_FAN_MISSING));
  EXPECT_FALSE(board.console().Contains("TRAP: Fan 7"));

  fan(7).fitted = true;
  // The first good readings are reported without delay, and the alarm clears with them.
  Steps(3);
  EXPECT_FALSE(Alarm(ALARM_FAN_MISSING));
  EXPECT_TRUE(board.console().Contains(
      "TRAP: Fan 7 Presence 1\nTRAP: Fan 7 Speed 12019\nTRAP: Fan 7 Temperature 30\n"));
}

TEST_F(FanController, ReportsFaultsOnceTheyHaveLastedFiveSeconds) {
  // One step gives each fan the good reading without which a later fault would send no trap. The
  // traps for those first readings are then cleared from the console.
  Steps(1);
  board.console().Clear();
  fan(1).fitted = false;
  fan(2).stalled = true;
  fan(3).temperature = 51;
  fan(4).temperature = 50;
  // Five seconds are not yet enough for a report. Of the two warm fans, 51 degrees is later
  // reported and 50 is not, so the limit itself still counts as good.
  Steps(5);
  EXPECT_EQ(board.console().text(), "");
  EXPECT_FALSE(Alarm(ALARM_FRAME_OVER_TEMP));

  Steps(10);
  EXPECT_EQ(board.console().text(),
            "TRAP: Fan 1 Presence 0\nTRAP: Fan 2 Speed 0\nTRAP: Fan 3 Temperature 51\n");
  EXPECT_TRUE(Alarm(ALARM_FAN_MISSING));
  EXPECT_TRUE(Alarm(ALARM_FRAME_OVER_TEMP));

  // Unlike the fault, the recovery needs no waiting time: one step clears the alarm.
  fan(3).temperature = 40;
  Steps(1);
  EXPECT_FALSE(Alarm(ALARM_FRAME_OVER_TEMP));
}

TEST_F(FanController, ChoicesWaitToBeAppliedAndSurviveARestart) {
  EXPECT_TRUE(board.console().Contains("Error: Fan mode not readable, set to fixed speed mode\n"));
  const auto mode_page = [&] { return board.Printed([&] { fans.PrintFanMode(); }); };
  // The page goes on showing the values in force, speed 16 and tolerance 20, until
  // ApplyFanSettings takes over the new ones.
  fans.SelectFixedSpeed(4);
  fans.SetTolerance(17);
  EXPECT_THAT(mode_page(), testing::HasSubstr("fixed speed 16\nAll fans support active control = yes\n"
                                              "Current Tolerance Temperature = 20\n"));

  // The flush has to come before the power cycle, which the choices must survive in storage.
  board.Run([&] {
    EXPECT_TRUE(fans.ApplyFanSettings());
    settings_flush();
  });
  EXPECT_EQ(get_router_object()->GetTemperatureTolerance(), 17);

  board.PowerCycle();
  board.console().Clear();
  Start();
  EXPECT_FALSE(board.console().Contains("Error"));
  EXPECT_THAT(mode_page(), testing::HasSubstr("fixed speed 4\nAll fans support active control = yes\n"
                                              "Current Tolerance Temperature = 17\n"));

  // A stored mode that is readable but unknown must also fall back to fixed speed, with a message
  // of its own.
  board.Run([&] {
    const u8 nonsense = 9;
    settings_write(&nonsense, 1, PRESET_FAN_MODE);
    fans.Init(get_router_object());
  });
  EXPECT_TRUE(board.console().Contains("Error: Fan mode not understood, set to fixed speed mode\n"));
}

TEST_F(FanController, StartsActiveControlAtFullSpeed) {
  // Reads the speed register back from the FPGA. Its index starts at 0, while fan() counts from 1.
  // The register holds a count that grows as the fan slows, so 1 is the fastest setting.
  const auto setting = [&](u32 fan) {
    u32 value = 0;
    board.Run([&] { value = fpga.Read(of_fan(FAN_SPEEDS, fan)); });
    return value;
  };
  constexpr u32 FULL_SPEED_COUNT = 1;
  fans.SelectActiveControl();
  board.Run([&] { fans.ApplyFanSettings(); });
  Steps(10);
  ASSERT_GT(setting(0), FULL_SPEED_COUNT) << "an empty bank needs little air";

  // Ten steps have slowed the fan by now. A second Init must return it to full speed and not carry
  // on from the slower setting.
  board.Run([&] { fans.Init(get_router_object()); });
  EXPECT_EQ(setting(0), FULL_SPEED_COUNT);
}

TEST_F(FanController, TracesOneFansControlValues) {
  fans.SelectActiveControl();
  board.Run([&] { fans.ApplyFanSettings(); });
  fan(5).stalled = true;
  Steps(1);
  fans.SetTraceFan(1);
  // There are ten fans, so 11 is refused and fan 1 stays the traced one.
  fans.SetTraceFan(11);
  EXPECT_THAT(board.Printed([&] { fans.ControlStep(); }),
              testing::MatchesRegex("\n1\\.[0-9]{6},(0, 0, ){32}T, 0, 0, 12019, 30, 0, 1, 1, Err"));
}

}  // namespace
}  // namespace zmx::test
