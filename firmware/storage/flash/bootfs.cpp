/*
 * Keeps one file in the flash's main area and a fixed-size record of its name, size and dates
 * right behind the data area. Opening, listing and Stat read the record from flash each time, so
 * there is no cached copy to keep in step. Creating a file only prepares a new record in the
 * handle; writes go straight to the data area and add to its size, and Close stores it. Until then
 * the flash still holds the old record, although its data may already be overwritten.
 */
#include "storage/flash/bootfs.h"

#include <optional>
#include <utility>

#include "base/bytes.h"
#include "base/c_string.h"
#include "storage/flash/bffs.h"

namespace zmx {
namespace {

// The name takes 64 bytes, the size 4, the fifteen calendar fields 60 and the attributes 4, which
// makes 132. A change to any field must change this too.
constexpr u32 RECORD_SIZE = 132;
constexpr u32 NAME_FIELD_SIZE = 64;
constexpr char DEFAULT_NAME[] = "app";

// On anything smaller the data would run into the settings store.
constexpr u32 SMALLEST_WRITABLE_FLASH = 16 << 20;

constexpr int FAILED = -1;
constexpr int OTHER_NAME = -2;
constexpr int CLOSE_NOT_STORED = -2;
constexpr int TIMES_NOT_STORED = -3;

// The record in memory. Its layout here is free, for read_record and write_record convert it field
// by field.
struct bootfs_record {
  BoundedString<NAME_FIELD_SIZE - 1> name;  // Empty: the flash holds no record.
  u32 size = 0;
  FileStamp created;
  FileDate accessed;
  FileStamp written;
  u32 attributes = 0;
};

struct OpenFile {
  bool writing = false;
  bootfs_record record;
  u32 remaining = 0;  // Bytes still to be read.
};

// The dates and times, in the order in which they are stored.
constexpr auto calendar_fields(bootfs_record& r) {
  // Reading and writing both go through this list, so they agree on the order. Reordering it would
  // misread records that are already stored.
  return std::array{&r.created.date.year, &r.created.date.month,  &r.created.date.day,
                    &r.created.time.hour, &r.created.time.minute, &r.created.time.second,
                    &r.accessed.year,     &r.accessed.month,      &r.accessed.day,
                    &r.written.date.year, &r.written.date.month,  &r.written.date.day,
                    &r.written.time.hour, &r.written.time.minute, &r.written.time.second};
}

// A record is replaced by bf_flash_write, which erases a block only when the write covers its
// first byte. The sum must therefore fall on the start of a block.
u32 record_offset() { return flash_main_area_start() + BOOTFS_DATA_SIZE; }
bool flash_is_writable() { return flash_size() >= SMALLEST_WRITABLE_FLASH; }

std::optional<bootfs_record> read_record() {
  std::array<u8, RECORD_SIZE> bytes;
  // A short read is a failure and differs from an empty name: callers get no record at all and do
  // not take the flash for blank.
  if (bf_flash_read(bytes.data(), RECORD_SIZE, record_offset()) != RECORD_SIZE) return std::nullopt;

  BigEndianReader in(bytes);
  bootfs_record record;
  const std::string_view name = text_of(in.Bytes(NAME_FIELD_SIZE));
  // The name ends at the first zero byte. A field without one leaves the name empty, which stands
  // for no record.
  if (const size_t length = name.find('\0'); length != name.npos) record.name.Assign({name.data(), length});
  // The cap keeps a meaningless size, such as 0xFFFFFFFF, from letting reads run past the data
  // area.
  record.size = std::min(in.U32(), BOOTFS_DATA_SIZE);
  for (int* field : calendar_fields(record)) *field = static_cast<s32>(in.U32());
  record.attributes = in.U32();
  return record;
}

bool write_record(bootfs_record record) {
  std::array<u8, RECORD_SIZE> bytes;
  BigEndianWriter out(bytes);
  // The name holds at most 63 characters, so at least one byte of fill follows it. read_record
  // depends on that end mark.
  out.Bytes(bytes_of(record.name.view())).Fill(NAME_FIELD_SIZE - record.name.size()).U32(record.size);
  for (const int* field : calendar_fields(record)) out.U32(static_cast<u32>(*field));
  out.U32(record.attributes);
  // The size is tested first, so on a small flash nothing is erased or programmed and the call
  // reports failure.
  return flash_is_writable() && bf_flash_write(bytes.data(), RECORD_SIZE, record_offset()) == RECORD_SIZE;
}

bootfs_record new_record(const char* name, u32 size) {
  const FileStamp now = file_stamp_now();
  return {.name = decltype(bootfs_record::name)(name),
          .size = size,
          .created = now,
          .accessed = now.date,
          .written = now,
          .attributes = FILE_SYSTEM};
}

// The path is what follows the mount name: for "[boot]/app" it is "/app", and this gives "app".
const char* name_in(const char* path) {
  while (*path == '/') ++path;
  return path;
}

bool describes(const bootfs_record& record, const char* path) {
  return strncasecmp(record.name.c_str(), name_in(path), NAME_FIELD_SIZE) == 0;
}

void fill_entry(const bootfs_record& record, FileSysDirEntry& entry) {
  entry.name.Assign(record.name.view());
  entry.size = record.size;
  entry.created = record.created;
  entry.accessed = record.accessed;
  entry.written = record.written;
  entry.attributes = record.attributes;
}

// How much of a request lies below the end.
u32 length_below(u32 end, u32 position, size_t length) {
  // Comparing first keeps the subtraction from wrapping. With the end at 0xEC0000, 0x40 bytes at
  // 0xEBFFF0 are cut to 0x10, and at or past the end the result is 0.
  return position < end ? static_cast<u32>(std::min<size_t>(length, end - position)) : 0;
}

// The object has no data of its own. What belongs to an open file lies in the caller's FileState,
// so one instance serves every handle.
class BootFs final : public FileSysDriver {
 public:
  int Open(FileState& state, const char* path) override {
    OpenFile& file = state.Make<OpenFile>();
    const auto record = read_record();
    if (!record || !describes(*record, path)) return FAILED;
    // The handle keeps its own copy, so the size that bounds its reads is the one found at
    // opening.
    file.record = *record;
    file.remaining = record->size;
    return 0;
  }

  int Create(FileState& state, const char* path) override {
    OpenFile& file = state.Make<OpenFile>();
    // Refused at once on a small flash, before any write could reach what lies behind the data.
    if (!flash_is_writable()) return FAILED;
    file.writing = true;
    file.record = new_record(name_in(path), 0);
    return 0;
  }

  u32 Read(FileState& state, u32 position, std::span<u8> buffer) override {
    OpenFile& file = state.As<OpenFile>();
    const u32 length = std::min(length_below(file.record.size, position, buffer.size()), file.remaining);
    file.remaining -= length;
    return bf_flash_read(buffer.data(), length, flash_main_area_start() + position);
  }

  u32 Write(FileState& state, u32 position, std::span<const u8> data) override {
    OpenFile& file = state.As<OpenFile>();
    if (!file.writing) return 0;
    // Cut at the end of the data area, because the record follows directly and would be
    // overwritten.
    const u32 length = length_below(BOOTFS_DATA_SIZE, position, data.size());
    const u32 written = bf_flash_write(data.data(), length, flash_main_area_start() + position);
    // The sum is the file's length only while writes follow one another from position 0. Only
    // bytes that reached the flash are counted.
    file.record.size += written;
    return written;
  }

  u32 Size(FileState& /*state*/) override { return read_record().value_or(bootfs_record{}).size; }

  int Close(FileState& state) override {
    OpenFile& file = state.As<OpenFile>();
    // The flag is cleared before the record is stored, so a second Close does nothing, even after
    // a failed one, and later writes return 0. A handle opened for reading never stores a record.
    if (!std::exchange(file.writing, false)) return 0;
    return write_record(file.record) ? 0 : CLOSE_NOT_STORED;
  }

  int OpenDir(FileState& state, const char* /*path*/) override {
    state.Make<OpenFile>();
    return 0;
  }

  u32 ReadDir(FileState& /*state*/, u32 position, FileSysDirEntry& entry) override {
    // Position 0 gives the single entry; any later position ends the listing without touching the
    // flash.
    const auto record = position == 0 ? read_record() : std::nullopt;
    if (!record) return 0;
    fill_entry(*record, entry);
    return 1;
  }

  // The one file stays, and there are no directories.
  int Remove(const char* /*path*/, EntryKind /*kind*/) override { return FAILED; }
  int MakeDir(const char* /*path*/) override { return FAILED; }

  int Stat(const char* path, FileSysDirEntry& entry) override {
    const auto record = read_record();
    if (!record) return FAILED;
    // A record that cannot be read gives -1 and a readable one under another name -2, so a caller
    // can tell the two apart.
    if (!describes(*record, path)) return OTHER_NAME;
    fill_entry(*record, entry);
    return 0;
  }

  int SetTimes(const char* path, const FileStamp& written) override {
    auto record = read_record();
    if (!record) return FAILED;
    // Both "" and "/" count as the empty path. The creation date, access date and attributes are
    // kept, and only a path that names some other file is refused.
    if (*name_in(path) == '\0') {
      record->name.Assign(DEFAULT_NAME);
      record->size = BOOTFS_DATA_SIZE;
    } else if (!describes(*record, path)) {
      return OTHER_NAME;
    }
    record->written = written;
    return write_record(*record) ? 0 : TIMES_NOT_STORED;
  }
};

BootFs boot_fs;

}  // namespace

void bootfs_check_record() {
  const auto record = read_record();
  // Writes only when the record was read and its name is empty. After a failed read the flash is
  // left alone, so an existing record is not replaced by the default.
  if (record && record->name.empty()) write_record(new_record(DEFAULT_NAME, BOOTFS_DATA_SIZE));
}

FileSysDriver& bootfs_driver() { return boot_fs; }

}  // namespace zmx
