// A buffered stream of bytes: a get area to read from and a put area to write into. Reading and writing stay
// inline until an area is used up; only then is the derived class asked. One thread at a time.
#pragma once

#include <span>

#include "arch/types.h"
#include "base/scope_guard.h"

namespace zmx {

class CStreamBuf : Pinned {
 public:
  // In place of a byte, which is 0 to 255: the input has ended, or the operation failed.
  static constexpr int END = -1;

  virtual bool isOpen() const = 0;
  virtual int sync() = 0;
  virtual void setbuf(std::span<u8> /*area*/) {}

  // Whether the input ended because the rest of it could not be read.
  virtual bool hasFailed() const { return false; }

  // How many bytes can still come, where that is known.
  virtual size_t showmanyc() const { return 0; }

  int sgetc() { return gptr < egptr ? *gptr : underflow(); }  // Looks at the next byte.
  int sbumpc() { return gptr < egptr ? *gptr++ : uflow(); }   // Takes it.
  void sungetc(int ch);                                       // Gives back the one just taken.
  int sputc(int ch);

  // Both return how many bytes they moved.
  size_t sgetn(std::span<u8> destination);
  size_t xsputn(std::span<const u8> source);

 protected:
  CStreamBuf() = default;
  ~CStreamBuf() = default;

  // Refills the get area and returns its first byte without taking it.
  virtual int underflow() { return END; }

  // Makes room in the put area and stores the byte, unless that is END.
  virtual int overflow(int /*ch*/) { return END; }
  virtual int pbackfail(int /*ch*/) { return END; }

  int uflow() { return underflow() == END ? END : *gptr++; }

  void SetGetArea(std::span<u8> area);
  void SetPutArea(std::span<u8> area);

  // The start, the next byte and the end of each area.
  u8* eback = nullptr;
  u8* gptr = nullptr;
  u8* egptr = nullptr;
  u8* pbase = nullptr;
  u8* pptr = nullptr;
  u8* epptr = nullptr;
};

}  // namespace zmx
