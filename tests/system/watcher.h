// A watcher from its own address on the rear uplink: every second it comes as a new client of each service
// that nobody holds, and notes each visit that is not served within a client's usual patience. It runs on
// timers of the frame's simulated time, so it watches for as long as the test runs the frame.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/peers/host.h"
#include "tests/support/frame.h"

namespace zmx::test {

inline constexpr sim::Time PATIENCE = 2s;
inline constexpr sim::Time BETWEEN_VISITS = 1s;

inline constexpr u16 FTP = 21;
inline constexpr u16 TELNET = 23;
inline constexpr u16 CORE_TALVEX = 25;
inline constexpr u16 TALVEX = 3737;
inline const std::vector<u16> CORE_PORTS = {CORE_TALVEX, 4000, 4001, 4002, 4003};

// A stranger is `frame.host()`; these are the others on the rear uplink.
inline constexpr u8 WATCHER = 60;
inline constexpr u8 HONEST = 70;  // Clients of the core whose takes and tallies a stranger must not hold.
inline constexpr u8 NEWCOMER = 98;

std::string seconds(sim::Time time);

// Among the whole lines that arrived.
bool has_line_starting(const std::string& received, std::string_view start);
bool has_line(const std::string& received, std::string_view line);

class Watcher {
 public:
  Watcher(Frame& frame, bool master);

  // A door begins: nothing missed yet.
  void Begin();
  // Ports that a door's own clients hold, and that a newcomer from another address may not have.
  void Hold(std::vector<u16> ports) { held_ = std::move(ports); }
  // The one server of FTP turns a newcomer away while another session is within its limit.
  void LetFtpRefuseWhile(std::function<bool()> condition) { ftp_may_refuse_ = std::move(condition); }

  // What went unserved since the door began, a line a service: empty when nothing did.
  std::string Misses() const;
  // Visits to FTP since the door began that were turned away, and were allowed to be.
  int ftp_refusals() const { return ftp_refusals_; }

 private:
  struct Service {
    std::string name;
    u16 port;
    std::string ask;  // Sent once connected.
    std::function<bool(const std::string& received)> served;
  };
  struct Visit_ {
    const Service* service;
    sim::Host::Connection connection;
    sim::Time opened;
    bool asked = false;
  };
  struct Miss {
    sim::Time opened;  // Since the door opened.
    std::string got;
  };

  void Visit();
  void Poll();

  Frame& frame_;
  sim::Host& host_;
  std::vector<Service> services_;
  std::vector<u16> held_;
  std::function<bool()> ftp_may_refuse_ = [] { return false; };
  std::vector<Visit_> visits_open_;
  std::map<std::string, std::vector<Miss>> misses_;
  int ftp_refusals_ = 0;
  sim::Time door_opened_{};
  sim::Timer visiting_;
  sim::Timer polling_;
};

}  // namespace zmx::test
