// What one call of a coder did. A coder takes and gives as much as it can, and the next call goes on from
// there, so the buffers may end anywhere.
#pragma once

#include "arch/types.h"

namespace zmx {

struct CodecStep {
  enum class Status {
    PARTWAY,   // Input that ended here would have been cut.
    COMPLETE,  // The input may end here.
    INVALID,   // What was produced comes from before the damage.
  };

  size_t taken = 0;
  size_t produced = 0;
  Status status = Status::COMPLETE;
};

}  // namespace zmx
