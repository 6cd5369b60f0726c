// The FTP server. An input is the lines of a client that has logged in, and that serves every transfer.
#include <cstring>

#include "tests/fuzz/rig.h"
#include "tests/support/ftp_client.h"

namespace zmx::test::fuzz {
namespace {

constexpr u16 CONTROL_PORT = 21;
constexpr u16 ACTIVE_DATA_PORT = 20 * 256 + 20;
constexpr size_t MOST_LINES = 16;

// The server waits far longer for a data connection, or for the boot flash to be erased.
constexpr sim::Time PATIENCE = 2s;

class Session {
 public:
  explicit Session(Rig& rig) : rig_(rig), control_(rig.Open(CONTROL_PORT, rig.host())) {
    EXPECT_NE(control_, nullptr);
    rig.host().Listen(ACTIVE_DATA_PORT);
    EXPECT_TRUE(AwaitReply());
  }

  // False when the server is still busy.
  bool Command(std::string_view line) {
    if (control_->ended()) return true;
    control_->Send(std::string(line) + "\r\n");
    return AwaitReply();
  }

  void Close() {
    control_->Abort();
    if (data_) data_->Abort();
    rig_.Pass(1ms);
  }

  const std::string& reply() const { return reply_; }

 private:
  bool AwaitReply() {
    const auto is_final = [this] {
      if (const auto accepted = rig_.host().Accept(ACTIVE_DATA_PORT)) data_ = accepted;
      if (data_) data_->Take();
      for (size_t end = 0; (end = control_->received().find('\n')) != std::string::npos;)
        if (Heed(control_->Take(end + 1))) return true;
      return control_->ended();
    };
    return rig_.Await(is_final, PATIENCE);
  }

  // Whether that line ends the command.
  bool Heed(const std::string& line) {
    reply_ = line;
    if (const std::optional<sim::Endpoint> endpoint = passive_endpoint(line)) {
      if (data_) data_->Abort();
      data_ = rig_.host().Connect(*endpoint);
    }
    if (line.starts_with("150") && data_) {
      data_->Send("a line\r\nand another\n");
      data_->Close();
    }
    return line.size() > 4 && line[0] >= '2' && line[3] == ' ';
  }

  Rig& rig_;
  sim::Host::Connection control_;
  sim::Host::Connection data_;
  std::string reply_;
};

// The one reset that is asked for.
bool asks_for_reboot(Input input) { return strcasestr(std::string(input).c_str(), "reboot") != nullptr; }

}  // namespace

void run_ftp(Input input) {
  Session session(Rig::Get());
  session.Command(std::string("USER ") + FtpClient::USER);
  session.Command(std::string("PASS ") + FtpClient::PASSWORD);
  EXPECT_TRUE(session.reply().starts_with("230")) << session.reply();

  for (size_t lines = 0; !input.empty() && lines < MOST_LINES; ++lines) {
    const Input line = input.substr(0, input.find('\n'));
    input.remove_prefix(std::min(input.size(), line.size() + 1));
    if (!asks_for_reboot(line) && !session.Command(line)) return Rig::Discard();
  }
  session.Close();
}

Seeds ftp_seeds() {
  return {
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one seed, on two lines for its length.
      "TYPE I\nPASV\nSTOR A long name.text\nSIZE A long name.text\nPASV\nRETR A long name.text\n"
      "DELE A long name.text",
      "MKD folder\nCWD folder\nPWD\nPASV\nNLST\nCDUP\nRMD /[cflash]/./folder/../folder",
      "TYPE A N\nPORT 10,10,0,250,20,20\nRETR sysnames.kvml\nMODE S\nSTRU F",
      "CWD /\nPASV\nLIST\nPASV\nLIST -l [boot]",
      "MDTM 20260102030405 sysnames.kvml\nMDTM sysnames.kvml",
      "HELP\nSITE reconfigure\nUSER guest\nQUIT",
  };
}

}  // namespace zmx::test::fuzz
