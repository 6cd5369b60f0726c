#include "storage/fat/entry.h"

#include <algorithm>

#include "base/bytes.h"

namespace zmx {
namespace {

// Other systems count the hundredths towards the creation time. Cards in the field have the odd second of
// the write time there.
constexpr size_t HUNDREDTHS = 13;
constexpr size_t CREATION_TIME = 14;
constexpr size_t CREATION_DATE = 16;
constexpr size_t ACCESS_DATE = 18;
constexpr size_t CLUSTER_HIGH = 20;
constexpr size_t WRITE_TIME = 22;
constexpr size_t WRITE_DATE = 24;
constexpr size_t CLUSTER_LOW = 26;
constexpr size_t FILE_SIZE = 28;

constexpr struct {
  FatAttribute stored;
  FileAttribute listed;
} ATTRIBUTES[] = {
    {FAT_ATTR_READ_ONLY, FILE_READ_ONLY}, {FAT_ATTR_HIDDEN, FILE_HIDDEN},   {FAT_ATTR_SYSTEM, FILE_SYSTEM},
    {FAT_ATTR_DIRECTORY, FILE_DIRECTORY}, {FAT_ATTR_ARCHIVE, FILE_ARCHIVE},
};

u16 pack(const FileDate& date) {
  return static_cast<u16>((date.year - FAT_FIRST_YEAR) << 9 | date.month << 5 | date.day);
}
u16 pack(const FileTime& time) {
  return static_cast<u16>(time.hour << 11 | time.minute << 5 | time.second / 2);
}

FileDate unpack_date(u16 date) {
  return {.year = (date >> 9) + FAT_FIRST_YEAR,
          .month = std::max(date >> 5 & 15, 1),
          .day = std::max(date & 31, 1)};
}
FileTime unpack_time(u16 time) {
  return {.hour = time >> 11, .minute = time >> 5 & 63, .second = (time & 31) * 2};
}

// A clock that was never set is earlier than FAT can say.
FileStamp storable_now() {
  const FileStamp now = file_stamp_now();
  return now.date.year >= FAT_FIRST_YEAR ? now : FileStamp{{FAT_FIRST_YEAR, 1, 1}, {}};
}

}  // namespace

FatEntry FatEntry::Make(const ShortName& name, FatAttribute attributes, u32 first_cluster) {
  const FileStamp now = storable_now();
  FatEntry entry;
  std::ranges::copy(name, entry.bytes.begin());
  entry.bytes[ATTRIBUTES_OFFSET] = attributes;
  store_le16(&entry.bytes[CREATION_TIME], pack(now.time));
  store_le16(&entry.bytes[CREATION_DATE], pack(now.date));
  store_le16(&entry.bytes[ACCESS_DATE], pack(now.date));
  entry.SetWritten(now);
  entry.SetContents(first_cluster, 0);
  return entry;
}

ShortName FatEntry::Name() const {
  ShortName name;
  std::copy_n(bytes.begin(), name.size(), name.begin());
  return name;
}

u32 FatEntry::FirstCluster() const {
  return u32{load_le16(&bytes[CLUSTER_HIGH])} << 16 | load_le16(&bytes[CLUSTER_LOW]);
}

u32 FatEntry::Size() const { return load_le32(&bytes[FILE_SIZE]); }

void FatEntry::SetContents(u32 first_cluster, u32 size) {
  store_le16(&bytes[CLUSTER_HIGH], static_cast<u16>(first_cluster >> 16));
  store_le16(&bytes[CLUSTER_LOW], static_cast<u16>(first_cluster));
  store_le32(&bytes[FILE_SIZE], size);
}

void FatEntry::SetWritten(const FileStamp& stamp) {
  store_le16(&bytes[WRITE_TIME], pack(stamp.time));
  store_le16(&bytes[WRITE_DATE], pack(stamp.date));
  bytes[HUNDREDTHS] = static_cast<u8>(stamp.time.second % 2 * 100);
}

void FatEntry::Describe(FileSysDirEntry& entry) const {
  entry.size = Size();
  entry.created = {unpack_date(load_le16(&bytes[CREATION_DATE])),
                   unpack_time(load_le16(&bytes[CREATION_TIME]))};
  entry.accessed = unpack_date(load_le16(&bytes[ACCESS_DATE]));
  entry.written = {unpack_date(load_le16(&bytes[WRITE_DATE])), unpack_time(load_le16(&bytes[WRITE_TIME]))};
  entry.written.time.second += bytes[HUNDREDTHS] / 100;
  entry.attributes = 0;
  for (const auto& attribute : ATTRIBUTES) {
    if ((bytes[ATTRIBUTES_OFFSET] & attribute.stored) != 0) entry.attributes |= attribute.listed;
  }
}

}  // namespace zmx
