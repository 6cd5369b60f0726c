// The coding of the FPGA's bit file: two equal bytes are followed by the count of further copies. No I/O.
#pragma once

#include <optional>

#include "arch/types.h"

namespace zmx {

class RunLengthDecoder {
 public:
  struct Run {
    u8 byte;
    u32 count;
  };

  // What this byte of the file stands for.
  constexpr Run Feed(u8 coded) {
    if (count_follows_) {
      const Run run{*previous_, coded};
      *this = {};
      return run;
    }
    count_follows_ = previous_ == coded;
    previous_ = coded;
    return {coded, 1};
  }

 private:
  std::optional<u8> previous_;
  bool count_follows_ = false;
};

}  // namespace zmx
