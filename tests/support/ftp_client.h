// A simulated FTP client. Its calls run the frame while they wait, and give the server's last reply line.
#pragma once

#include "sim/peers/host.h"
#include "tests/support/frame.h"

namespace zmx::test {

// Where a reply 227 says to connect; nothing for any other line.
std::optional<sim::Endpoint> passive_endpoint(const std::string& reply);

class FtpClient {
 public:
  static constexpr char USER[] = "operator";
  static constexpr char PASSWORD[] = "on air at six";

  // Gives a controller that login, with a hash that is quick to check.
  static void Provision(sim::Memories& memories);

  // Connects to the top controller.
  explicit FtpClient(Frame& frame);

  const std::string& greeting() const { return greeting_; }
  Client& control() { return control_; }

  std::string Reply(sim::Time limit = 60s);
  std::string Ask(std::string_view command);
  bool LogIn();

  // Sends PASV. `OpenData` also connects.
  sim::Endpoint Passive();
  sim::Host::Connection OpenData();

  // Whole passive transfers.
  std::string Upload(const std::string& name, std::string_view contents);
  std::string Download(std::string_view command, std::string& contents);

  // Takes everything until the other end closes.
  std::string Drain(sim::TcpConnection& data);

 private:
  Frame& frame_;
  Client control_;
  std::string greeting_;
};

}  // namespace zmx::test
