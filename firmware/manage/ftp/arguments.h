// What an FTP client sends: its lines, and the paths, numbers and times in them. No I/O.
#pragma once

#include <optional>
#include <string_view>

#include "storage/files/dir_entry.h"

namespace zmx {

inline constexpr size_t FTP_MAX_LINE = 1024;  // With its CR and LF.

// Collects bytes into command lines. Only CR LF ends one.
class FtpLineReader {
 public:
  enum class Result { INCOMPLETE, LINE, TOO_LONG };

  Result Add(char byte);

  // After LINE, until the next byte. It is terminated, and may be cut into words in place.
  char* line() { return line_.data(); }
  size_t line_length() const { return line_length_; }

 private:
  std::array<char, FTP_MAX_LINE> line_{};
  size_t received_ = 0;  // Stops counting one past the limit.
  size_t line_length_ = 0;
  char previous_ = '\0';
};

// The current directory begins and ends with "/". Alone, that is the root, which lists the volumes.
using FtpPath = BoundedString<128>;

// Empty when it does not fit. A name is always relative, even one that begins with "/".
std::optional<FtpPath> ftp_join(const FtpPath& directory, std::string_view name);

FtpPath ftp_parent(const FtpPath& directory);

// Where CWD would go; empty when the path is too long. Only here is a leading "/" absolute.
std::optional<FtpPath> ftp_change_directory(const FtpPath& directory, std::string_view argument);

// One to nine digits, and nothing else.
std::optional<u32> parse_decimal(std::string_view text);

// "YYYYMMDDHHMMSS", of a moment that exists and that a file can carry.
std::optional<FileStamp> ftp_parse_stamp(std::string_view text);

}  // namespace zmx
