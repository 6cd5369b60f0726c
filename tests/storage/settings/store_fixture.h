// A board whose settings area starts erased, with the records as strings.
#pragma once

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "sim/board/boot_flash.h"
#include "sim/frame/flash_contents.h"
#include "storage/settings/settings.h"
#include "tests/support/board.h"
#include "tests/support/storage.h"

namespace zmx::test {

inline const std::string ABSENT = "(absent)";

// For jobs.
inline int Write(u16 id, std::string_view text) { return settings_write(text.data(), text.size(), id); }
inline int Erase(u16 id) { return nv_erase(id, SETTINGS_DELAY_MS, SETTINGS_LATEST_MS); }
inline std::string Read(u16 id) {
  std::string text(0xFFFF, '\0');
  const int length = settings_read(text.data(), text.size(), id);
  return length < 0 ? ABSENT : text.substr(0, length);
}

class StoreFixture : public testing::Test {
 protected:
  using Fault = sim::BootFlash::Fault;

  StoreFixture() { sim::erase_settings(memory); }

  // Switches off and on, loads the store and runs the job. False when the power was cut meanwhile.
  bool TryAfterRestart(const Board::Job& job) {
    board.PowerCycle();
    return board.TryRun([&] {
      StartSettings();
      job();
    });
  }
  void AfterRestart(const Board::Job& job) { EXPECT_TRUE(TryAfterRestart(job)); }

  std::span<u8> area() const { return memory.bytes().last(2 * NV_BLOCK_SIZE); }
  std::span<u8> block(size_t index) const { return area().subspan(index * NV_BLOCK_SIZE, NV_BLOCK_SIZE); }
  void Provide(u16 id, std::string_view text) const { sim::write_setting(memory, id, bytes_of(text)); }

  // Fills the active block with superseded copies of one record, so that only `room` bytes are left.
  static constexpr u16 FILLER = 900;
  void FillUpTo(size_t room) const {
    const std::span<u8> active = block(block(1)[0] == 0xF9 ? 1 : 0);
    const auto free = static_cast<size_t>(
        std::ranges::find_if(active.rbegin(), active.rend(), [](u8 byte) { return byte != 0xFF; }) -
        active.rbegin());
    size_t left = free - room - (6 + 1);
    for (; left > 60'006; left -= 50'006) Provide(FILLER, std::string(50'000, 'f'));
    Provide(FILLER, std::string(left - 6, 'f'));
    Provide(FILLER, "f");
  }

  Board board;
  const sim::Store& memory = board.top().memories().flash;
  sim::BootFlash& flash = board.top().boot_flash();
};

}  // namespace zmx::test
