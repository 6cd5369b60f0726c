// Finding and watching the fans, and the card temperatures that steer them.
#include "router/fans/zmx_fan_controller.h"

#include <algorithm>

#include "kernel/print.h"
#include "kernel/trace.h"
#include "report/alarm.h"
#include "report/fault_events.h"
#include "router/cards/zmx_router.h"
#include "router/fans/fan_registers.h"

namespace zmx {
namespace {

constexpr u32 FANS_PER_BANK = 5;
constexpr u32 CARDS_PER_BANK = 32;
constexpr u32 COOLED_CARDS = 2 * CARDS_PER_BANK;

// For presence after a reset, long enough to try each protocol several times at one a step.
constexpr u32 START_UP_GRACE_MS = 25000;
// For speed and temperature, counted from a reported change of presence.
constexpr u32 SPIN_UP_GRACE_MS = 10000;

constexpr float UNSAFE_MARGIN = TemperatureSample::UNSAFE;
constexpr float EMPTY_BANK_MARGIN = 1;  // With no card to cool, the fans slow down gently.

CZMXFanController the_controller;

void set_alarm(tAlarms alarm, bool active) { active ? alarm_activate(alarm) : alarm_clear(alarm); }

void select_protocol(u32 fan, FanProtocol protocol) {
  fpga.Write(of_fan(FAN_SELECTORS, fan), static_cast<u32>(protocol));
}

// A fan answers only under its own protocol, so an empty position tries them in turn.
void try_next_protocol(u32 fan, u32 selector) {
  // One move for each control step, in a ring of three. The new selector is judged at the next
  // step, when IdentifyFan reads the registers again.
  switch (static_cast<FanProtocol>(selector)) {
    case FanProtocol::ORIGINAL_STANDARD:
      return select_protocol(fan, FanProtocol::ORIGINAL_HF2);
    case FanProtocol::ORIGINAL_HF2:
      return select_protocol(fan, FanProtocol::ADVANCED);
    case FanProtocol::ADVANCED:
      return select_protocol(fan, FanProtocol::ORIGINAL_STANDARD);
  }
}

// Both special values must be ruled out before a temperature is compared with a limit.
constexpr bool is_reading(u16 degrees) {
  return degrees != TemperatureSample::NO_READING && degrees < TemperatureSample::UNSAFE;
}

}  // namespace

CZMXFanController& CZMXFanController::Instance() { return the_controller; }

void CZMXFanController::Init(CZMXRouter* r) {
  ZMX_ASSERT(r != nullptr);
  router = r;
  LoadFanPresets();
  // Starts the pending settings from the loaded ones, so that applying a single change keeps the
  // others.
  pending_ = settings_;
  ResetFanRecords();
  for (u32 fan = 0; fan < FAN_COUNT; ++fan) select_protocol(fan, FanProtocol::ADVANCED);
  // Comes last, because it lets ControlStep run, which needs the router and fresh records.
  CFanController::Init();
}

void CZMXFanController::ResetFanRecords() {
  const u32 now = tb_now_ms32();
  for (CFanRecord& record : fans) {
    record = {};
    // A position that never held a fan raises the missing alarm after the grace time, but sends no
    // trap, since it was never reported present.
    record.presence.Restart(now, START_UP_GRACE_MS);
  }
  maxSpeedReported = 0;
}

float CZMXFanController::GetFanSpeed(u32 fan) const {
  const FanModel* model = fan < FAN_COUNT ? fans[fan].model : nullptr;
  return model != nullptr ? model->type.SpeedFromTach(fpga.Read(of_fan(FAN_TACHOMETERS, fan))) : NO_FAN_SPEED;
}

int CZMXFanController::GetFanTemperature(u32 fan) const {
  return fan < FAN_COUNT ? fan_temperature_from_sensor(fpga.Read(of_fan(FAN_SENSORS, fan)))
                         : NO_FAN_TEMPERATURE;
}

void CZMXFanController::SetFanSpeed(u32 fan, float value) {
  // The clamp keeps a count within its curve, so the 0 that ValueForLevel gives for the top level
  // is written as 1. The fraction is then cut off.
  const CPiFanControl& limits = fans[fan].regulator;
  WriteFanSpeed(fan, static_cast<u32>(std::clamp(value, limits.outMin, limits.outMax)));
}

// A fan not yet identified has no limits; the top level is full speed on a level curve and close to it on a
// count curve, so it is safe on either.
void CZMXFanController::SetFanFullSpeed(u32 fan) {
  const FanModel* model = fans[fan].model;
  if (model == nullptr) return WriteFanSpeed(fan, CFanCurve::TOP_LEVEL);
  SetFanSpeed(fan, model->curve.FullSpeedValue());
}

void CZMXFanController::WriteFanSpeed(u32 fan, u32 setting) {
  fpga.Write(of_fan(FAN_SPEEDS, fan), setting);
  trace_printf(TRACE_FAN_SPEED, "FAN%d: Speed = 0x%x\n", fan + 1, setting);
}

void CZMXFanController::RunAtFixedLevel(u32 fan) {
  // An empty position is skipped; ServiceFan calls this again at every step, so a fan gets its
  // level as soon as it is identified.
  if (const FanModel* model = fans[fan].model)
    SetFanSpeed(fan, model->curve.ValueForLevel(settings_.fixedLevel));
}

void CZMXFanController::Service() {
  const u32 now = tb_now_ms32();
  // Gathered over all fans and set once after the loop, since each alarm is shared and a good fan
  // must not clear what another has raised.
  bool missing = false;
  bool too_hot = false;
  for (u32 fan = 0; fan < FAN_COUNT; ++fan) {
    ServiceFan(fan, now);
    const CFanRecord& record = fans[fan];
    missing |= record.presence.IsConfirmedBad(now);
    // ReportFan stops updating the temperature of an absent fan, so its old state must not count.
    too_hot |= record.model != nullptr && record.temperature.IsConfirmedBad(now);
  }
  set_alarm(ALARM_FAN_MISSING, missing);
  set_alarm(ALARM_FRAME_OVER_TEMP, too_hot);
}

void CZMXFanController::ServiceFan(u32 fan, u32 now) {
  CFanRecord& record = fans[fan];
  // Comes first: the speed conversion, the limits and the gains all depend on the model.
  IdentifyFan(fan);
  if (!IsActiveControl()) RunAtFixedLevel(fan);

  const float speed = GetFanSpeed(fan);
  const int temperature = GetFanTemperature(fan);
  // Both limits are included. NO_FAN_SPEED is -1, below every minimum, so a lost reading counts as
  // a bad speed.
  record.speed_good = record.model != nullptr && speed >= record.model->type.min_speed &&
                      speed <= record.model->type.max_speed;
  // Must follow IdentifyFan, whose ResetControl sets the error to 0.
  record.regulator.error = BankMargin(fan);
  record.notRegulating = !record.speed_good || record.regulator.error >= UNSAFE_MARGIN;
  // Only a fan with a good speed and no unsafe card counts, so a faulty tachometer reading does
  // not become the maximum.
  if (!record.notRegulating) maxSpeedReported = std::max(maxSpeedReported, speed);

  ReportFan(fan, speed, temperature, now);
  if (IsTraced(fan)) printf("%d, %d, ", static_cast<int>(speed), temperature);
}

void CZMXFanController::IdentifyFan(u32 fan) {
  CFanRecord& record = fans[fan];
  const u32 selector = fpga.Read(of_fan(FAN_SELECTORS, fan)) & FAN_SELECTOR_MASK;
  const FanModel* model = identify_fan(fpga.Read(of_fan(FAN_TACHOMETERS, fan)), selector);
  if (model == nullptr) try_next_protocol(fan, selector);
  // For an unchanged fan the regulator keeps its integral; a reset here at every step would hold
  // it at full speed.
  if (model == record.model) return;

  record.model = model;
  if (model == nullptr) return;
  record.regulator.gains = model->curve.Inverted() ? CPiFanControl::COUNT_GAINS : CPiFanControl::LEVEL_GAINS;
  record.regulator.outMin = model->curve.MinValue();
  record.regulator.outMax = model->curve.MaxValue();
  // Needs the new gains, as Preset divides by the integral gain: on a level curve 15 / -0.05 gives
  // an integral of -300, from which Compute gets 15 again.
  ResetControl(record);
}

void CZMXFanController::ReportFan(u32 fan, float speed, int temperature, u32 now) {
  CFanRecord& record = fans[fan];
  const u32 number = fan + 1;
  const bool present = record.model != nullptr;
  // A change of presence restarts both other conditions, so a new fan has time to spin up and
  // inherits no fault from the one before it.
  if (record.presence.Update(present, now)) {
    snmp_trap_fan_presence(number, present);
    trace_printf(TRACE_SNMP_FAN_TRAP, "TRAP: Fan %d Presence %d\n", number, present);
    record.speed.Restart(now, SPIN_UP_GRACE_MS);
    record.temperature.Restart(now, SPIN_UP_GRACE_MS);
  }
  if (!present) return;

  if (record.speed.Update(record.speed_good, now)) {
    snmp_trap_fan_speed(number, record.speed_good);
    trace_printf(TRACE_SNMP_FAN_TRAP, "TRAP: Fan %d Speed %d\n", number, static_cast<int>(speed));
  }
  const bool temperature_good = record.model->type.IsTemperatureGood(temperature);
  if (record.temperature.Update(temperature_good, now)) {
    snmp_trap_fan_temperature(number, temperature_good);
    trace_printf(TRACE_SNMP_FAN_TRAP, "TRAP: Fan %d Temperature %d\n", number, temperature);
  }
}

// By how much the card of the fan's bank that is worst off is cooler than it need be.
float CZMXFanController::BankMargin(u32 fan) const {
  struct Reading {
    int live;
    int maximum;
    int Headroom() const { return maximum - live; }
  };
  std::optional<Reading> worst;
  bool unsafe = false;

  const u32 frame = router->GetFrameNumber();
  // The division drops the remainder first: fan 7 is in bank 1 and looks at cards 32 to 63.
  const u32 first = fan / FANS_PER_BANK * CARDS_PER_BANK;
  for (u32 card = first; card < first + CARDS_PER_BANK; ++card) {
    const Reading reading = {router->GetTemperatureSample(frame, card).value,
                             router->GetTemperatureMax(frame, card)};
    if (IsTraced(fan)) printf("%d, %d, ", reading.maximum, reading.live);
    // After an unsafe card the search is settled; the loop goes on only so that the trace still
    // prints every card.
    if (unsafe || reading.live == TemperatureSample::NO_READING) continue;
    unsafe = reading.live == TemperatureSample::UNSAFE;
    if (unsafe || !worst || reading.Headroom() < worst->Headroom()) worst = reading;
  }
  if (IsTraced(fan)) printf("T, %d, %d, ", worst ? worst->live : 0, worst ? worst->maximum : 0);

  if (unsafe) return UNSAFE_MARGIN;
  // With a maximum of 70, a live value of 60 and a tolerance of 5 the margin is 5, and the fans
  // may slow down. At 68 it is -3, and they speed up.
  return worst ? std::min(static_cast<float>(worst->Headroom() - settings_.tolerance), UNSAFE_MARGIN)
               : EMPTY_BANK_MARGIN;
}

bool CZMXFanController::AllFansSupportActiveControl() const {
  return std::ranges::all_of(fans, [](const CFanRecord& record) {
    const FanModel* model = record.model;
    // An empty position does not count against the others.
    return model == nullptr || model->type.supports_active_control;
  });
}

// The other fans of a bank make up for one that is missing or failing.
void CZMXFanController::MarkBanksNotRegulating() {
  // One fan of an unsuitable type, in either bank, takes both banks out of regulation.
  const bool supported = AllFansSupportActiveControl();
  for (u32 first = 0; first < FAN_COUNT; first += FANS_PER_BANK) {
    const std::span<CFanRecord> bank = std::span(fans).subspan(first, FANS_PER_BANK);
    // Here ServiceFan has left every flag of the bank clear, so there is nothing to change.
    if (supported && std::ranges::none_of(bank, &CFanRecord::notRegulating)) continue;
    for (CFanRecord& record : bank) record.notRegulating = true;
  }
}

// From the plain temperature, for the sample of a hot card says only that it is unsafe, not how hot it is.
void CZMXFanController::CheckCardTemperatures() {
  const u32 frame = router->GetFrameNumber();
  bool too_hot = false;
  for (u32 card = 0; card < COOLED_CARDS; ++card) {
    const u16 temperature = router->GetTemperature(frame, card);
    const u16 maximum = router->GetTemperatureMax(frame, card);
    // Reaching the maximum is already too hot. A card without a usable temperature or maximum is
    // passed over.
    too_hot |= is_reading(temperature) && is_reading(maximum) && temperature >= maximum;
  }
  // One alarm stands for all 64 cards, so it clears only when none of them is too hot.
  set_alarm(ALARM_CARD_OVER_TEMP, too_hot);
}

}  // namespace zmx
