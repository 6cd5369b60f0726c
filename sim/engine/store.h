// The bytes of a memory: anonymous, or a mapped file that keeps every write even if the program is killed.
#pragma once

#include <filesystem>

#include "sim/engine/types.h"

namespace sim {

class Store {
 public:
  Store() = default;
  explicit Store(size_t size, u8 fill = 0);  // Pages cost nothing until they are touched.
  explicit Store(ByteView contents);

  // Both throw std::system_error.
  static Store MapFile(const std::filesystem::path& file);
  static Store CopyOfFile(const std::filesystem::path& file);  // Changes stay in memory.

  Store(Store&& other) noexcept { *this = std::move(other); }
  Store& operator=(Store&& other) noexcept;
  ~Store();

  void SaveAs(const std::filesystem::path& file) const;  // Throws std::system_error.

  std::span<u8> bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  u8& operator[](size_t index) const { return bytes_[index]; }

 private:
  static Store Map(const std::filesystem::path& file, bool shared);

  std::span<u8> bytes_;
};

}  // namespace sim
