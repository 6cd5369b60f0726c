// The console pages of the fans.
#include "kernel/print.h"
#include "router/fans/fan_registers.h"
#include "router/fans/zmx_fan_controller.h"

namespace zmx {
namespace {

const char* name_of(FanProtocol protocol) {
  if (protocol == FanProtocol::ORIGINAL_STANDARD) return "Original Standard";
  return protocol == FanProtocol::ORIGINAL_HF2 ? "Original HF2" : "Advanced";
}

}  // namespace

void CZMXFanController::PrintFanMode() const {
  constexpr char RULE[] = " ------------------------------------------------ ";
  puts(RULE);
  printf("Current Fan Mode: ");
  if (IsActiveControl()) {
    puts("Software Controlled - active control mode");
  } else {
    // Levels are stored from 0 and shown from 1, so a stored 15 prints as 16.
    printf("Software Controlled - fixed speed %d\n", settings_.fixedLevel + 1);
  }
  // With "no" here the active mode still runs, but MarkBanksNotRegulating then holds both banks at
  // full speed.
  printf("All fans support active control = %s\n", AllFansSupportActiveControl() ? "yes" : "no");
  printf("Current Tolerance Temperature = %d\n", settings_.tolerance);
  puts(RULE);
}

void CZMXFanController::PrintFanSpeeds() const {
  printf("Maximum Fan speed reported is %d\n", static_cast<int>(maxSpeedReported));
  puts("Fan   Speed(RPM)          Type          Protocol");
  for (u32 fan = 0; fan < FAN_COUNT; ++fan) PrintFanSpeed(fan);
}

void CZMXFanController::PrintFanSpeed(u32 fan) const {
  printf(" %02d    ", fan + 1);
  const FanModel* model = fans[fan].model;
  if (model == nullptr) {
    printf("%s%12sNone%6sUnknown\n", "missing", " ", " ");
    return;
  }

  // Read from the hardware now, while speed_good dates from the last control step, so for a moment
  // the two may disagree.
  const auto speed = static_cast<int>(GetFanSpeed(fan));
  // Such a fan yields only 0 or a nominal figure, so a word is printed in place of a number that
  // was not measured.
  if (!model->type.ReportsSpeed()) {
    printf("%s%12s", speed != 0 ? "running" : "stopped", " ");
  } else if (!fans[fan].speed_good) {
    printf("Err(%6d)%8s", speed, " ");
  } else if (model->type.has_second_tach) {
    // The second tachometer is only shown: speed_good, and with it the alarms and the regulation,
    // rests on the first.
    const float second = model->type.SpeedFromTach(fpga.Read(of_fan(FAN_SECOND_TACHOMETERS, fan)));
    printf("%6d,%6d%7s", speed, static_cast<int>(second), " ");
  } else {
    printf("%6d%13s", speed, " ");
  }
  printf("%-10s%s\n", model->type.name, name_of(model->protocol));
}

void CZMXFanController::PrintFanTemperatures() const {
  puts("Fan   Deg C");
  for (u32 fan = 0; fan < FAN_COUNT; ++fan) {
    const FanModel* model = fans[fan].model;
    // A known fan without a sensor shows as Unknown and a position without a known fan as missing.
    // A sensor that gives no reading prints as -1000, the value of NO_FAN_TEMPERATURE.
    if (model != nullptr && model->type.has_temperature_sensor) {
      printf(" %02d    %02d\n", fan + 1, GetFanTemperature(fan));
    } else {
      printf(" %02d    %s\n", fan + 1, model != nullptr ? "Unknown" : "missing");
    }
  }
}

}  // namespace zmx
