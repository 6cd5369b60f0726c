/*
 * Moves bytes between a stream's buffer areas and a codec. Reading fills `in_` from the coded
 * stream and decodes into `out_`, the get area; writing gathers plain bytes in `in_`, the put
 * area, and encodes them through `out_`. `attach` comes first, and a writer ends with `finish`,
 * then `close`.
 */
#include "kvml/comp_buf.h"

#include "base/assert.h"
#include "base/c_string.h"
#include "kernel/print.h"

namespace zmx {

ECompBuf::ECompBuf(std::span<u8> in, std::span<u8> out) : in_(in), out_(out) {
  ZMX_ASSERT(!in.empty() && !out.empty());
}

void ECompBuf::attach(CStreamBuf* coded_stream, char mode) {
  coded = coded_stream;
  compress_ = mode != 'r';
  if (compress_) {
    initEncoder();
  } else {
    initDecoder();
  }
  SetPutArea(in_);
  SetGetArea(out_.first(0));
  attached = true;
  ended = failed = false;
}

int ECompBuf::close() {
  if (!attached) {
    printf("ECompBuf::close allready closed(%p)\n", static_cast<void*>(this));
    return -1;
  }
  sync();
  SetGetArea(out_.first(0));
  attached = failed = false;
  ended = true;
  return 0;
}

size_t ECompBuf::showmanyc() const {
  if (gptr < egptr) return static_cast<size_t>(egptr - gptr);
  return ended ? 0 : 1;
}

// Loops because a step may take input and give nothing, as with the four header bytes.
int ECompBuf::underflow() {
  ZMX_ASSERT(!compress_);
  while (gptr == egptr && !ended) DecodeSome();
  return gptr < egptr ? *gptr : END;
}

void ECompBuf::DecodeSome() {
  pptr += coded->sgetn({pptr, epptr});
  const CodecStep step = decode({pbase, pptr}, out_);
  DropInput(step.taken);
  SetGetArea(out_.first(step.produced));

  // The codec had all the input that there is room for, so if it stands still there is no more.
  ended = step.status == CodecStep::Status::INVALID || (step.taken == 0 && step.produced == 0);
  // A codec that stands still on COMPLETE met a proper end, unless the stream below failed; on
  // PARTWAY the input was cut.
  failed = ended && (step.status != CodecStep::Status::COMPLETE || coded->hasFailed());
}

int ECompBuf::overflow(int ch) {
  ZMX_ASSERT(compress_);
  while (pptr > pbase) {
    const CodecStep step = encode({pbase, pptr}, out_);
    DropInput(step.taken);
    if (!WriteOut(step.produced)) return END;
  }
  if (ch != END) *pptr++ = static_cast<u8>(ch);
  return 0;
}

// With 10 bytes held and 7 taken, the last 3 move to the front, where later input joins them.
void ECompBuf::DropInput(size_t count) {
  pptr -= count;
  memmove(pbase, pbase + count, static_cast<size_t>(pptr - pbase));
}

bool EHuffCompBuf::finish() {
  // What is still in the put area has to be coded before the end symbol.
  bool written = sync() == 0;
  while (const size_t count = ahuff_finish(coder_, out_)) written = written && WriteOut(count);
  if (!written) puts("222");
  return written;
}

ELzCompBuf::ELzCompBuf(std::span<u8> in, std::span<u8> out) : ECompBuf(in, out) {
  ZMX_ASSERT(in.size() >= LZ_MIN_BUFFER && out.size() >= LZ_MIN_BUFFER);
}

}  // namespace zmx
