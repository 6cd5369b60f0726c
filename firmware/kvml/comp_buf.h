// Streams that sit on another, the coded stream, and decode what is read from it or encode what is written to
// it. A compressed file is read through two: file, `EHuffCompBuf`, `ELzCompBuf`, parser.
#pragma once

#include "kvml/adaptive_huffman.h"
#include "kvml/lz_window.h"
#include "kvml/stream_buf.h"

namespace zmx {

class ECompBuf : public CStreamBuf {
 public:
  // Mode 'r' decodes and any other encodes, from a fresh start.
  void attach(CStreamBuf* coded_stream, char mode);

  // A writer calls this before `close`. False when the coded stream would not take everything.
  virtual bool finish() { return sync() == 0; }

  // 0, or -1 when it was not attached.
  int close();

  // What came before the end, or before damage, can still be read.
  bool isOpen() const override { return attached && (gptr < egptr || !ended); }
  bool hasFailed() const override { return failed; }
  size_t showmanyc() const override;
  int sync() override { return compress_ ? overflow(END) : 0; }

 protected:
  // The caller keeps both buffers: `in` is what the codec takes from, and `out` what it produces into.
  ECompBuf(std::span<u8> in, std::span<u8> out);
  ~ECompBuf() = default;

  virtual void initEncoder() = 0;
  virtual void initDecoder() = 0;
  virtual CodecStep encode(std::span<const u8> in, std::span<u8> out) = 0;
  virtual CodecStep decode(std::span<const u8> in, std::span<u8> out) = 0;

  // Passes the first bytes of `out_` on to the coded stream.
  bool WriteOut(size_t count) { return coded->xsputn(out_.first(count)) == count; }

  const std::span<u8> in_;
  const std::span<u8> out_;

 private:
  int underflow() override;
  int overflow(int ch) override;
  void DecodeSome();
  void DropInput(size_t count);

  CStreamBuf* coded = nullptr;
  bool compress_ = false;
  bool attached = false;
  bool ended = true;
  bool failed = false;
};

class EHuffCompBuf final : public ECompBuf {
 public:
  EHuffCompBuf(std::span<u8> in, std::span<u8> out) : ECompBuf(in, out) {}

  bool finish() override;

 private:
  void initEncoder() override { ahuff_init_encoder(coder_); }
  void initDecoder() override { ahuff_init_decoder(coder_); }
  CodecStep encode(std::span<const u8> in, std::span<u8> out) override {
    return ahuff_encode(coder_, in, out);
  }
  CodecStep decode(std::span<const u8> in, std::span<u8> out) override {
    return ahuff_decode(coder_, in, out);
  }

  AdaptiveHuffman coder_;
};

// Over 64 KB, for its window.
class ELzCompBuf final : public ECompBuf {
 public:
  ELzCompBuf(std::span<u8> in, std::span<u8> out);

 private:
  void initEncoder() override { lzwin_init_encoder(window_); }
  void initDecoder() override { lzwin_init_decoder(window_); }
  CodecStep encode(std::span<const u8> in, std::span<u8> out) override {
    return lzwin_encode(window_, in, out);
  }
  CodecStep decode(std::span<const u8> in, std::span<u8> out) override {
    return lzwin_decode(window_, in, out);
  }

  LzWindow window_;
};

}  // namespace zmx
