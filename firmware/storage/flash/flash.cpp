#include "storage/flash/flash.h"

#include <utility>

#include "kernel/print.h"
#include "storage/flash/flash_driver.h"

namespace zmx {
namespace {

bool initialised;
u32 base_address;
flash_driver* driver;  // Null until one attaches.

bool usable() {
  if (driver == nullptr) puts("flash accessed before inited");
  return driver != nullptr;
}

}  // namespace

void flash_init(u32 base, u32 /*window_size*/) {
  if (std::exchange(initialised, true)) return;
  puts("flash_init");
  base_address = base;
  for (flash_driver* candidate : {&intel_c3_driver(), &intel_p3x_driver()}) {
    if (!candidate->Attach(base)) continue;
    driver = candidate;
    return;
  }
  puts("warning: no flash driver found");
}

u32 flash_size() { return driver ? driver->Size() : 0; }
u32 flash_block_size(u32 offset) { return driver ? driver->BlockSize(offset) : 0; }
u32 flash_block_start(u32 offset) { return driver ? offset - offset % driver->BlockSize(offset) : 0; }

// Neither family has pages: the whole flash is one.
u32 flash_page_start(u32 /*offset*/) { return 0; }
u32 flash_page_size(u32 /*offset*/) { return flash_size(); }

u32 flash_main_area_start() {
  const u32 small_block = flash_block_size(0);
  u32 offset = 0;
  while (offset < flash_size() && flash_block_size(offset) == small_block) offset += small_block;
  return offset;
}

void flash_unlock_block(u32 offset) {
  if (usable()) driver->UnlockBlock(offset);
}

void flash_lock_block(u32 offset) {
  if (usable()) driver->LockBlock(offset);
}

bool flash_erase_block(u32 offset) { return usable() && driver->EraseBlock(offset); }
bool flash_program(u32 offset, std::span<const u8> data) { return usable() && driver->Program(offset, data); }

// Between operations the parts are left in read-array mode, so the flash is always mapped.
u32 flash_map(u32 offset, u32 /*length*/) { return driver ? base_address + offset : 0; }
void flash_unmap(u32 /*address*/, u32 /*length*/) {}

}  // namespace zmx
