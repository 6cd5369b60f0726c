#include "sim/peers/tlink_master.h"

#include <utility>

namespace sim {
namespace {

// The kinds of update that a general reply carries.
constexpr u8 NARROW = 0x81;
constexpr u8 WIDE = 0x82;

// No router has this many changes to tell: a slave that goes on is broken.
constexpr unsigned MAX_UPDATES = 10000;

bool is_answer(const Bytes& body, u8 command) { return !body.empty() && body[0] == command; }

}  // namespace

TlinkMaster::TlinkMaster(Engine& engine, SerialLine& line, u8 slave_address)
    : engine_(engine), line_(line), address_(slave_address) {
  line_.OnReceive([this](u8 byte) { Receive(byte); });
}

TlinkMaster::~TlinkMaster() {
  line_.OnReceive([](u8) {});
}

void TlinkMaster::Receive(u8 byte) {
  if (std::optional<Bytes> body = receiver_.Feed(byte)) bodies_.push_back(std::move(*body));
}

Bytes TlinkMaster::Read(Time limit) {
  engine_.RunUntil([this] { return line_.unsent() == 0; }, 10s);
  if (!engine_.RunUntil([this] { return !bodies_.empty(); }, limit)) return {};
  Bytes body = std::move(bodies_.front());
  bodies_.pop_front();
  return body;
}

Bytes TlinkMaster::Ask(const Bytes& body, bool with_length) {
  Send(body, with_length);
  return Read();
}

bool TlinkMaster::Poll() { return is_answer(Ask({tlink::OFF_POLL, address_}), tlink::ACK); }

bool TlinkMaster::SetLinkParameters(unsigned size, u8 options, const Bytes& levels) {
  Bytes body = {tlink::LARGE_ROUTER_SETUP, address_, 0};
  append_be(body, 2, size);
  body.resize(12);  // Up to a count of 0 bytes to skip.
  body.push_back(options);
  for (const u8 level : levels) body.push_back(level);
  return is_answer(Ask(body), tlink::ACK);
}

bool TlinkMaster::Take(const std::vector<Crosspoint>& crosspoints) {
  Bytes body = {tlink::COMBO, address_};
  for (const auto& [destination, source, level] : crosspoints) {
    for (const unsigned byte : {source >> 8 << 4 | destination >> 8, destination, source, level})
      body.push_back(static_cast<u8>(byte));
  }
  const Bytes answer = Ask(body);
  NoteUpdate(answer);
  return is_answer(answer, tlink::GENERAL_REPLY);
}

std::vector<TlinkMaster::Crosspoint> TlinkMaster::CollectUpdates() {
  while (updates_.size() < MAX_UPDATES && NoteUpdate(Ask({tlink::ON_POLL, address_}))) {
  }
  return std::exchange(updates_, {});
}

bool TlinkMaster::NoteUpdate(const Bytes& answer) {
  if (!is_answer(answer, tlink::GENERAL_REPLY)) return false;
  if (answer.size() == 6 && answer[2] == NARROW) {
    const unsigned rest = answer[5];
    updates_.push_back({rest >> 6 << 8 | answer[3], (rest >> 4 & 3) << 8 | answer[4], rest & 3});
    return true;
  }
  if (answer.size() == 8 && answer[2] == WIDE) {
    const unsigned high = answer[4];
    updates_.push_back({(high & 15) << 8 | answer[3], high >> 4 << 8 | answer[5], answer[6]});
    return true;
  }
  return false;
}

}  // namespace sim
