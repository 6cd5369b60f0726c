// Finding an entry of the image file in the boot flash.
#include "storage/flash/image_file.h"

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "base/crc16.h"
#include "sim/frame/flash_contents.h"
#include "tests/support/board.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

// "fpga2" comes before "fpga", so a search that compared only the shorter length would stop at the
// wrong entry. Its empty body also tests stepping over an entry with no data.
const std::vector<sim::ImageEntry> ENTRIES = {
    {"app", sim::Bytes(700, 0x11)}, {"fpga2", {}}, {"fpga", sim::Bytes(513, 0x22)}};
// The file header takes 112 bytes and each entry header 116. That puts the third entry at 112 +
// 116 + 700 + 116 = 1044 and its body at 1160.
constexpr u32 FIRST_ENTRY = 112;
constexpr u32 THIRD_ENTRY = FIRST_ENTRY + 116 + 700 + 116;
constexpr u32 THIRD_BODY = THIRD_ENTRY + 116;

TEST(Crc16, IsTheOneThatPeersUse) {
  EXPECT_EQ(crc16_update(CRC16_INITIAL, "abc", 3), 0xD278);
  // The sum can be carried on from piece to piece with the same result.
  EXPECT_EQ(crc16_update(crc16_update(CRC16_INITIAL, "a", 1), "bc", 2), 0xD278);
}

TEST(ImageFile, FindsAnEntryByItsExactNameInEitherMainArea) {
  Board board;
  const sim::Store& flash = board.top().memories().flash;
  for (const u32 area : {0x40000, 0x20000}) {
    // In the second round this spoils the image that the first round left at 0x40000, so that the
    // one at 0x20000 has to be found. In the first round the new image simply overwrites it.
    flash[0x40000 + 5] ^= 1;
    sim::write_image_file(flash, ENTRIES, area);
    board.Run([&] {
      StartFlash();
      u32 size = 0;
      EXPECT_EQ(image_find("fpga", &size), area + THIRD_BODY);
      EXPECT_EQ(size, 513u);
      for (const char* name : {"FPGA", "fpg", "fpga22"}) EXPECT_EQ(image_find(name, &size), 0u) << name;
    });
  }
}

TEST(ImageFile, DamageOnTheWayToAnEntryHidesIt) {
  using Image = std::span<u8>;
  // Works out the header's checksum again after a change, so that the altered field itself has to
  // be caught and not just a bad checksum.
  const auto seal = [](Image header) {
    store_be16(&header[header.size() - 2], crc16_update(CRC16_INITIAL, header.data(), header.size() - 2));
  };
  const struct {
    const char* what;
    std::function<void(Image)> damage;
    bool found = false;
  } cases[] = {
      {"file header", [](Image image) { image[70] ^= 1; }},
      {"earlier entry header", [](Image image) { image[FIRST_ENTRY + 80] ^= 1; }},
      {"last byte of the body", [](Image image) { image[THIRD_BODY + 512] ^= 1; }},
      {"high half of the CRC word", [&](Image image) { image[108] = 1, seal(image.first(112)); }},
      {"too few entries", [&](Image image) { image[107] = 2, seal(image.first(112)); }},
      {"length beyond the flash",
       [&](Image image) {
         // A length of -116 plus the header's 116 wraps to 0, so a test of the sum alone would
         // accept it.
         store_be32(&image[THIRD_ENTRY + 52], -116u), seal(image.subspan(THIRD_ENTRY, 116));
       }},
      {"another entry's body", [](Image image) { image[FIRST_ENTRY + 116] ^= 1; }, true},
  };

  Board board;
  const sim::Store& flash = board.top().memories().flash;
  board.Run([&] {
    StartFlash();
    for (const auto& test : cases) {
      // A fresh image for each case keeps one case's damage out of the next.
      sim::write_image_file(flash, ENTRIES);
      test.damage(flash.bytes().subspan(sim::IMAGE_OFFSET));
      u32 size = 0;
      EXPECT_EQ(image_find("fpga", &size) != 0, test.found) << test.what;
    }
  });
}

}  // namespace
}  // namespace zmx::test
