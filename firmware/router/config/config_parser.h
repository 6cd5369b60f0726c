// Reads a frame configuration file into a record. Objects, keys and numbers that it has no use for are passed
// over; only a file that is missing or breaks the grammar fails. Too large for a stack.
#pragma once

#include "kvml/file_stream_buf.h"
#include "kvml/semantics.h"
#include "router/config/frame_config.h"
#include "router/config/signal_exception.h"

namespace zmx {

class ConfigParser final : public Semantics {
 public:
  // Both start from the defaults and leave the record invalid; after a failure it holds part of the file.
  bool Load(const char* path, CZMXFrameConfig* config);
  bool Load(CStreamBuf& stream, CZMXFrameConfig* config);

 private:
  void Begin(CZMXFrameConfig* config);
  bool ParseFile(const char* path);

  void objectBegin() override;
  void objectEnd() override;
  void attribute(const char* key, const char* eq, const char* value) override;

  CZMXFrameConfig* record = nullptr;
  u32 currentSubFrame = 0;  // Cards belong to the last `SubFrame` met, even after it has closed.
  u32 largestSubFrame = 0;
  SignalException pendingException;
  CFileStreamBuf file_;
};

}  // namespace zmx
