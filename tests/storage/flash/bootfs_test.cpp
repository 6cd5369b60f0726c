// The one-file store of "[boot]".
#include "storage/flash/bootfs.h"

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "kernel/time_of_day.h"
#include "sim/board/boot_flash.h"
#include "sim/frame/flash_contents.h"
#include "storage/files/files.h"
#include "storage/files/mount_table.h"
#include "storage/flash/image_file.h"
#include "tests/support/board.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

// Flash offset of the store's record, which starts with the file's name and has its size 64 bytes
// in.
constexpr u32 RECORD = 0xF00000;

class BootFs : public testing::Test {
 protected:
  // The clock is set before mounting because the default file is stamped with the time at the
  // mount. The handle lives inside the board's run, so it is closed while the flash is still in
  // service, and `file` must not be used after the job.
  void Run(const Board::Job& job) {
    board.Run([&] {
      const timeval now{.tv_sec = 1'800'000'000};  // 15 January 2027, 08:00.
      settimeofday(&now);
      StartFlash();
      fs_init();
      fs_mount_boot();
      FileSysFile handle;
      file = &handle;
      job();
    });
  }

  // A failure is recorded but does not stop the test, so the entry returned may be empty.
  static FileSysDirEntry Stat(const char* path) {
    FileSysDirEntry entry;
    EXPECT_EQ(fs_stat(path, &entry), 0) << path;
    return entry;
  }

  Board board;
  // The reference is const but the bytes can still be written, which is how tests plant earlier
  // contents.
  const sim::Store& flash = board.top().memories().flash;
  FileSysFile* file = nullptr;
};

TEST_F(BootFs, StartsWithOneDefaultFile) {
  Run([&] {
    FileSysDirEntry entry;
    ASSERT_EQ(fs_opendir(file, "[boot]/"), 0);
    ASSERT_EQ(fs_readdir(file, &entry), 0);
    EXPECT_EQ(entry.name.view(), "app");
    EXPECT_EQ(entry.size, BOOTFS_DATA_SIZE);
    EXPECT_EQ(entry.attributes, FILE_SYSTEM);
    EXPECT_EQ(entry.written, (FileStamp{{2027, 1, 15}, {8, 0, 0}}));
    EXPECT_EQ(fs_readdir(file, &entry), -1);

    // Names match without regard to case.
    EXPECT_EQ(fs_open(file, "[boot]/APP"), 0);
    EXPECT_EQ(fs_open(file, "[boot]/other"), -1);
    EXPECT_EQ(fs_stat("[boot]/other", &entry), -2);
    EXPECT_EQ(fs_remove("[boot]/app"), -1);
  });
  EXPECT_STREQ(reinterpret_cast<const char*>(&flash[RECORD]), "app");
  // The fields are big-endian words. The size is at 64, and the year, day and hour that Run set
  // are at 68, 100 and 116.
  for (const auto& [offset, word] :
       {std::pair(64, BOOTFS_DATA_SIZE), {68, 2027}, {100, 15}, {116, 8}, {128, 0x20000000}})
    EXPECT_EQ(load_be32(&flash[RECORD + offset]), word) << offset;
}

TEST_F(BootFs, AnUploadReplacesTheImageAndOutlastsARestart) {
  sim::Bytes body(0x48000);  // More than a block.
  // i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts the pattern, so data that
  // lands in the wrong place is noticed.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<u8>(i * 7 + i / 251);
  const sim::Bytes image = sim::make_image_file({{"new", body}});
  const auto size = static_cast<int>(image.size());
  // Programming can clear bits but not set them, so this zero stays unless the upload erases the
  // block before writing to it.
  flash[0x80010] = 0;  // What an earlier image left in the second block.

  Run([&] {
    ASSERT_EQ(fs_create(file, "[boot]/v31.img"), 0);
    // Pieces of 1460 bytes do not line up with flash blocks, and the last one is shorter.
    for (int done = 0; done < size; done += 1460)
      ASSERT_EQ(fs_write(file, &image[done], 1, std::min(1460, size - done)), std::min(1460, size - done));
    EXPECT_EQ(fs_close(file), 0);
    EXPECT_EQ(fs_set_times("[boot]/v31.img", {{2030, 2, 3}, {4, 5, 6}}), 0);
  });
  // What is checked next has to come from the flash.
  board.PowerCycle();
  Run([&] {
    u32 length = 0;
    // The uploaded file is itself the image, so its entry can be found without any further step.
    EXPECT_NE(image_find("new", &length), 0u);
    EXPECT_EQ(fs_open(file, "[boot]/app"), -1);
    // Run has set the clock to 2027 again; mounting an existing file must not give it a new stamp.
    EXPECT_EQ(Stat("[boot]/v31.img").written, (FileStamp{{2030, 2, 3}, {4, 5, 6}}));

    sim::Bytes read(image.size() + 10);
    ASSERT_EQ(fs_open(file, "[boot]/v31.img"), 0);
    // A position past the end can be set, but reading there gives nothing. The longer read below
    // stops at the file's own size, not at that of the data area.
    fs_seek(file, size + 1, FS_SEEK_SET);
    EXPECT_EQ(fs_read(file, read.data(), 1, 10), 0);
    fs_seek(file, 0, FS_SEEK_SET);
    EXPECT_EQ(fs_read(file, read.data(), 1, size + 10), size);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), read.begin()));

    // Setting the times of the volume itself, with no file named, brings back the default file at
    // its full size.
    EXPECT_EQ(fs_set_times("[boot]", {{2030, 2, 3}, {}}), 0);
    EXPECT_EQ(Stat("[boot]/app").size, BOOTFS_DATA_SIZE);
  });
}

TEST_F(BootFs, StaysInsideItsDataArea) {
  // The length of 4 makes the view include the zero that ends the name.
  std::ranges::copy(std::string_view("big\0", 4), &flash[RECORD]);  // Its size reads 0xFFFFFFFF.
  Run([&] {
    EXPECT_EQ(Stat("[boot]/big").size, BOOTFS_DATA_SIZE);
    const sim::Bytes zeros(0x100);
    ASSERT_EQ(fs_create(file, "[boot]/x"), 0);
    fs_seek(file, BOOTFS_DATA_SIZE - 0x80, FS_SEEK_SET);
    // The position is 0x80 short of the end, so half of the 0x100 bytes fit and the next write
    // finds no room.
    EXPECT_EQ(fs_write(file, zeros.data(), 1, 0x100), 0x80);
    EXPECT_EQ(fs_write(file, zeros.data(), 1, 0x100), 0);
    // Zeros written past the data area would have cleared this letter. It still belongs to the old
    // name because "x" has not been closed.
    EXPECT_EQ(flash[RECORD], 'b');
  });
}

TEST_F(BootFs, ReportsFlashErrors) {
  Run([&] {
    board.top().boot_flash().Inject(sim::BootFlash::Fault::ERROR, 0, sim::BootFlash::FOR_GOOD);
    EXPECT_EQ(fs_set_times("[boot]/app", {{2030, 2, 3}, {}}), -3);
    // Creating a file succeeds even though the flash fails; the error shows up in the write count
    // and again on closing.
    ASSERT_EQ(fs_create(file, "[boot]/x"), 0);
    EXPECT_EQ(fs_write(file, "data", 1, 4), 0);
    EXPECT_EQ(fs_close(file), -2);
  });
}

TEST_F(BootFs, RefusesUploadsToASmallFlash) {
  board.top().boot_flash().Fit({.family = sim::BootFlash::Family::C3, .device = 0x88C5});
  Run([&] { EXPECT_EQ(fs_create(file, "[boot]/x"), -1); });
  // The refusal comes before any erase or programming, and mounting has not touched the flash
  // either.
  EXPECT_EQ(board.top().boot_flash().operations(), 0u);
}

}  // namespace
}  // namespace zmx::test
