#include "manage/ftp/transfers.h"

#include <algorithm>

#include "board/rtc.h"
#include "kernel/print.h"
#include "kernel/time_base.h"
#include "manage/ftp/data_connection.h"
#include "manage/socket_wait.h"
#include "storage/files/files.h"

namespace zmx {
namespace {

constexpr u32 UPLOAD_IDLE_LIMIT_MS = 5000;
constexpr u32 READER_IDLE_LIMIT_MS = 180'000;  // That of a silent session.
constexpr u32 READER_CHECK_MS = 1000;          // How closely that limit is kept.
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The client is told the number, or the file interface's own negative one.
enum Outcome : int {
  COMPLETE = 0,
  FILE_FAILED = 2,
  CONNECTION_FAILED = 3,
  CLIENT_IDLE = 4,
  CLIENT_NOT_READING = 5,
};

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

// Sends on a data connection for as long as its client takes bytes now and then, however few: each byte that
// it acknowledges counts, not only those that made enough room for the next piece. One that takes none for
// the limit has stopped reading: its kernel may answer window probes for ever, and the server, which serves
// one client at a time, would be its own. Newcomers meanwhile hear who is served.
class DataSender {
 public:
  DataSender(const FtpSession& session, const OwnedSocket& data) : session_(session), data_(data) {}

  Outcome Send(std::span<const u8> bytes);
  Outcome Send(std::string_view text) { return Send(bytes_of(text)); }

  // Until the client has all that it was sent. Only then is the transfer complete: a closed connection
  // keeps what the client has not taken only for a while.
  Outcome Finish();

  u32 last_taken_ms32() const { return last_taken_ms32_; }

 private:
  // Runs `Sent wait(const SocketWait&)` until it has sent all that it should.
  template <typename Wait>
  Outcome WaitFor(Wait wait);
  void NoteWhatWasTaken();

  const FtpSession& session_;
  const OwnedSocket& data_;
  u32 handed_ = 0;        // To the socket, modulo 2^32.
  u32 acknowledged_ = 0;  // Of those, by the client.
  u32 last_taken_ms32_ = tb_now_ms32();
};

template <typename Wait>
Outcome DataSender::WaitFor(Wait wait) {
  for (;;) {
    const u32 idle_ms = tb_now_ms32() - last_taken_ms32_;
    if (idle_ms >= READER_IDLE_LIMIT_MS) return CLIENT_NOT_READING;
    // A client may end its side of a download's connection and still read: the limit ends a wait for one
    // that does not.
    const Sent sent = wait({.listener = session_.listener,
                            .connection = &data_,
                            .limit_ms = std::min(READER_IDLE_LIMIT_MS - idle_ms, READER_CHECK_MS),
                            .peer_ended = PeerEnded::WAITS});
    if (sent == Sent::FAILED) return CONNECTION_FAILED;
    if (sent == Sent::BY_CLIENT) ftp_turn_away(*session_.listener, session_.peer);
    NoteWhatWasTaken();
    if (sent == Sent::ALL) return COMPLETE;
  }
}

Outcome DataSender::Send(std::span<const u8> bytes) {
  return WaitFor([&](const SocketWait& wait) {
    const size_t left = bytes.size();
    const Sent sent = send_all(wait, bytes);
    handed_ += static_cast<u32>(left - bytes.size());
    return sent;
  });
}

Outcome DataSender::Finish() { return WaitFor(await_acknowledged); }

void DataSender::NoteWhatWasTaken() {
  NetError error;
  const int unacknowledged = send_unacknowledged(data_.fd(), &error);
  if (unacknowledged < 0) return;  // The next wait tells.
  const u32 acknowledged = handed_ - static_cast<u32>(unacknowledged);
  if (acknowledged == acknowledged_) return;
  acknowledged_ = acknowledged;
  last_taken_ms32_ = tb_now_ms32();
}

// A read error looks like the end of the file, so the size decides.
Outcome send_file(DataSender& data, u32 size) {
  for (u32 sent = 0; sent < size;) {
    const auto count = static_cast<u32>(fs_read(file.get(), buffer.data(), 1, buffer.size()));
    if (count == 0) return FILE_FAILED;
    if (const Outcome outcome = data.Send(std::span(buffer).first(count)); outcome != COMPLETE)
      return outcome;
    sent += count;
  }
  return COMPLETE;
}

// What a client that stopped reading has not taken is of no use to it, and would keep the connection busy
// for as long as its kernel answers. The reset also tells it that the transfer is not whole.
void end_sending(FtpSession& session, FtpDataConnection& data, DataSender& sender, Outcome outcome) {
  if (outcome == COMPLETE) outcome = sender.Finish();
  if (outcome == CLIENT_NOT_READING) {
    ftp_data_reset(data);
    session.silent_since_ms32 = sender.last_taken_ms32();
  }
  reply_outcome(session, outcome);
}

// Newcomers hear who is served, and put off no limit. A lost listener is left to the session to find.
Outcome receive_file(const FtpSession& session, const OwnedSocket& data) {
  const OwnedSocket* listener = session.listener;
  for (u32 heard_ms32 = tb_now_ms32();;) {
    const u32 idle_ms = tb_now_ms32() - heard_ms32;
    const Woken woken =
        wait_for({.listener = listener,
                  .connection = &data,
                  .limit_ms = UPLOAD_IDLE_LIMIT_MS - std::min(idle_ms, UPLOAD_IDLE_LIMIT_MS)});
    if (woken == Woken::BY_CLIENT) {
      ftp_turn_away(*listener, session.peer);
    } else if (woken == Woken::LISTENER_LOST) {
      listener = nullptr;
    } else if (woken == Woken::BY_DATA) {
      const int count = data.Receive(buffer);
      if (count <= 0) return count == 0 ? COMPLETE : CONNECTION_FAILED;
      if (fs_write(file.get(), buffer.data(), 1, static_cast<u32>(count)) != count) return FILE_FAILED;
      heard_ms32 = tb_now_ms32();
    } else {
      puts("FTP data inactivity timeout, closing connection");
      return CLIENT_IDLE;
    }
  }
}

// The lines of one listing, in the style of "ls -l" that clients know how to read.
class Listing {
 public:
  Listing(DataSender& data, ListForm form) : data_(data), form_(form) {}

  Outcome Send(const FileSysDirEntry& entry) const;

  // The top of a volume has no such entries of its own, and neither has the root.
  Outcome SendDotEntries(const FtpPath& directory) const {
    if (directory == "/") return SendDotEntry(".");
    if (!directory.view().ends_with("]/")) return COMPLETE;
    const Outcome outcome = SendDotEntry(".");
    return outcome == COMPLETE ? SendDotEntry("..") : outcome;
  }

 private:
  Outcome SendDotEntry(std::string_view name) const {
    FileSysDirEntry entry;
    entry.name.Assign(name);
    fs_dirent_set_now(&entry, true);
    return Send(entry);
  }

  DataSender& data_;
  const ListForm form_;
  const int this_year_ = rtc_get_year();
};

Outcome Listing::Send(const FileSysDirEntry& entry) const {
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

Outcome send_listing(const FtpSession& session, DataSender& data, ListForm form) {
  const Listing listing(data, form);
  if (const Outcome outcome = listing.SendDotEntries(session.directory); outcome != COMPLETE) return outcome;
  u32 bytes = 0;
  u32 files = 0;
  for (FileSysDirEntry entry; fs_readdir(file.get(), &entry) == FS_OK; ++files) {
    if (const Outcome outcome = listing.Send(entry); outcome != COMPLETE) return outcome;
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
  FtpDataConnection data = ftp_data_open(session);
  if (!data.IsOpen()) {
    fs_close(file.get());
    return;
  }
  DataSender sender(session, data);
  const Outcome outcome = send_file(sender, size);
  const bool still_mounted = fs_close(file.get()) == FS_OK;
  end_sending(session, data, sender, outcome == COMPLETE && !still_mounted ? FILE_FAILED : outcome);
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

  const Outcome outcome = receive_file(session, data);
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
  FtpDataConnection data = ftp_data_open(session);
  if (!data.IsOpen()) return;
  DataSender sender(session, data);
  if (fs_opendir(file.get(), session.directory.c_str()) == FS_OK) {
    const Outcome outcome = send_listing(session, sender, form);
    fs_closedir(file.get());
    end_sending(session, data, sender, outcome);
  } else {
    BoundedString<FtpPath::capacity() + 32> complaint;
    complaint.Format("%s: No such file or directory.\r\n", session.directory.c_str());
    end_sending(session, data, sender, sender.Send(complaint.view()));
  }
}

bool ftp_directory_exists(const FtpPath& directory) {
  if (fs_opendir(file.get(), directory.c_str()) != FS_OK) return false;
  fs_closedir(file.get());
  return true;
}

}  // namespace zmx
