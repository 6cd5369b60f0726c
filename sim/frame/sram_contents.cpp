/*
 * Fills in the route table as 16-bit big-endian words: a signature, a version, then a source and a
 * mode for each destination. The two tables adjoin, since the 1744 sources from word 32 end just
 * before word 1776.
 */
#include "sim/frame/sram_contents.h"

#include <string_view>

namespace sim {
namespace {

constexpr std::string_view SIGNATURE = "ZMX-FC";
constexpr size_t VERSION_WORD = 9;
constexpr size_t SOURCE_WORDS = 32;
constexpr size_t MODE_WORDS = 1776;
constexpr unsigned FIRST_MONITOR = 1728;
constexpr unsigned DESTINATIONS = 1744;

constexpr u16 TABLE_VERSION = 4;
constexpr u16 NO_SOURCE = 0xFFFF;
constexpr u16 MANUAL_MAIN = 0;
constexpr u16 AUTOMATIC_MAIN = 3;

}  // namespace

void write_commissioned_routes(Store& sram, unsigned outputs) {
  const auto write = [&](size_t word, u16 value) { store_be(&sram[2 * word], 2, value); };
  // Each character takes a whole word.
  for (size_t i = 0; i < SIGNATURE.size(); ++i) write(i, static_cast<u16>(SIGNATURE[i]));
  write(VERSION_WORD, TABLE_VERSION);
  for (unsigned destination = 0; destination < DESTINATIONS; ++destination) {
    // Sources count from 0, so 0 is input 1.
    write(SOURCE_WORDS + destination, destination < outputs ? 0 : NO_SOURCE);
    write(MODE_WORDS + destination, destination < FIRST_MONITOR ? AUTOMATIC_MAIN : MANUAL_MAIN);
  }
}

}  // namespace sim
