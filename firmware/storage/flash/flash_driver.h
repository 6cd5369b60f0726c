// What the flash interface needs of the driver for one family of parts. Offsets count from the flash's base.
// Its changes come through `flash.h`, under the boot flash's mutex; once attached, the sizes never change.
#pragma once

#include <span>

#include "arch/types.h"

namespace zmx {

class flash_driver {
 public:
  // False when the parts are not of this family; they are then left readable.
  virtual bool Attach(u32 base) = 0;

  virtual u32 Size() const = 0;
  virtual u32 BlockSize(u32 offset) const = 0;  // A power of two, to which the block is aligned.

  virtual void UnlockBlock(u32 offset) = 0;
  virtual void LockBlock(u32 offset) = 0;
  virtual bool EraseBlock(u32 offset) = 0;
  virtual bool Program(u32 offset, std::span<const u8> data) = 0;

 protected:
  ~flash_driver() = default;
};

flash_driver& intel_c3_driver();
flash_driver& intel_p3x_driver();

}  // namespace zmx
