#include "manage/ftp/arguments.h"

#include "base/char_class.h"
#include "storage/fat/entry.h"

namespace zmx {

FtpLineReader::Result FtpLineReader::Add(char byte) {
  if (received_ < line_.size()) line_[received_] = byte;
  if (received_ <= line_.size()) ++received_;
  const bool ends = previous_ == '\r' && byte == '\n';
  previous_ = byte;
  if (!ends) return Result::INCOMPLETE;

  const size_t length = received_;
  received_ = 0;
  if (length > line_.size()) return Result::TOO_LONG;
  line_length_ = length - 2;
  line_[line_length_] = '\0';
  return Result::LINE;
}

std::optional<FtpPath> ftp_join(const FtpPath& directory, std::string_view name) {
  FtpPath path = directory;
  if (!path.Append(name)) return std::nullopt;
  return path;
}

FtpPath ftp_parent(const FtpPath& directory) {
  FtpPath parent = directory;
  if (parent.size() > 1) parent.Truncate(parent.view().rfind('/', parent.size() - 2) + 1);
  return parent;
}

std::optional<FtpPath> ftp_change_directory(const FtpPath& directory, std::string_view argument) {
  constexpr size_t MAX_ABSOLUTE = 126;
  constexpr size_t MAX_RELATIVE = 124;  // Together with the current directory.
  if (argument == "..") return ftp_parent(directory);

  const bool absolute = argument.starts_with('/');
  FtpPath path = absolute ? FtpPath() : directory;
  if (path.size() + argument.size() > (absolute ? MAX_ABSOLUTE : MAX_RELATIVE)) return std::nullopt;
  path.Append(argument);
  if (!absolute || !argument.ends_with('/')) path.Append('/');
  return path;
}

std::optional<u32> parse_decimal(std::string_view text) {
  constexpr size_t MAX_DIGITS = 9;
  if (text.empty() || text.size() > MAX_DIGITS) return std::nullopt;
  u32 value = 0;
  for (const char digit : text) {
    if (!isdigit(digit)) return std::nullopt;
    value = value * 10 + static_cast<u32>(digit_value(digit));
  }
  return value;
}

std::optional<FileStamp> ftp_parse_stamp(std::string_view text) {
  if (text.size() != 14) return std::nullopt;
  const std::optional<u32> date = parse_decimal(text.substr(0, 8));
  const std::optional<u32> time = parse_decimal(text.substr(8));
  if (!date || !time) return std::nullopt;

  const auto day = static_cast<int>(*date);
  const auto second = static_cast<int>(*time);
  const FileStamp stamp = {.date = {day / 10000, day / 100 % 100, day % 100},
                           .time = {second / 10000, second / 100 % 100, second % 100}};
  if (stamp.date.year < FAT_FIRST_YEAR || stamp.date.year > FAT_LAST_YEAR || !is_valid_stamp(stamp))
    return std::nullopt;
  return stamp;
}

}  // namespace zmx
