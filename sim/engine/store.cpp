/*
 * Takes memory from `mmap`, whether zeroed, filled or backed by a file, and gives it back on
 * destruction. The span is the ownership: an empty one owns nothing, and a move swaps spans.
 */
#include "sim/engine/store.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>

#include "sim/engine/descriptor.h"

namespace sim {
namespace {

std::span<u8> map(size_t size, int flags, int descriptor, const std::string& what, void* place = nullptr) {
  // `mmap` refuses a length of zero, so an empty file or memory becomes an empty span.
  if (size == 0) return {};
  void* const start = mmap(place, size, PROT_READ | PROT_WRITE, flags, descriptor, 0);
  checked(start == MAP_FAILED ? -1 : 0, what);
  return {static_cast<u8*>(start), size};
}

// Lays copy-on-write views of one filled tile over the range, so that a page costs only once it is touched.
void cover(std::span<u8> range, u8 fill) {
  constexpr size_t TILE_SIZE = 256 << 10;
  const Descriptor tile(checked(memfd_create("fill", MFD_CLOEXEC), "memory"));
  checked(ftruncate(tile.get(), TILE_SIZE), "memory");
  const std::span<u8> view = map(TILE_SIZE, MAP_SHARED, tile.get(), "memory");
  std::ranges::fill(view, fill);
  munmap(view.data(), view.size());
  // 600 KiB take views of 256, 256 and 88 KiB. They replace the pages already mapped there, so a
  // single `munmap` still frees the range, and they keep the tile alive after its descriptor
  // closes.
  for (size_t at = 0; at < range.size(); at += TILE_SIZE)
    map(std::min(TILE_SIZE, range.size() - at), MAP_PRIVATE | MAP_FIXED, tile.get(), "memory", &range[at]);
}

}  // namespace

Store::Store(size_t size, u8 fill)
    : bytes_(map(size, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, "memory")) {
  // Anonymous pages start as zeros, so only another fill needs the tile.
  if (fill != 0) cover(bytes_, fill);
}

Store::Store(ByteView contents) : Store(contents.size()) { std::ranges::copy(contents, bytes_.begin()); }

Store Store::Map(const std::filesystem::path& file, bool shared) {
  // A shared writable mapping needs a file open for writing; a private one only has to read it.
  const Descriptor opened(checked(open(file.c_str(), (shared ? O_RDWR : O_RDONLY) | O_CLOEXEC), file));
  const auto size = static_cast<size_t>(checked(lseek(opened.get(), 0, SEEK_END), file));
  Store store;
  store.bytes_ = map(size, shared ? MAP_SHARED : MAP_PRIVATE, opened.get(), file);
  return store;
}

Store Store::MapFile(const std::filesystem::path& file) { return Map(file, true); }
Store Store::CopyOfFile(const std::filesystem::path& file) { return Map(file, false); }

Store& Store::operator=(Store&& other) noexcept {
  // The old bytes go to `other`, whose destructor unmaps them.
  std::swap(bytes_, other.bytes_);
  return *this;
}

Store::~Store() {
  if (!bytes_.empty()) munmap(bytes_.data(), bytes_.size());
}

void Store::SaveAs(const std::filesystem::path& file) const {
  const Descriptor created(checked(open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), file));
  // `write` may take fewer bytes than it was offered, so each turn goes on from where the last one
  // ended.
  for (ByteView rest = bytes_; !rest.empty();)
    rest = rest.subspan(static_cast<size_t>(checked(write(created.get(), rest.data(), rest.size()), file)));
}

}  // namespace sim
