/*
 * Runs the control step of all fans in a fixed order. Service refreshes each fan's margin and its
 * notRegulating flag, MarkBanksNotRegulating then spreads that flag over banks, and Regulate reads
 * both, so it has to come last.
 */
#include "router/fans/fan_controller.h"

#include "kernel/print.h"

namespace zmx {

void CFanController::SetTraceFan(u32 number) {
  if (number <= GetFanCount()) traceFan = number;
}

void CFanController::ControlStep() {
  if (!running) return;
  const u32 now = tb_now_ms32();
  // The first step counts as one full period; later the unsigned difference stays right when the
  // clock wraps.
  const u32 elapsed_ms = lastStepTime == 0 ? CONTROL_PERIOD_MS : now - lastStepTime;
  lastStepTime = now;

  if (traceFan != 0) {
    const u64 us = tb_now_us();
    printf("\n%u.%06u,", static_cast<u32>(us / 1000000), static_cast<u32>(us % 1000000));
  }
  Service();
  MarkBanksNotRegulating();
  CheckCardTemperatures();

  if (!IsActiveControl()) return;
  for (u32 fan = 0; fan < GetFanCount(); ++fan) Regulate(fan, elapsed_ms / 1000);
}

void CFanController::Regulate(u32 fan, u32 seconds) {
  CFanRecord& record = *GetFanRecord(fan);
  // Repeated at every step while the flag is set, so the fan stays at full speed and regulation
  // later resumes from there.
  if (record.notRegulating) ResetControl(record);

  const bool traced = IsTraced(fan);
  const float value = traced ? record.regulator.ComputeTraced(seconds) : record.regulator.Compute(seconds);
  if (traced && record.notRegulating) printf("Err");
  SetFanSpeed(fan, value);
}

void CFanController::ResetControl(CFanRecord& record) {
  if (record.model != nullptr) record.regulator.Preset(record.model->curve.FullSpeedValue());
}

}  // namespace zmx
