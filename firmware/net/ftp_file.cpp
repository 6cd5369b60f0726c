// The "ftp" driver of the prefix file layer: an anonymous, passive retrieval. Reading on streams the file
// once; reading backwards costs a new login. Waits are bounded only by TCP's own time-outs.
#include <algorithm>

#include "base/char_class.h"
#include "kernel/boot_environment.h"
#include "net/ftp_syntax.h"
#include "net/owned_socket.h"
#include "storage/files/ufile.h"

namespace zmx {
namespace {

// Boot variables. Without the first, a name must give its server.
constexpr char ENV_DEFAULT_SERVER[] = "FTP_SERVER";
constexpr char ENV_ANONYMOUS_PASSWORD[] = "FTP_ANONYMOUS";
constexpr char DEFAULT_ANONYMOUS_PASSWORD[] = "ftpcli@";

using Line = BoundedString<512>;

// The first digit of a reply.
enum class Reply { NONE = 0, PRELIMINARY = 1, DONE = 2, MORE_NEEDED = 3 };

constexpr size_t REPLY_CODE_LENGTH = 3;

// The other lines of a reply only lead up to this one.
bool is_last_reply_line(std::string_view line) {
  return line.size() > REPLY_CODE_LENGTH && line[REPLY_CODE_LENGTH] == ' ' &&
         std::ranges::all_of(line.substr(0, REPLY_CODE_LENGTH), isdigit);
}

// One retrieval over two connections: commands and replies on control_, the file's bytes on data_.
// The server, directory and name from parse_path outlive Close, so that Read can start over by
// itself. Each start goes through greeting, login, settings and retrieval in that order, and a
// failure at any step closes both connections.
class FtpFile {
 public:
  bool parse_path(const char* name);
  bool ftp_open_retrieve(u32 offset);
  int Read(u32 offset, std::span<u8> buffer);
  void Close();

 private:
  bool LogIn();
  bool Prepare();
  bool Retrieve(u32 offset);
  bool SkipTo(u32 offset);
  int Receive(std::span<u8> buffer);

  [[gnu::format(printf, 2, 3)]] Reply Command(const char* format, ...);
  Reply ReadReply();
  bool ReadLine();

  in_addr server_ = ADDRESS_ANY;
  BoundedString<255> directory_;
  BoundedString<255> file_name_;
  OwnedSocket control_;
  OwnedSocket data_;
  // File offset of the next byte that data_ will deliver.
  u32 position_ = 0;

  std::array<u8, 128> received_{};
  // The part of received_ that ReadLine has yet to consume; one receive may bring several lines.
  std::span<const u8> unread_;
  Line line_;  // The last that was sent or received.
};

bool FtpFile::parse_path(const char* name) {
  std::string_view path = name;
  if (path.find_first_of("\r\n") != std::string_view::npos) return false;  // It would end a command early.

  const char* server = getenv(ENV_DEFAULT_SERVER);
  if (path.starts_with("//")) {
    server = name + 2;
    const size_t slash = path.find('/', 2);
    if (slash == std::string_view::npos) return false;
    path.remove_prefix(slash);
  }
  const std::optional<in_addr> address = server != nullptr ? parse_dotted_quad(server) : std::nullopt;
  if (!address) return false;
  server_ = *address;

  // Only one slash goes: "//SERVER/pub/a" gives the directory "pub", relative to where the login
  // starts, while "//SERVER//etc/a" gives "/etc".
  if (path.starts_with('/')) path.remove_prefix(1);
  const size_t last_slash = path.rfind('/');
  if (last_slash == std::string_view::npos) return !path.empty() && file_name_.Assign(path);
  return directory_.Assign(path.substr(0, last_slash)) && file_name_.Assign(path.substr(last_slash + 1));
}

bool FtpFile::ftp_open_retrieve(u32 offset) {
  Close();
  control_ = OwnedSocket::Connected({.address = server_, .port = FTP_CONTROL_PORT});
  // The server speaks first. Its greeting must be read before the login, or each command would be
  // matched with the reply to the one before.
  if (control_.IsOpen() && ReadReply() == Reply::DONE && LogIn() && Prepare() && Retrieve(offset))
    return true;
  Close();
  return false;
}

int FtpFile::Read(u32 offset, std::span<u8> buffer) {
  // With position_ at 1000, a read at 1500 stays on this connection and discards 500 bytes, while
  // one at 400 opens the file anew.
  if ((offset < position_ || !data_.IsOpen()) && !ftp_open_retrieve(offset)) return -1;
  if (!SkipTo(offset)) return -1;
  // position_ - offset is the count already in the buffer, for Receive advances position_. The end
  // of the file or an error stops the loop and gives a short count, 0 at the very end; -1 is for
  // an offset that cannot be reached.
  while (position_ - offset < buffer.size() && Receive(buffer.subspan(position_ - offset)) > 0) {
  }
  return static_cast<int>(position_ - offset);
}

void FtpFile::Close() {
  control_.Close();
  data_.Close();
  // Replies left over from the old connection must not answer commands on the next.
  unread_ = {};
}

bool FtpFile::LogIn() {
  const char* const password = getenv(ENV_ANONYMOUS_PASSWORD);
  Reply reply = Command("USER anonymous");
  if (reply == Reply::MORE_NEEDED) {
    reply = Command("PASS %s", password != nullptr ? password : DEFAULT_ANONYMOUS_PASSWORD);
    if (reply == Reply::MORE_NEEDED) reply = Command("ACCT anonymous");
  }
  return reply == Reply::DONE;
}

// Stream mode marks the end of the file by closing the data connection, and the image type sends
// bytes unchanged, so that offsets count what is stored.
bool FtpFile::Prepare() {
  return Command("STRU F") == Reply::DONE && Command("MODE S") == Reply::DONE &&
         (directory_.empty() || Command("CWD %s", directory_.c_str()) == Reply::DONE) &&
         Command("TYPE I") == Reply::DONE;
}

bool FtpFile::Retrieve(u32 offset) {
  if (Command("PASV") != Reply::DONE) return false;
  // A view into line_, which the next command overwrites, so the address is parsed before REST
  // goes out.
  std::string_view text = line_.view().substr(REPLY_CODE_LENGTH);
  while (!text.empty() && !isdigit(text[0])) text.remove_prefix(1);
  const std::optional<sockaddr> data_address = ftp_parse_host_port(text);
  if (!data_address) return false;

  // A server that cannot restart sends the file from its beginning.
  position_ = offset != 0 && Command("REST %u", offset) == Reply::MORE_NEEDED ? offset : 0;
  // In passive mode the server waits for this connection, and its first reply to RETR says that
  // the transfer begins. The closing reply is never read, as each retrieval has a control
  // connection of its own.
  data_ = OwnedSocket::Connected(*data_address);
  return data_.IsOpen() && Command("RETR %s", file_name_.c_str()) == Reply::PRELIMINARY;
}

bool FtpFile::SkipTo(u32 offset) {
  std::array<u8, 1024> unwanted;
  while (position_ < offset) {
    // Never asks for more than the gap, so position_ ends exactly at the offset.
    if (Receive(std::span(unwanted).first(std::min<size_t>(unwanted.size(), offset - position_))) <= 0)
      return false;
  }
  return true;
}

int FtpFile::Receive(std::span<u8> buffer) {
  const int count = data_.Receive(buffer);
  if (count > 0) position_ += static_cast<u32>(count);
  return count;
}

Reply FtpFile::Command(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  line_.Clear();
  // A command that is not whole is not sent, since a cut name could mean another file. The
  // arguments must not point into line_, which is overwritten here.
  const bool whole = line_.AppendFormatList(format, arguments) && line_.Append("\r\n");
  va_end(arguments);
  return whole && control_.Send(line_.view()) ? ReadReply() : Reply::NONE;
}

Reply FtpFile::ReadReply() {
  while (ReadLine()) {
    // "220-Hello" is passed over and "220 Ready" gives DONE. Replies that begin with 4 or 5 become
    // values without a name, which equal none that the callers test for.
    if (is_last_reply_line(line_.view())) return static_cast<Reply>(digit_value(line_.view()[0]));
  }
  return Reply::NONE;
}

// Keeps as much of the line as fits.
bool FtpFile::ReadLine() {
  line_.Clear();
  for (char previous = '\0';;) {
    if (unread_.empty()) {
      const int count = control_.Receive(received_);
      if (count <= 0) return false;
      unread_ = std::span(received_).first(static_cast<size_t>(count));
    }
    const auto character = static_cast<char>(unread_.front());
    unread_ = unread_.subspan(1);
    // Only CR LF ends a line, even when the two arrive in separate receives, as `previous`
    // outlives the refill. A lone line feed is kept as text.
    if (previous == '\r' && character == '\n') return true;
    if (character != '\r') line_.Append(character);
    previous = character;
  }
}

int open_file(UfileState& state, const char* name) {
  FtpFile& file = state.Make<FtpFile>();
  // Logs in and starts the transfer right away, so a file that the server refuses already fails
  // the open.
  return file.parse_path(name) && file.ftp_open_retrieve(0) ? 0 : -1;
}

void close_file(UfileState& state) { state.As<FtpFile>().Close(); }

int read_file(UfileState& state, u32 offset, std::span<u8> buffer) {
  return state.As<FtpFile>().Read(offset, buffer);
}

}  // namespace

constinit const UfileDriver FTP_FILE_DRIVER = {.open = open_file, .close = close_file, .read = read_file};

}  // namespace zmx
