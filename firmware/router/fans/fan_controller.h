// The control step of a set of fans, whatever their hardware. It runs in the background loop; the console and
// the agent read and set single fields without a lock.
#pragma once

#include "base/scope_guard.h"
#include "router/fans/fan_record.h"
#include "router/fans/pi_control.h"

namespace zmx {

class CFanController : Pinned {
 public:
  static constexpr u32 CONTROL_PERIOD_MS = 1000;

  // Once every control period. Does nothing before `Init`.
  void ControlStep();

  // The fan (from 1; 0 for none) whose control values every step prints.
  void SetTraceFan(u32 number);

 protected:
  CFanController() = default;
  ~CFanController() = default;

  void Init() { running = true; }
  bool IsTraced(u32 fan) const { return fan + 1 == traceFan; }

  // Presets the regulator so that its next output is full speed.
  static void ResetControl(CFanRecord& record);

  virtual u32 GetFanCount() const = 0;
  virtual CFanRecord* GetFanRecord(u32 fan) = 0;
  virtual void SetFanSpeed(u32 fan, float value) = 0;
  virtual bool IsActiveControl() const = 0;

  // The three parts of watching the frame, in their order.
  virtual void Service() = 0;
  virtual void MarkBanksNotRegulating() = 0;
  virtual void CheckCardTemperatures() = 0;

 private:
  void Regulate(u32 fan, u32 seconds);

  bool running = false;
  u32 lastStepTime = 0;
  u32 traceFan = 0;
};

}  // namespace zmx
