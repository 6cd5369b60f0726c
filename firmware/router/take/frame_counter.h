// The frame count of one reference. It follows the FPGA's counter, and counts by itself once that has stood
// still for three seconds. No I/O and no lock.
#pragma once

#include "router/take/route_types.h"

namespace zmx {

class FrameCounter {
 public:
  constexpr explicit FrameCounter(TSwitchReference reference) : frames_(frames_per_second(reference)) {}

  // A frame has begun, and the FPGA's counter reads so.
  constexpr void OnFrame(u16 hardware_count) {
    if (hardware_count != hardware_) {
      hardware_ = software_ = hardware_count;
      stuck_frames_ = 0;
      return;
    }
    software_ = software_ + 1u < frames_ ? software_ + 1 : 0;
    if (!CountsByItself()) ++stuck_frames_;
  }

  constexpr void SetSoftwareCount(u16 count) { software_ = count; }

  constexpr bool CountsByItself() const { return stuck_frames_ >= STUCK_SECONDS * frames_; }
  constexpr u16 count() const { return CountsByItself() ? software_ : hardware_; }
  constexpr u16 hardware_count() const { return hardware_; }

 private:
  static constexpr u32 STUCK_SECONDS = 3;

  u32 frames_;
  u32 stuck_frames_ = 0;
  u16 hardware_ = 0;
  u16 software_ = 0;
};

}  // namespace zmx
