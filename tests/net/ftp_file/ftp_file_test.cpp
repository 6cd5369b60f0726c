// The "ftp" driver of the prefix file layer, against a scripted server.
#include <gtest/gtest.h>

#include "net/socket.h"
#include "sim/peers/host.h"
#include "storage/files/ufile.h"
#include "tests/support/files.h"
#include "tests/support/network.h"

namespace zmx::test {
namespace {

const std::string CONTENTS = noise(5000);

class FtpFile : public testing::Test {
 protected:
  // The port that the last two numbers of the PASV reply, 4 and 1, stand for: 1025.
  static constexpr u16 DATA_PORT = 4 * 256 + 1;

  // The variable names the server for file names that contain none, such as "ftp:fpga".
  static test::Setup WithDefaultServer() {
    test::Setup setup = one_controller();
    setup.prepare = [](Slot, sim::Memories& memories) { memories.SetVariable("FTP_SERVER", "10.10.0.250"); };
    return setup;
  }

  FtpFile() {
    StartNetwork(board);
    board.host().Listen(21);
    board.host().Listen(DATA_PORT);
  }

  // Runs the job on the board while the server answers.
  void Serve(Board::Job job) {
    const auto done = board.Spawn(std::move(job));
    // The file calls block until the server replies, so the job runs in its own thread and Answer
    // is polled beside it. The comma makes the server act before the end of the job is tested.
    ASSERT_TRUE(board.RunUntil([&] { return Answer(), *done; }, 60s));
  }

  int Open(const std::string& name) {
    int result = 0;
    Serve([&] { result = ufile_open(&file, name.c_str()); });
    return result;
  }

  std::string Read(u32 offset, u32 length) {
    std::string bytes(length, '\0');
    int count = 0;
    Serve([&] { count = ufile_read(&file, offset, bytes.data(), length); });
    // A short read gives a shorter string, so the end of the file can be compared directly.
    return count < 0 ? "failed" : bytes.substr(0, count);
  }

  Board board{WithDefaultServer()};
  ufile file;
  Names heard;
  // Keyed by the first four characters of a command, hence the blank in "CWD ". The empty key is
  // the greeting: its long line and its bare 550 must both be read over until "220 Ready" ends it.
  std::map<std::string, std::string> replies = {
      {"", "220-Welcome\r\n220-" + std::string(600, 'x') + "\r\n550\r\n220 Ready"},
      {"USER", "331 Password"},
      {"PASS", "230 In"},
      {"ACCT", "230 In"},
      {"STRU", "200 Ok"},
      {"MODE", "200 Ok"},
      {"CWD ", "250 Ok"},
      {"TYPE", "200 Ok"},
      {"PASV", "227 Passive (10,10,0,250,4,1)"},
      {"REST", "350 Ok"},
      {"RETR", "150 Here it comes"},
  };

 private:
  void Answer() {
    if (const sim::Host::Connection accepted = board.host().Accept(21)) {
      // A new control connection is a new login, which starts again without a restart offset.
      control_ = accepted;
      restart_ = 0;
      control_->Send(replies[""] + "\r\n");
    }
    if (const sim::Host::Connection accepted = board.host().Accept(DATA_PORT)) data_ = accepted;
    // A command may arrive in pieces; nothing is answered before its line end is there.
    if (!control_ || !control_->received().ends_with("\r\n")) return;

    const std::string line = control_->Take();
    const std::string& reply = replies[line.substr(0, 4)];
    heard.push_back(line.substr(0, line.size() - 2));
    control_->Send(reply + "\r\n");
    // "REST 512" leaves 512 after the first five characters. RETR then sends the contents from
    // that byte on, and closing the data connection marks the end of the file.
    if (reply.starts_with("350")) restart_ = std::stoul(line.substr(5));
    if (reply.starts_with("150")) {
      data_->Send(CONTENTS.substr(restart_));
      data_->Close();
    }
  }

  sim::Host::Connection control_;
  sim::Host::Connection data_;
  size_t restart_ = 0;
};

TEST_F(FtpFile, StreamsForwardsAndLogsInAgainToGoBack) {
  ASSERT_EQ(Open("ftp://10.10.0.250/images/v3/fpga.bit"), 0);
  EXPECT_TRUE(Read(0, 1024) == CONTENTS.substr(0, 1024));
  // Byte 4000 lies ahead, so the same transfer is read on up to it and no new command is heard. Of
  // the 2000 bytes asked for, the last 1000 exist.
  EXPECT_TRUE(Read(4000, 2000) == CONTENTS.substr(4000));
  EXPECT_EQ(heard, (Names{"USER anonymous", "PASS ftpcli@", "STRU F", "MODE S", "CWD images/v3", "TYPE I",
                          "PASV", "RETR fpga.bit"}));

  // Going back takes a new login with REST before RETR. Once the server refuses REST, the file
  // must come from its start and the bytes before 300 be skipped.
  EXPECT_TRUE(Read(512, 100) == CONTENTS.substr(512, 100));
  EXPECT_EQ(heard.end()[-2], "REST 512");
  replies["REST"] = "502 No";
  EXPECT_TRUE(Read(300, 100) == CONTENTS.substr(300, 100));
  EXPECT_EQ(Read(6000, 1), "failed");
  replies["RETR"] = "550 Gone";
  EXPECT_EQ(Read(0, 100), "failed");
}

TEST_F(FtpFile, LogsInAsTheDefaultServerAsks) {
  replies["PASS"] = "332 Account";
  ASSERT_EQ(Open("ftp:fpga"), 0);
  // A name without a directory sends no CWD, and ACCT follows because PASS was answered with 332.
  EXPECT_EQ(heard, (Names{"USER anonymous", "PASS ftpcli@", "ACCT anonymous", "STRU F", "MODE S", "TYPE I",
                          "PASV", "RETR fpga"}));
  Serve([&] { ufile_close(&file); });

  heard.clear();
  replies["USER"] = "230 In";
  ASSERT_EQ(Open("ftp:/fpga"), 0);
  // A 230 to USER completes the login, so PASS is left out.
  EXPECT_EQ(heard[1], "STRU F");
}

TEST_F(FtpFile, ARefusalAtAnyStepFailsAndLeavesNoSocketOpen) {
  // The two odd PASV replies are one with a number missing and one that names port 9 * 256 + 9 =
  // 2313, where nobody listens.
  const std::pair<const char*, const char*> refusals[] = {
      {"", "421 Busy"},
      {"USER", "530 No"},
      {"PASS", "530 No"},
      {"STRU", "504 No"},
      {"MODE", "504 No"},
      {"CWD ", "550 No"},
      {"TYPE", "504 No"},
      {"PASV", "425 No"},
      {"PASV", "227 (10,10,0,250,4)"},
      {"PASV", "227 (10,10,0,250,9,9)"},
      {"RETR", "550 No"},
  };
  for (const auto& [step, reply] : refusals) {
    const std::string usual = std::exchange(replies[step], reply);
    EXPECT_EQ(Open("ftp:a/b"), -1) << step;
    replies[step] = usual;
  }
  // Getting descriptor 0 shows that none of the failed opens kept its socket.
  board.Run([] { EXPECT_EQ(socket(), 0); });
}

TEST_F(FtpFile, ABadNameSendsNothing) {
  // A line break within a name would otherwise start a second command on the control connection.
  const std::string too_long(256, 'x');
  for (const std::string& name :
       Names{"//10.10.0.250", "//host/f", "f\r\nDELE g", "d\n/f", too_long, too_long + "/f"})
    EXPECT_EQ(Open("ftp:" + name), -1) << name;
  EXPECT_EQ(heard, Names{});
}

}  // namespace
}  // namespace zmx::test
