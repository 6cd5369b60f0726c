/*
 * Gives tests a board with an optional card, and helpers that go through the firmware's file
 * calls. The volumes are started by a job at construction and again after each restart, because a
 * power cycle loses them.
 */
#include "tests/support/files.h"

#include <algorithm>

#include "kernel/timeout.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

Setup setup_with(const CardImage* card) {
  Setup setup = one_controller();
  setup.prepare = [card](Slot, sim::Memories& memories) {
    // Without a card the slot gets an empty store.
    memories.compact_flash = card != nullptr ? card->Map() : sim::Store();
  };
  return setup;
}

}  // namespace

FileBoard::FileBoard(const CardImage* card) : Board(setup_with(card)) { StartVolumes(); }

void FileBoard::Restart() {
  PowerCycle();
  StartVolumes();
}

void FileBoard::StartVolumes() {
  Run([] {
    StartDisk();
    // Polls every 50 ms until the card is mounted. After two seconds it goes on regardless, so a
    // board without a card still starts.
    for (int waited = 0; waited < 2000 && !card_is_mounted(); waited += 50) sleep_ms(50);
  });
}

bool card_is_mounted() {
  FileSysFile root;
  return fs_opendir(&root, "[cflash]/") == FS_OK;
}

bool write_file(const std::string& path, std::string_view contents, size_t chunk) {
  FileSysFile file;
  if (fs_create(&file, path.c_str()) != FS_OK) return false;
  // Ten bytes in chunks of four are written as 4, 4 and 2; a short write counts as failure.
  for (size_t at = 0; at < contents.size(); at += chunk) {
    const auto count = static_cast<u32>(std::min(chunk, contents.size() - at));
    if (fs_write(&file, &contents[at], 1, count) != static_cast<int>(count)) return false;
  }
  return fs_close(&file) == FS_OK;
}

std::optional<std::string> read_file(const std::string& path, size_t chunk) {
  FileSysFile file;
  if (fs_open(&file, path.c_str()) != FS_OK) return std::nullopt;
  std::string contents;
  std::string piece(chunk, '\0');
  while (const int count = fs_read(&file, piece.data(), 1, static_cast<u32>(chunk)))
    contents.append(piece, 0, count);
  // The position at the end must equal the number of bytes read, which checks the file's size
  // against its contents.
  fs_seek(&file, 0, FS_SEEK_END);
  if (fs_tell(&file) != contents.size()) return std::nullopt;
  return contents;
}

Names list_names(const std::string& path) {
  FileSysFile directory;
  Names names;
  // A directory that cannot be opened gives the same empty list as one without entries.
  if (fs_opendir(&directory, path.c_str()) != FS_OK) return names;
  for (FileSysDirEntry entry; fs_readdir(&directory, &entry) == FS_OK;) names.emplace_back(entry.name.view());
  return names;
}

}  // namespace zmx::test
