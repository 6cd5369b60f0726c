/*
 * Picks a driver by the name's prefix and records it in the file, so that later reads and the
 * close go to the same driver with the same state.
 */
#include "storage/files/ufile.h"

#include <string_view>

#include "storage/flash/bffs.h"

namespace zmx {
namespace {

// The state of an image-file entry is its boot-flash slot.
constexpr UfileDriver BOOT_FLASH_DRIVER = {
    .open = [](UfileState& state,
               const char* name) { return (state.Make<int>() = bf_open(name)) < 0 ? -1 : 0; },
    .close = [](UfileState& state) { bf_close(state.As<int>()); },
    .read =
        [](UfileState& state, u32 offset, std::span<u8> buffer) {
          // Each read carries its own offset, so the slot's position is set every time and need
          // not be kept between calls.
          bf_seek(state.As<int>(), offset);
          return bf_read(state.As<int>(), buffer.data(), static_cast<u32>(buffer.size()));
        },
};

constexpr struct {
  std::string_view prefix;
  const UfileDriver* driver;
} DRIVERS[] = {
    {"bffs:", &BOOT_FLASH_DRIVER},
    {"ftp:", &FTP_FILE_DRIVER},
    {"", &BOOT_FLASH_DRIVER},
};

}  // namespace

int ufile_open(ufile* file, const char* name) {
  // The first match wins and the empty prefix matches any name, so its row must stay last; it also
  // ends the loop. "bffs:logo" is opened as "logo", and so is plain "logo".
  const auto* row = DRIVERS;
  while (!std::string_view(name).starts_with(row->prefix)) ++row;
  const int result = row->driver->open(file->state, name + row->prefix.size());
  file->driver = result == 0 ? row->driver : nullptr;
  return result;
}

int ufile_read(ufile* file, u32 offset, void* buffer, u32 length) {
  if (file->driver == nullptr) return -1;
  return file->driver->read(file->state, offset, {static_cast<u8*>(buffer), length});
}

void ufile_close(ufile* file) {
  if (file->driver != nullptr) file->driver->close(file->state);
  file->driver = nullptr;
}

}  // namespace zmx
