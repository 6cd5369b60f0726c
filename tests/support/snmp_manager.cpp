/*
 * Plays an SNMP manager towards a simulated agent. Requests are encoded from the inside out, since
 * an item's length precedes its content, and Reader takes the first datagram that comes back apart
 * again. Get, Set and Next reduce the result to one string: a value or name, the name of an error,
 * or "silence". Traps come to a port of their own and are emptied from it when read.
 */
#include "tests/support/snmp_manager.h"

#include <sstream>
#include <stdexcept>

#include "sim/frame/flash_contents.h"

namespace zmx::test {
namespace {

constexpr u16 AGENT_PORT = 161;
constexpr u16 TRAP_PORT = 162;
constexpr u16 OWN_PORT = 40161;
constexpr u16 TRAP_DESTINATIONS_SETTING = 2;
constexpr sim::Time PATIENCE = 300ms;
constexpr std::string_view ENTERPRISE = "1.3.6.1.4.1.32473";

enum Tag : u8 {
  INTEGER = 2,
  OCTETS = 4,
  NOTHING = 5,
  OID = 6,
  SEQUENCE = 0x30,
  ADDRESS = 0x40,
  TICKS = 0x43
};

// Throws at anything that it does not expect.
class Reader {
 public:
  explicit Reader(std::string bytes) : bytes_(std::move(bytes)) {}

  bool AtEnd() const { return position_ == bytes_.size(); }
  u8 Peek() const { return static_cast<u8>(bytes_.at(position_)); }

  // Steps over one whole item and returns its content, so nested items need a Reader of their own.
  // A message that ends too early makes at() throw.
  std::string Content(u8 tag) {
    if (Byte() != tag) throw std::runtime_error("unexpected tag");
    size_t length = Byte();
    if (length >= 0x80) {
      // In the long form the first byte only counts the length bytes: 82 01 2C has two, and 1 *
      // 256 + 44 = 300.
      for (size_t count = std::exchange(length, 0) - 0x80; count > 0; --count) length = length << 8 | Byte();
    }
    std::string content;
    while (content.size() < length) content += static_cast<char>(Byte());
    return content;
  }

  long long Number(u8 tag = INTEGER) {
    const std::string content = Content(tag);
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): the first byte carries the sign.
    long long value = static_cast<signed char>(content.at(0));
    // FF 7F gives -1 * 256 + 127 = -129.
    for (const char byte : content.substr(1)) value = value * 256 + static_cast<u8>(byte);
    return value;
  }

  std::string Name() {
    std::string name;
    unsigned long long part = 0;
    for (const char byte : Content(OID)) {
      // Seven bits a byte, with the top bit set on all but the last: 81 FD 59 gives 32473.
      part = part << 7 | (byte & 0x7F);
      if ((byte & 0x80) != 0) continue;
      // The first part holds two numbers: 43 gives "1" here and leaves 3 for the line below.
      if (name.empty()) name = std::to_string(part / 40), part %= 40;
      name.append(".").append(std::to_string(std::exchange(part, 0)));
    }
    // 1.3.6.1.4.1.32473.1.2 becomes E.1.2, a short form that ber::oid accepts.
    return name.starts_with(ENTERPRISE) ? "E" + name.substr(ENTERPRISE.size()) : name;
  }

  std::string Value() {
    if (Peek() == OCTETS) return Content(OCTETS);
    if (Peek() == OID) return Name();
    if (Peek() == NOTHING) return "null";
    return std::to_string(Number(Peek() == TICKS ? TICKS : INTEGER));
  }

 private:
  u8 Byte() { return static_cast<u8>(bytes_.at(position_++)); }

  std::string bytes_;
  size_t position_ = 0;
};

// The community and the PDU's content.
std::pair<std::string, Reader> open_message(const std::string& message, u8 type) {
  Reader in(Reader(message).Content(SEQUENCE));
  if (in.Number() != 0) throw std::runtime_error("unexpected version");
  const std::string community = in.Content(OCTETS);
  return {community, Reader(in.Content(type))};
}

// The lowest group goes last and alone lacks the top bit: 300 gives 82 2C. The cast drops the bits
// above a group.
std::string base_128(unsigned long long value) {
  std::string groups(1, static_cast<char>(value & 0x7F));
  while ((value >>= 7) != 0) groups.insert(groups.begin(), static_cast<char>(value | 0x80));
  return groups;
}

std::string outcome(const std::optional<SnmpResponse>& response, std::string SnmpResponse::*field) {
  constexpr std::array ERRORS = {"", "tooBig", "noSuchName", "badValue", "readOnly", "genErr"};
  if (!response) return "silence";
  // at() throws for a status outside 0 to 5, which has no name here.
  return response->error_status == 0 ? (*response).*field
                                     : ERRORS.at(static_cast<size_t>(response->error_status));
}

}  // namespace

std::string ber::item(u8 tag, const std::string& content) {
  std::string header(1, static_cast<char>(tag));
  // 82 announces two length bytes, and the line below adds the lower one: 300 gives 82 01 2C.
  // Content must stay under 65536 bytes.
  if (content.size() >= 0x80) header += {'\x82', static_cast<char>(content.size() >> 8)};
  return header + static_cast<char>(content.size()) + content;
}

// Adds bytes until what is left fits a signed byte, so the sign survives: 200 becomes 00 C8, as C8
// alone would read as -56.
std::string ber::integer(int value) {
  std::string content(1, static_cast<char>(value));
  while (value < -128 || value > 127) content.insert(content.begin(), static_cast<char>(value >>= 8));
  return item(INTEGER, content);
}

std::string ber::text(const std::string& value) { return item(OCTETS, value); }
std::string ber::null() { return item(NOTHING, ""); }

std::string ber::oid(std::string name) {
  if (name.starts_with('E')) name = std::string(ENTERPRISE) + name.substr(1);
  std::vector<unsigned long long> parts;
  std::istringstream in(name);
  for (std::string part; std::getline(in, part, '.');) parts.push_back(std::stoull(part));

  // 1.3 becomes the single part 43. A name needs at least two parts, or at() throws.
  std::string content = base_128(parts.at(0) * 40 + parts.at(1));
  for (size_t i = 2; i < parts.size(); ++i) content += base_128(parts[i]);
  return item(OID, content);
}

std::string SnmpRequest::Encode() const {
  const std::string fields = ber::integer(id) + ber::integer(error_status) + ber::integer(error_index);
  const std::string pdu = ber::item(type, fields + ber::item(SEQUENCE, bindings));
  return ber::item(SEQUENCE, ber::integer(version) + ber::text(community) + pdu);
}

SnmpResponse SnmpResponse::Decode(const std::string& message) {
  Reader in = open_message(message, SnmpRequest::RESPONSE).second;
  in.Number();
  SnmpResponse response;
  response.error_status = in.Number();
  response.error_index = in.Number();
  // An empty list leaves name and value as they were made; of a longer one only the first binding
  // is read.
  if (Reader list(in.Content(SEQUENCE)); !list.AtEnd()) {
    Reader binding(list.Content(SEQUENCE));
    response.name = binding.Name();
    response.value = binding.Value();
  }
  return response;
}

SnmpManager::SnmpManager(Frame& frame, Slot agent, u8 host)
    : frame_(frame), host_(frame.host(host)), agent_{sim::controller_address(agent), AGENT_PORT} {}

std::optional<std::string> SnmpManager::Exchange(const std::string& message) {
  std::deque<sim::Datagram>& inbox = host_.Inbox(OWN_PORT);
  // An answer that came after an earlier wait had run out must not pass for this one.
  inbox.clear();
  host_.SendUdp(OWN_PORT, agent_, sim::bytes_of(message));
  if (!frame_.RunUntil([&] { return !inbox.empty(); }, PATIENCE)) return std::nullopt;
  return sim::text_of(inbox.front().payload);
}

std::optional<SnmpResponse> SnmpManager::Ask(const SnmpRequest& request) {
  const std::optional<std::string> answer = Exchange(request.Encode());
  if (!answer) return std::nullopt;
  return SnmpResponse::Decode(*answer);
}

std::string SnmpManager::Get(const std::string& name, const std::string& community) {
  return outcome(Ask({SnmpRequest::GET, ber::binding(name), community}), &SnmpResponse::value);
}

std::string SnmpManager::Set(const std::string& name, const std::string& encoded_value,
                             const std::string& community) {
  return outcome(Ask({SnmpRequest::SET, ber::binding(name, encoded_value), community}), &SnmpResponse::value);
}

std::string SnmpManager::Next(const std::string& name) {
  return outcome(Ask({SnmpRequest::GET_NEXT, ber::binding(name)}), &SnmpResponse::name);
}

std::vector<std::pair<std::string, std::string>> SnmpManager::Walk() {
  constexpr size_t ENDLESS = 10000;
  std::vector<std::pair<std::string, std::string>> objects;
  // The name in an answer is the next question, beginning with one that sorts before real objects.
  // Silence or an error ends the walk, and ENDLESS stops an agent that goes in circles.
  for (std::string name = "0.0"; objects.size() < ENDLESS; name = objects.back().first) {
    const std::optional<SnmpResponse> response = Ask({SnmpRequest::GET_NEXT, ber::binding(name)});
    if (!response || response->error_status != 0) break;
    objects.emplace_back(response->name, response->value);
  }
  return objects;
}

std::vector<SnmpTrap> SnmpManager::Traps() {
  std::vector<SnmpTrap> traps;
  for (const sim::Datagram& datagram : std::exchange(host_.Inbox(TRAP_PORT), {})) {
    auto [community, in] = open_message(sim::text_of(datagram.payload), SnmpRequest::TRAP);
    // Braces evaluate from left to right, so the fields are read in the order they have in the
    // message.
    traps.push_back({community, in.Name(), static_cast<sim::IpAddress>(in.Number(ADDRESS)), in.Number(),
                     in.Number(), in.Number(TICKS)});
    if (!in.Content(SEQUENCE).empty()) throw std::runtime_error("a trap with bindings");
  }
  return traps;
}

std::vector<long long> SnmpManager::TrapCodes() {
  std::vector<long long> codes;
  for (const SnmpTrap& trap : Traps()) codes.push_back(trap.specific);
  return codes;
}

// The setting is five addresses of four bytes, 20 in all, high byte first. Host 0 gives four zero
// bytes instead of an address on the network.
void set_trap_destinations(sim::Memories& memories, const std::array<u8, 5>& hosts) {
  sim::Bytes record;
  for (const u8 host : hosts)
    sim::append_be(record, 4, host == 0 ? 0 : sim::address_on(sim::BACKPLANE_B, host));
  sim::write_setting(memories.flash, TRAP_DESTINATIONS_SETTING, record);
}

}  // namespace zmx::test
