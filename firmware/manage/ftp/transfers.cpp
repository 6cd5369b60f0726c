#include "manage/ftp/transfers.h"

#include "board/rtc.h"
#include "kernel/print.h"
#include "manage/ftp/data_connection.h"
#include "manage/socket_wait.h"
#include "storage/files/files.h"

namespace zmx {
namespace {

constexpr u32 UPLOAD_IDLE_LIMIT_MS = 5000;
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The client is told the number, or the file interface's own negative one.
enum Outcome : int { COMPLETE = 0, FILE_FAILED = 2, CONNECTION_FAILED = 3, CLIENT_IDLE = 4 };

NeverDestroyed<FileSysFile> file;
constexpr size_t TRANSFER_SIZE = 32768;
std::array<u8, TRANSFER_SIZE> buffer;

void reply_outcome(const FtpSession& session, int outcome) {
  if (outcome == COMPLETE)
    ftp_reply(session, 226, "Transfer complete.");
  else
    ftp_reply(session, 451, "Requested file action aborted, internal error %d.", outcome);
}

// False once the client has been told why not.
bool open_for_reading(const FtpSession& session, const char* path) {
  const int result = fs_open(file.get(), path);
  if (result != FS_OK) ftp_reply_not_taken(session, result);
  return result == FS_OK;
}

u32 file_size() {
  fs_seek(file.get(), 0, FS_SEEK_END);
  const u32 size = fs_tell(file.get());
  fs_seek(file.get(), 0, FS_SEEK_SET);
  return size;
}

// A read error looks like the end of the file, so the size decides.
Outcome send_file(const OwnedSocket& data, u32 size) {
  for (u32 sent = 0; sent < size;) {
    const auto count = static_cast<u32>(fs_read(file.get(), buffer.data(), 1, buffer.size()));
    if (count == 0) return FILE_FAILED;
    if (!data.Send(std::span(buffer).first(count))) return CONNECTION_FAILED;
    sent += count;
  }
  return COMPLETE;
}

Outcome receive_file(const OwnedSocket& data) {
  while (wait_for({.connection = &data, .limit_ms = UPLOAD_IDLE_LIMIT_MS}) == Woken::BY_DATA) {
    const int count = data.Receive(buffer);
    if (count <= 0) return count == 0 ? COMPLETE : CONNECTION_FAILED;
    if (fs_write(file.get(), buffer.data(), 1, static_cast<u32>(count)) != count) return FILE_FAILED;
  }
  puts("FTP data inactivity timeout, closing connection");
  return CLIENT_IDLE;
}

// The lines of one listing, in the style of "ls -l" that clients know how to read.
class Listing {
 public:
  Listing(const OwnedSocket& data, ListForm form) : data_(data), form_(form) {}

  bool Send(const FileSysDirEntry& entry) const;

  // The top of a volume has no such entries of its own, and neither has the root.
  bool SendDotEntries(const FtpPath& directory) const {
    if (directory == "/") return SendDotEntry(".");
    return !directory.view().ends_with("]/") || (SendDotEntry(".") && SendDotEntry(".."));
  }

 private:
  bool SendDotEntry(std::string_view name) const {
    FileSysDirEntry entry;
    entry.name.Assign(name);
    fs_dirent_set_now(&entry, true);
    return Send(entry);
  }

  const OwnedSocket& data_;
  const ListForm form_;
  const int this_year_ = rtc_get_year();
};

bool Listing::Send(const FileSysDirEntry& entry) const {
  BoundedString<128> line;
  if (form_ == ListForm::LONG) {
    const auto [date, time] = entry.written;
    line.Format("%crwxr--r--   1 user     group          %u %s %02d ", entry.IsDirectory() ? 'd' : '-',
                entry.size, MONTHS[date.month >= 1 && date.month <= 12 ? date.month - 1 : 0], date.day);
    if (date.year == this_year_)
      line.AppendFormat("%02d:%02d ", time.hour, time.minute);
    else
      line.AppendFormat(" %d ", date.year);
  }
  line.AppendFormat("%s\r\n", entry.name.c_str());
  return data_.Send(line.view());
}

Outcome send_listing(const FtpSession& session, const OwnedSocket& data, ListForm form) {
  const Listing listing(data, form);
  if (!listing.SendDotEntries(session.directory)) return CONNECTION_FAILED;
  u32 bytes = 0;
  u32 files = 0;
  for (FileSysDirEntry entry; fs_readdir(file.get(), &entry) == FS_OK; ++files) {
    if (!listing.Send(entry)) return CONNECTION_FAILED;
    bytes += entry.size;
  }
  if (fs_listing_failed(file.get())) return FILE_FAILED;
  if (form == ListForm::LONG) {
    BoundedString<64> total;
    total.Format("226-Total %u bytes in %u files.\r\n", bytes, files);
    ftp_send(session, total.view());
  }
  return COMPLETE;
}

}  // namespace

// Any name that the line could hold is looked for: a file is only read, so no limit of a new name applies.
void ftp_retr(FtpSession& session, char* name) {
  BoundedString<FtpPath::capacity() + FTP_MAX_LINE> path(session.directory.view());
  path.Append(name);
  if (!open_for_reading(session, path.c_str())) return;
  const u32 size = file_size();
  const FtpDataConnection data = ftp_data_open(session);
  const Outcome outcome = data.IsOpen() ? send_file(data, size) : CONNECTION_FAILED;
  const bool still_mounted = fs_close(file.get()) == FS_OK;
  if (data.IsOpen()) reply_outcome(session, outcome == COMPLETE && !still_mounted ? FILE_FAILED : outcome);
}

void ftp_stor(FtpSession& session, char* name) {
  const std::optional<FtpPath> path = ftp_path_of_new(session, name, "file");
  if (!path) return;

  // Creating empties the file, so it waits until there is a connection to fill it from.
  FtpDataConnection data = ftp_data_connect(session);
  if (!data.IsOpen()) return;
  if (const int result = fs_create(file.get(), path->c_str()); result != FS_OK)
    return ftp_reply_not_taken(session, result);
  ftp_data_announce(session, data);

  const Outcome outcome = receive_file(data);
  data.Close();
  const int closed = fs_close(file.get());  // What did arrive stays in the file.
  reply_outcome(session, outcome != COMPLETE ? outcome : closed);
}

void ftp_size(FtpSession& session, char* name) {
  const std::optional<FtpPath> path = ftp_path_of(session, name);
  if (!path || !open_for_reading(session, path->c_str())) return;
  ftp_reply(session, 213, "%u", file_size());
  fs_close(file.get());
}

void ftp_list(FtpSession& session, ListForm form) {
  const FtpDataConnection data = ftp_data_open(session);
  if (!data.IsOpen()) return;
  if (fs_opendir(file.get(), session.directory.c_str()) == FS_OK) {
    reply_outcome(session, send_listing(session, data, form));
    fs_closedir(file.get());
  } else {
    BoundedString<FtpPath::capacity() + 32> complaint;
    complaint.Format("%s: No such file or directory.\r\n", session.directory.c_str());
    reply_outcome(session, data.Send(complaint.view()) ? COMPLETE : CONNECTION_FAILED);
  }
}

bool ftp_directory_exists(const FtpPath& directory) {
  if (fs_opendir(file.get(), directory.c_str()) != FS_OK) return false;
  fs_closedir(file.get());
  return true;
}

}  // namespace zmx
