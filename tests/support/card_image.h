// A compact flash in a temporary file, made and judged by other systems' tools: dosfstools and mtools.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "sim/engine/store.h"

namespace zmx::test {

struct CardKind {
  const char* name;
  size_t kilobytes;
  const char* mkfs_options;  // Null leaves the card blank.
};

// Small clusters make for long chains and growing directories at little cost.
inline constexpr CardKind FAT12_CARD = {"Fat12", 1440, "-F 12 -s 1 -r 224"};
inline constexpr CardKind FAT16_CARD = {"Fat16", 20 << 10, "-F 16 -s 1"};
inline constexpr CardKind FAT32_CARD = {"Fat32", 34 << 10, "-F 32 -s 1"};

class CardImage : sim::Pinned {
 public:
  explicit CardImage(const CardKind& kind);
  ~CardImage();

  // All mappings share their bytes with the file.
  sim::Store Map() const { return sim::Store::MapFile(file_); }
  std::span<sim::u8> bytes() const { return mapping_.bytes(); }

  // Where the first partition starts; 0 on a card without a partition table.
  size_t VolumeOffset() const;

  // What fsck.fat has to say; empty when it is content.
  std::string Check() const;

  // Through mtools. Paths start at the volume's root, as in "/dir/name".
  std::optional<std::string> Read(const std::string& path) const;
  void Write(const std::string& path, const std::string& contents) const;
  void Tool(const std::string& tool, const std::string& arguments) const;

  // The first directory entry that has these eleven bytes as its name.
  std::span<sim::u8> EntryNamed(std::string_view short_name) const;

 private:
  std::string Mtools(const std::string& tool) const;

  std::filesystem::path folder_;
  std::filesystem::path file_;
  sim::Store mapping_;
};

}  // namespace zmx::test
