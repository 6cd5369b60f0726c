#include "kvml/stream_buf.h"

namespace zmx {

void CStreamBuf::sungetc(int ch) {
  if (eback < gptr && gptr[-1] == static_cast<u8>(ch)) {
    --gptr;
  } else {
    pbackfail(ch);
  }
}

int CStreamBuf::sputc(int ch) {
  const auto byte = static_cast<u8>(ch);
  if (pptr == epptr) return overflow(byte);
  return *pptr++ = byte;
}

size_t CStreamBuf::sgetn(std::span<u8> destination) {
  size_t count = 0;
  while (count < destination.size() && sgetc() != END) destination[count++] = *gptr++;
  return count;
}

size_t CStreamBuf::xsputn(std::span<const u8> source) {
  size_t count = 0;
  while (count < source.size() && sputc(source[count]) != END) ++count;
  return count;
}

void CStreamBuf::SetGetArea(std::span<u8> area) {
  eback = gptr = area.data();
  egptr = area.data() + area.size();
}

void CStreamBuf::SetPutArea(std::span<u8> area) {
  pbase = pptr = area.data();
  epptr = area.data() + area.size();
}

}  // namespace zmx
