// The management bus to a unit's PHY, for boards that let the driver watch its link.
#pragma once

#include "arch/types.h"

namespace zmx {

struct MiiRequest {
  enum class Operation { READ, WRITE };

  Operation operation;
  u32 address;                           // The PHY's in the upper byte, the register's in the lower.
  void (*completion)(MiiRequest& done);  // From any thread, once `value` is set.
  int value = -1;                        // Negative when the PHY did not answer.
};

class MIIMBus {
 public:
  virtual void Submit(MiiRequest& request) = 0;

 protected:
  ~MIIMBus() = default;
};

// Waits for the answer. For threads.
int mfe_mii_read(MIIMBus& bus, u32 phy_address, u32 register_number);

}  // namespace zmx
