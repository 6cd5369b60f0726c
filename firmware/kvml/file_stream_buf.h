// A stream that reads a file in blocks. It is about 41 KB, so it belongs in a static object, not on a stack.
// Whoever opens it closes it.
#pragma once

#include <array>
#include <string_view>

#include "base/bounded_string.h"
#include "base/in_place.h"
#include "kvml/stream_buf.h"
#include "storage/files/files.h"

namespace zmx {

class CFileStreamBuf final : public CStreamBuf {
 public:
  // The two are joined as they are. A path that is too long opens nothing.
  void SetPath(std::string_view directory, std::string_view name = {});

  // The stream, or null when the mode is not 'r' or the file cannot be opened. It then reads as empty.
  CFileStreamBuf* Open(char mode);
  void Close();

  // Reading goes on from this offset in the file.
  void SetPosition(u32 offset);

  bool isOpen() const override { return eback != nullptr; }  // From `SetPath` on, with or without a file.
  bool hasFailed() const override { return readFailed; }
  int sync() override { return 0; }

 private:
  static constexpr u32 BLOCK_SIZE = 8192;

  int underflow() override;

  BoundedString<255> path;
  u32 fileSize = 0;
  u32 position = 0;  // Of the next block.
  bool isFileOpen = false;
  bool readFailed = false;
  std::array<u8, BLOCK_SIZE> buffer;
  NeverDestroyed<FileSysFile> file;
};

}  // namespace zmx
