/*
 * Passes profiling data through one static file handle, in the order open, write, close; the data
 * counts as stored only once closing succeeds.
 */
#include "storage/files/gmon.h"

#include "storage/files/files.h"

namespace zmx {
namespace {

NeverDestroyed<FileSysFile> output;

}  // namespace

bool gmon_open() { return fs_create(output.get(), "[cflash]/gmon.out") == FS_OK; }

bool gmon_write(const void* data, u32 size) {
  return static_cast<u32>(fs_write(output.get(), data, 1, size)) == size;
}

bool gmon_close() { return fs_close(output.get()) == FS_OK; }

}  // namespace zmx
