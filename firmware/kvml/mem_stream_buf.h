// A stream over the caller's memory: what has been written to it can be read back.
#pragma once

#include "kvml/stream_buf.h"

namespace zmx {

class CMemStreamBuf final : public CStreamBuf {
 public:
  // Both return the stream, or null for an empty area or an unknown mode.
  CMemStreamBuf* Init(std::span<u8> area);
  CMemStreamBuf* Open(char mode);  // 'r' counts the whole area as written; 'w' leaves it to be.

  std::span<const u8> Written() const { return {pbase, pptr}; }

  bool isOpen() const override { return pbase != nullptr; }
  int sync() override { return 0; }
  void setbuf(std::span<u8> area) override;

 private:
  int underflow() override;
};

}  // namespace zmx
