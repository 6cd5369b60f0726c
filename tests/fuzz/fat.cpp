// FAT volumes. A record is a sector's number, in two bytes, and its contents; all else on the medium is zero.
// Whatever mounts is listed, read, written and emptied.
#include <map>

#include "base/bytes.h"
#include "sim/peers/packets.h"
#include "storage/ata/media.h"
#include "storage/fat/fat_driver.h"
#include "tests/fuzz/entry_point.h"
#include "tests/support/board.h"
#include "tests/support/card_image.h"

namespace zmx::test::fuzz {
namespace {

constexpr size_t SECTOR_SIZE = 512;
// Twice the card's kilobytes, for every input. A record's number has two bytes, so records reach
// only the first 65536 of these sectors.
constexpr u32 SECTORS = FAT32_CARD.kilobytes * 1024 / SECTOR_SIZE;
constexpr size_t MOST_SECTORS = 64;
constexpr size_t MOST_ENTRIES = 12;
constexpr int DEEPEST_FOLDER = 2;

// A disk in memory that keeps only the sectors that were loaded or written.
class SparseDisk final : public Transport {
 public:
  void Load(Input input) {
    sectors_.clear();
    for (Input record : records_of(input, MOST_SECTORS)) {
      const u32 number = take_number(record, 2);
      // A later record for the same sector replaces the earlier one. A short one is kept short,
      // and Start() supplies the zeros.
      sectors_[number] = record.substr(0, SECTOR_SIZE);
    }
  }

  // Serves the whole request before it returns. A command other than SCSI_WRITE is taken as a
  // read.
  int Start(scb* block) override {
    const u32 first = load_be32(&block->command[SCSI_SECTOR_OFFSET]);
    block->actual = load_be16(&block->command[SCSI_COUNT_OFFSET]);
    for (u32 i = 0; i < block->actual; ++i) {
      const std::span<u8> buffer = block->segments[0].subspan(i * SECTOR_SIZE, SECTOR_SIZE);
      if (block->command[0] == SCSI_WRITE) {
        sectors_[first + i] = sim::text_of(buffer);
        continue;
      }
      // Cleared first, since the sector may be absent or shorter than 512 bytes.
      std::ranges::fill(buffer, 0);
      if (const auto found = sectors_.find(first + i); found != sectors_.end())
        std::ranges::copy(found->second, buffer.begin());
    }
    ioxpt_complete(block);
    ioxpt_signal_any();
    return 0;
  }

 private:
  std::map<u32, std::string> sectors_;
};

SparseDisk disk;
media medium = {.num_sec = SECTORS};
FatVolume volume;
FatDriver driver(volume);
// The one state for files and folders alike, so only one can be in use at a time.
FileState state;
std::array<u8, 1500> buffer;

void write(const std::string& path) {
  if (driver.Create(state, path.c_str()) != 0) return;
  // The inner write runs first, and its result is where the outer one starts. After a full 1500
  // bytes, that is byte 476 of the third sector, so the second write begins inside a sector.
  driver.Write(state, driver.Write(state, 0, buffer), buffer);
  driver.Close(state);
}

void read(const std::string& path) {
  if (driver.Open(state, path.c_str()) != 0) return;
  const u32 size = driver.Size(state);
  // The start, the last byte, then back to the middle. In an empty file size - 1 wraps to the
  // largest u32, a position far past the end, where nothing may be read.
  for (const u32 position : {0u, size - 1, size / 2})
    EXPECT_LE(driver.Read(state, position, buffer), position < size ? size - position : 0);
  driver.Close(state);
}

std::vector<FileSysDirEntry> list(const std::string& folder) {
  std::vector<FileSysDirEntry> entries;
  if (driver.OpenDir(state, (folder + "/").c_str()) != 0) return entries;
  FileSysDirEntry entry;
  // Stops at MOST_ENTRIES too, so a damaged folder that goes on and on cannot hold up the run.
  for (u32 position = 0; entries.size() < MOST_ENTRIES;) {
    const u32 step = driver.ReadDir(state, position, entry);
    if (step == 0 || step == FileSysDriver::UNREADABLE) break;
    position += step;
    entries.push_back(entry);
  }
  return entries;
}

// NOLINTNEXTLINE(misc-no-recursion): it ends at DEEPEST_FOLDER.
void exercise(const std::string& folder, int depth) {
  // The list is complete before anything else happens, since the calls below reuse `state`. It
  // also leaves out the file and folder that are added next.
  const std::vector<FileSysDirEntry> entries = list(folder);
  write(folder + "/A long new name.text");
  driver.MakeDir((folder + "/NEW").c_str());
  for (FileSysDirEntry entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;  // The file interface refuses these.
    const std::string path = folder + "/" + entry.name.c_str();
    // Overwrites the loop's copy, so the kind and size used below are those that Stat() gives.
    driver.Stat(path.c_str(), entry);
    if (!entry.IsDirectory()) {
      read(path);
      driver.SetTimes(path.c_str(), {{2026, 1, 2}, {3, 4, 6}});
      // The input thus decides through the size whether a file is written over. In the seeds
      // TWO.BIN, of 512 + 3 = 515 bytes, is; the other file, of 4 bytes, is not.
      if (entry.size % 2 != 0) write(path);
    } else if (depth < DEEPEST_FOLDER) {
      exercise(path, depth + 1);
    }
    driver.Remove(path.c_str(), entry.IsDirectory() ? EntryKind::DIRECTORY : EntryKind::FILE);
  }
}

Board* board_with_disk() {
  auto* const board = new Board;
  board->Run([] {
    ioxpt_init();
    medium.transport = static_cast<u8>(ioxpt_register(&disk));
  });
  return board;
}

std::string record(size_t number, std::string contents) {
  // Trailing zeros are dropped, as Start() puts them back. In a sector of zeros nothing is found,
  // npos + 1 is 0 and everything goes, so seed() leaves that sector out.
  contents.erase(contents.find_last_not_of('\0') + 1);
  if (contents.empty()) return "";
  return std::string{static_cast<char>(number >> 8), static_cast<char>(number)} + contents;
}

std::string seed(const CardKind& kind, size_t first_sector) {
  const CardImage card(kind);
  card.Tool("mmd", "::/folder");
  card.Write("/folder/A long name.kvml", "text");
  card.Write("/TWO.BIN", std::string(SECTOR_SIZE, '\0') + "odd");

  std::vector<std::string> records;
  // A volume that does not start at sector 0 needs a partition table there. Its first entry is at
  // byte 446 and the signature at 510. Only the lowest byte of the start is filled in, so
  // `first_sector` must be below 256.
  if (first_sector != 0) {
    std::string partition_table(SECTOR_SIZE, '\0');
    partition_table.replace(446, 16,
                            {0, 0, 0, 0, 6, 0, 0, 0, static_cast<char>(first_sector), 0, 0, 0, 0, 0, 1, 0});
    records.push_back(record(0, partition_table.replace(510, 2, "\x55\xAA")));
  }
  for (size_t number = 0; number < card.bytes().size() / SECTOR_SIZE; ++number) {
    const std::string contents = sim::text_of(card.bytes().subspan(number * SECTOR_SIZE, SECTOR_SIZE));
    if (std::string next = record(first_sector + number, contents); !next.empty()) records.push_back(next);
  }
  return joined(records);
}

}  // namespace

void run_fat(Input input) {
  // Made on the first input and kept for all later ones, so the disk is registered once. Load()
  // replaces the contents each time.
  static Board* const board = board_with_disk();
  disk.Load(input);
  board->Run(
      [] {
        // A volume that is refused ends the input without a failure.
        if (fat_mount(&medium, volume) == 0) exercise("", 0);
      },
      10min);
}

Seeds fat_seeds() {
  return {seed(FAT12_CARD, 0), seed(FAT16_CARD, 0), seed(FAT16_CARD, 63), seed(FAT32_CARD, 0)};
}

}  // namespace zmx::test::fuzz
