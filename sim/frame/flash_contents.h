// What the factory programs into a boot flash: the image file and the settings. The flash is that of a
// controller that is off.
#pragma once

#include <string>

#include "sim/engine/store.h"

namespace sim {

struct ImageEntry {
  std::string name;
  Bytes body;
};

// The main area of the P3x parts.
inline constexpr size_t IMAGE_OFFSET = 0x40000;

Bytes make_image_file(const std::vector<ImageEntry>& entries);

// Replaces whatever image file lies at that offset.
void write_image_file(const Store& flash, const std::vector<ImageEntry>& entries,
                      size_t offset = IMAGE_OFFSET);

// A small bit stream that the FPGA's model accepts, and the coding in which an image file holds one: two
// equal bytes are followed by the count of further ones.
Bytes fpga_bit_stream();
Bytes run_length_code(ByteView bytes);

// Appends a record to the settings store, where it supersedes any of the same id. Throws
// std::runtime_error when the active block is full.
void write_setting(const Store& flash, u16 id, ByteView data);
void erase_settings(const Store& flash);

}  // namespace sim
