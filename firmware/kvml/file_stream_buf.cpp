/*
 * Reads a file block by block through one buffer, whose get area `underflow` refills;
 * `SetPosition` only notes the offset and empties that area, so the next read starts there.
 */
#include "kvml/file_stream_buf.h"

#include <algorithm>

namespace zmx {

void CFileStreamBuf::SetPath(std::string_view directory, std::string_view name) {
  Close();
  // Cut short, it could name another file.
  if (!path.Assign(directory) || !path.Append(name)) path.Clear();
}

CFileStreamBuf* CFileStreamBuf::Open(char mode) {
  if (mode != 'r') return nullptr;
  Close();
  if (fs_open(file.get(), path.c_str()) != FS_OK) return nullptr;
  isFileOpen = true;
  readFailed = fs_seek(file.get(), 0, FS_SEEK_END) != FS_OK;
  fileSize = fs_tell(file.get());
  return this;
}

void CFileStreamBuf::Close() {
  if (isFileOpen) fs_close(file.get());
  isFileOpen = readFailed = false;
  SetPosition(0);
}

void CFileStreamBuf::SetPosition(u32 offset) {
  position = offset;
  SetGetArea(std::span(buffer).first(0));
}

int CFileStreamBuf::underflow() {
  if (!isFileOpen || readFailed || position >= fileSize) return END;

  // `Open` left the file at its end and `SetPosition` does not move it, hence a seek for each
  // block.
  fs_seek(file.get(), static_cast<s32>(position), FS_SEEK_SET);
  const int count = fs_read(file.get(), buffer.data(), 1, std::min(BLOCK_SIZE, fileSize - position));
  // `position` is below `fileSize` here, so getting nothing is a failure and not the end.
  if (count <= 0) {
    readFailed = true;
    return END;
  }
  position += static_cast<u32>(count);
  SetGetArea(std::span(buffer).first(static_cast<size_t>(count)));
  return *gptr;
}

}  // namespace zmx
