/*
 * Makes a card image in a temporary folder and works on it from two sides: through a mapping of
 * the file, and through shell commands that run dosfstools and mtools on the same file. The
 * commands leave their output in files in that folder, from which the results are read back. The
 * offset of the volume is taken from the mapping at each use, so a partition table written later
 * is respected.
 */
#include "tests/support/card_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zmx::test {
namespace {

constexpr size_t SECTOR_SIZE = 512;
constexpr size_t ENTRY_SIZE = 32;

bool succeeds(const std::string& command) {
  // The file system tools often live in the sbin folders, which an ordinary user's path may lack.
  return std::system(("export PATH=\"$PATH:/usr/sbin:/sbin\" LC_ALL=C.UTF-8; " + command).c_str()) == 0;
}

std::string contents_of(const std::filesystem::path& file) {
  return (std::stringstream() << std::ifstream(file, std::ios::binary).rdbuf()).str();
}

// The shell takes everything between single quotes literally, so a path must not contain one
// itself.
std::string in_quotes(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::filesystem::path new_folder() {
  std::string name = std::filesystem::temp_directory_path() / "zmx-card-XXXXXX";
  // Replaces the X's in place, so the string has to be writable.
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make " + name);
  return name;
}

}  // namespace

CardImage::CardImage(const CardKind& kind) : folder_(new_folder()), file_(folder_ / "card.img") {
  std::ofstream(file_).close();
  std::filesystem::resize_file(file_, kind.kilobytes * 1024);
  if (kind.mkfs_options != nullptr) {
    EXPECT_TRUE(
        succeeds(std::string("mkfs.fat ") + kind.mkfs_options + " " + in_quotes(file_) + " >/dev/null"));
  }
  // Mapped last, when the file has its final size.
  mapping_ = Map();
}

CardImage::~CardImage() { std::filesystem::remove_all(folder_); }

size_t CardImage::VolumeOffset() const {
  constexpr size_t FIRST_PARTITION_START = 454;
  size_t sector = 0;
  // Reads four bytes from the highest down, as the number is little-endian: 00 08 00 00 gives
  // sector 2048, which is byte 1,048,576.
  for (size_t i = 4; i-- > 0;) sector = sector << 8 | bytes()[FIRST_PARTITION_START + i];
  return sector * SECTOR_SIZE;
}

std::string CardImage::Check() const {
  // fsck.fat cannot skip a partition table. Only the start is copied: the rest of a large card is untouched.
  std::filesystem::path volume = file_;
  if (const size_t offset = VolumeOffset(); offset != 0) {
    volume = folder_ / "volume.img";
    const std::span<sim::u8> rest = bytes().subspan(offset);
    std::ofstream(volume, std::ios::binary)
        .write(reinterpret_cast<const char*>(rest.data()), std::min<std::streamsize>(rest.size(), 16 << 20));
    // Restores the full size that the volume claims to have; what was not copied reads as zeros.
    std::filesystem::resize_file(volume, rest.size());
  }
  const std::filesystem::path report = folder_ / "report";
  // With -n the check changes nothing. The report is returned only on failure, since fsck.fat
  // prints a summary even when all is well.
  return succeeds("fsck.fat -n " + in_quotes(volume) + " >" + in_quotes(report) + " 2>&1")
             ? ""
             : contents_of(report);
}

std::string CardImage::Mtools(const std::string& tool) const {
  // The number after @@ tells mtools at which byte of the image the volume starts.
  return "MTOOLS_SKIP_CHECK=1 " + tool + " -i " + in_quotes(file_) + "@@" + std::to_string(VolumeOffset()) +
         " ";
}

std::optional<std::string> CardImage::Read(const std::string& path) const {
  const std::filesystem::path copy = folder_ / "copy";
  if (!succeeds(Mtools("mtype") + in_quotes("::" + path) + " >" + in_quotes(copy) + " 2>/dev/null"))
    return std::nullopt;
  return contents_of(copy);
}

void CardImage::Write(const std::string& path, const std::string& contents) const {
  const std::filesystem::path copy = folder_ / "copy";
  std::ofstream(copy, std::ios::binary) << contents;
  Tool("mcopy", in_quotes(copy) + " " + in_quotes("::" + path));
}

void CardImage::Tool(const std::string& tool, const std::string& arguments) const {
  EXPECT_TRUE(succeeds(Mtools(tool) + arguments)) << tool << " " << arguments;
}

std::span<sim::u8> CardImage::EntryNamed(std::string_view short_name) const {
  // Steps through the whole card by entry size without following directories. The result points
  // into the mapping, so writing to it changes the card.
  for (size_t at = 0; at < bytes().size(); at += ENTRY_SIZE) {
    if (std::string_view(reinterpret_cast<const char*>(&bytes()[at]), short_name.size()) == short_name)
      return bytes().subspan(at, ENTRY_SIZE);
  }
  throw std::runtime_error("no entry named " + std::string(short_name));
}

}  // namespace zmx::test
