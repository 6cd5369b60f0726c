// What a Tlink slave's framer makes of the bytes on its line. A frame is a start byte, for some kinds a
// length byte, then command, address, data and a checksum of all that follows the start byte. Until a start
// byte comes, the framer passes over what it hears; once one has come, it takes the bytes that the start or
// the length announces as one frame, whatever they are. So noise may cost the frames after it too: a burst
// that holds a start byte, or a frame whose start was spoilt, makes the framer count through the next ones,
// and it may end in the middle of one and take a byte of its data for a start. A slave that has read the
// line throughout sees just what this sees. The line is never quiet for as long as the framer's own limit
// on a frame, so time plays no part.
#pragma once

#include <optional>

#include "sim/engine/types.h"

namespace zmx::test::campaign {

class TlinkFraming {
 public:
  // The body, when this byte completes a frame whose checksum is good.
  std::optional<sim::Bytes> Feed(sim::u8 byte);

 private:
  enum class State { HUNTING, LENGTH, COLLECTING };

  State state_ = State::HUNTING;
  size_t expected_ = 0;  // Of the frame's bytes after the start and its length: body and checksum.
  sim::u8 sum_ = 0;
  sim::Bytes body_;
};

}  // namespace zmx::test::campaign
