/*
 * Speaks FTP over a control connection, with a separate passive connection for a transfer. Ask
 * sends a command and waits in Reply for the last line of the answer. A transfer connects the data
 * side first, sends its command, moves the bytes and then reads the closing reply. A reply left
 * unread would be taken for the answer to the next command.
 */
#include "tests/support/ftp_client.h"

#include <gmock/gmock.h>

#include <cstdio>

#include "sim/frame/ftp_login.h"

namespace zmx::test {

std::optional<sim::Endpoint> passive_endpoint(const std::string& reply) {
  sim::u8 n[6] = {};
  if (std::sscanf(reply.c_str(), "227 %*[^(](%hhu,%hhu,%hhu,%hhu,%hhu,%hhu)", &n[0], &n[1], &n[2], &n[3],
                  &n[4], &n[5]) != 6)
    return std::nullopt;
  // The last two numbers are the port, high byte first: 4,1 gives 4 * 256 + 1 = 1025.
  return sim::Endpoint{sim::load_be(n, 4), static_cast<sim::u16>(sim::load_be(&n[4], 2))};
}

void FtpClient::Provision(sim::Memories& memories) { sim::set_ftp_login(memories, USER, PASSWORD, 10); }

FtpClient::FtpClient(Frame& frame) : frame_(frame), control_(frame.Connect(frame.top(), 21)) {
  control_.SetLineEnd("\r\n");
  greeting_ = Reply();
}

std::string FtpClient::Reply(sim::Time limit) {
  for (;;) {
    std::string line = control_.ReadLine(limit);
    // Lines such as "230-text", or those that start with a space, continue a reply; "230 text"
    // ends it. Shorter lines are returned as they are.
    if (line.size() < 4 || (line[0] != ' ' && line[3] == ' ')) return line;
  }
}

std::string FtpClient::Ask(std::string_view command) {
  control_.SendLine(command);
  return Reply();
}

bool FtpClient::LogIn() {
  return Ask(std::string("USER ") + USER).starts_with("331") &&
         Ask(std::string("PASS ") + PASSWORD).starts_with("230");
}

sim::Endpoint FtpClient::Passive() {
  const std::string reply = Ask("PASV");
  EXPECT_THAT(reply, testing::StartsWith("227 Entering passive move ("));
  const std::optional<sim::Endpoint> endpoint = passive_endpoint(reply);
  EXPECT_TRUE(endpoint) << reply;
  return endpoint.value_or(sim::Endpoint{});
}

sim::Host::Connection FtpClient::OpenData() { return frame_.host().Connect(Passive()); }

std::string FtpClient::Upload(const std::string& name, std::string_view contents) {
  const sim::Host::Connection data = OpenData();
  if (std::string reply = Ask("STOR " + name); !reply.starts_with("150")) return reply;
  data->Send(contents);
  // Closing marks the end of the file, and the server's final reply comes after it.
  data->Close();
  return Reply();
}

std::string FtpClient::Download(std::string_view command, std::string& contents) {
  const sim::Host::Connection data = OpenData();
  if (std::string reply = Ask(command); !reply.starts_with("150")) return reply;
  contents = Drain(*data);
  return Reply();
}

std::string FtpClient::Drain(sim::TcpConnection& data) {
  EXPECT_TRUE(frame_.RunUntil([&] { return data.ended(); }, 60s));
  data.Close();
  return data.Take();
}

}  // namespace zmx::test
