// Byte order, and the one reader and writer of outside bytes. Neither can run past its end: the first
// access that would do so makes `Ok()` false for good, and later reads give zeros.
#pragma once

#include <algorithm>
#include <bit>
#include <span>
#include <string_view>

#include "arch/types.h"

namespace zmx {

// An unsigned integer at any alignment.
template <typename T, std::endian ORDER>
constexpr T load(const u8* bytes) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    value = static_cast<T>(value << 4 << 4 | bytes[ORDER == std::endian::big ? i : sizeof(T) - 1 - i]);
  return value;
}

template <typename T, std::endian ORDER>
constexpr void store(u8* bytes, T value) {
  for (size_t i = 0; i < sizeof(T); ++i)
    bytes[ORDER == std::endian::big ? sizeof(T) - 1 - i : i] = static_cast<u8>(value >> 8 * i);
}

constexpr u16 load_be16(const u8* bytes) { return load<u16, std::endian::big>(bytes); }
constexpr u32 load_be32(const u8* bytes) { return load<u32, std::endian::big>(bytes); }
constexpr u16 load_le16(const u8* bytes) { return load<u16, std::endian::little>(bytes); }
constexpr u32 load_le32(const u8* bytes) { return load<u32, std::endian::little>(bytes); }
constexpr void store_be16(u8* bytes, u16 value) { store<u16, std::endian::big>(bytes, value); }
constexpr void store_be32(u8* bytes, u32 value) { store<u32, std::endian::big>(bytes, value); }
constexpr void store_le16(u8* bytes, u16 value) { store<u16, std::endian::little>(bytes, value); }
constexpr void store_le32(u8* bytes, u32 value) { store<u32, std::endian::little>(bytes, value); }

constexpr u16 swap_bytes(u16 value) { return __builtin_bswap16(value); }
constexpr u32 swap_bytes(u32 value) { return __builtin_bswap32(value); }

inline std::span<const u8> bytes_of(std::string_view text) {
  return {reinterpret_cast<const u8*>(text.data()), text.size()};
}
inline std::string_view text_of(std::span<const u8> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <std::endian ORDER>
class ByteReader {
 public:
  constexpr explicit ByteReader(std::span<const u8> bytes) : bytes_(bytes) {}

  constexpr u8 U8() { return Integer<u8>(); }
  constexpr u16 U16() { return Integer<u16>(); }
  constexpr u32 U32() { return Integer<u32>(); }
  constexpr u64 U64() { return Integer<u64>(); }

  // Empty when fewer are left.
  constexpr std::span<const u8> Bytes(size_t count) {
    if (count > Remaining()) {
      Fail();
      return {};
    }
    position_ += count;
    return bytes_.subspan(position_ - count, count);
  }
  constexpr void Skip(size_t count) { Bytes(count); }

  // For a parser that finds a field it cannot accept.
  constexpr void Fail() {
    ok_ = false;
    position_ = bytes_.size();
  }

  constexpr bool Ok() const { return ok_; }
  constexpr size_t Position() const { return position_; }
  constexpr size_t Remaining() const { return bytes_.size() - position_; }
  constexpr std::span<const u8> Rest() const { return bytes_.subspan(position_); }

 private:
  template <typename T>
  constexpr T Integer() {
    const std::span<const u8> field = Bytes(sizeof(T));
    return field.empty() ? T{0} : load<T, ORDER>(field.data());
  }

  std::span<const u8> bytes_;
  size_t position_ = 0;
  bool ok_ = true;
};

template <std::endian ORDER>
class ByteWriter {
 public:
  constexpr explicit ByteWriter(std::span<u8> bytes) : bytes_(bytes) {}

  constexpr ByteWriter& U8(u8 value) { return Integer(value); }
  constexpr ByteWriter& U16(u16 value) { return Integer(value); }
  constexpr ByteWriter& U32(u32 value) { return Integer(value); }
  constexpr ByteWriter& U64(u64 value) { return Integer(value); }

  constexpr ByteWriter& Bytes(std::span<const u8> source) {
    const std::span<u8> field = Reserve(source.size());
    std::copy_n(source.begin(), field.size(), field.begin());
    return *this;
  }
  constexpr ByteWriter& Fill(size_t count, u8 value = 0) {
    for (u8& byte : Reserve(count)) byte = value;
    return *this;
  }

  // Room that the caller fills, now or later. Empty when there is not enough.
  constexpr std::span<u8> Reserve(size_t count) {
    if (count > Remaining()) ok_ = false;
    if (!ok_) return {};
    position_ += count;
    return bytes_.subspan(position_ - count, count);
  }

  constexpr bool Ok() const { return ok_; }
  constexpr size_t Position() const { return position_; }
  constexpr size_t Remaining() const { return bytes_.size() - position_; }
  constexpr std::span<u8> Written() const { return bytes_.first(position_); }

 private:
  template <typename T>
  constexpr ByteWriter& Integer(T value) {
    if (const std::span<u8> field = Reserve(sizeof(T)); !field.empty()) store<T, ORDER>(field.data(), value);
    return *this;
  }

  std::span<u8> bytes_;
  size_t position_ = 0;
  bool ok_ = true;
};

using BigEndianReader = ByteReader<std::endian::big>;
using BigEndianWriter = ByteWriter<std::endian::big>;
using LittleEndianReader = ByteReader<std::endian::little>;
using LittleEndianWriter = ByteWriter<std::endian::little>;

}  // namespace zmx
