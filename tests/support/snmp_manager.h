// An SNMP manager and trap receiver on a simulated host. It has its own encoder and decoder, so that no
// mistake of the agent's can hide in both. Its calls run the frame while they wait.
#pragma once

#include "sim/peers/host.h"
#include "tests/support/frame.h"

namespace zmx::test {

namespace ber {

std::string item(u8 tag, const std::string& content);
std::string integer(int value);
std::string text(const std::string& value);
std::string null();

// Dotted. A leading "E" stands for the enterprise, 1.3.6.1.4.1.32473.
std::string oid(std::string name);

inline std::string binding(const std::string& name, const std::string& value = null()) {
  return item(0x30, oid(name) + value);
}

}  // namespace ber

struct SnmpRequest {
  enum Type : u8 { GET = 0xA0, GET_NEXT, RESPONSE, SET, TRAP, GET_BULK };

  std::string Encode() const;

  Type type = GET;
  std::string bindings = {};
  std::string community = "wrcommx";
  int version = 0;
  int id = 0x1234;
  int error_status = 0;
  int error_index = 0;
};

struct SnmpResponse {
  static SnmpResponse Decode(const std::string& message);

  long long error_status = 0;
  long long error_index = 0;
  std::string name;   // Written as for `ber::oid`; empty without a binding.
  std::string value;  // A number in decimal, a text as it is, a name dotted, or "null".
};

struct SnmpTrap {
  std::string community;
  std::string enterprise;
  sim::IpAddress agent;
  long long generic;
  long long specific;
  long long time_stamp;
};

class SnmpManager {
 public:
  explicit SnmpManager(Frame& frame, Slot agent = Slot::TOP, u8 host = 250);

  // Nothing when the agent stays silent.
  std::optional<std::string> Exchange(const std::string& message);
  std::optional<SnmpResponse> Ask(const SnmpRequest& request);

  // The value; or the error's name, such as "noSuchName"; or "silence".
  std::string Get(const std::string& name, const std::string& community = "rdcomm");
  std::string Set(const std::string& name, const std::string& encoded_value,
                  const std::string& community = "wrcommx");

  // The next name, or the same words.
  std::string Next(const std::string& name);

  // Names and values, up to the first error.
  std::vector<std::pair<std::string, std::string>> Walk();

  // Those that have arrived since the last call.
  std::vector<SnmpTrap> Traps();
  std::vector<long long> TrapCodes();

 private:
  Frame& frame_;
  sim::Host& host_;
  sim::Endpoint agent_;
};

// Stores the trap destinations of a controller that is off, as hosts of the first network. 0 is a gap.
void set_trap_destinations(sim::Memories& memories, const std::array<u8, 5>& hosts);

}  // namespace zmx::test
