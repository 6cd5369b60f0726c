#include "kvml/mem_stream_buf.h"

namespace zmx {

CMemStreamBuf* CMemStreamBuf::Init(std::span<u8> area) {
  if (area.empty()) return nullptr;
  SetGetArea(area.first(0));
  SetPutArea(area);
  return this;
}

CMemStreamBuf* CMemStreamBuf::Open(char mode) {
  if (mode != 'r' && mode != 'w') return nullptr;
  if (mode == 'r') pptr = epptr;
  return this;
}

void CMemStreamBuf::setbuf(std::span<u8> area) {
  if (!isOpen()) Init(area);
}

int CMemStreamBuf::underflow() {
  egptr = pptr;
  return gptr < egptr ? *gptr : END;
}

}  // namespace zmx
