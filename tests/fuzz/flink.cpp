// The cards' replies. The controller goes on polling, and each record spoils the next reply as its first byte
// says. Starting from a card's true answer takes the fuzzer past the checks of address and register.
#include "router/flink/packet.h"
#include "sim/frame/flink_bus.h"
#include "tests/fuzz/rig.h"

namespace zmx::test::fuzz {
namespace {

enum Damage : char {
  FLIP_BITS,    // The record is laid over the payload, again and again, from the place that its next byte
                // gives.
  NEW_ENDING,   // The record replaces the payload from that place on.
  NEW_MESSAGE,  // An opcode and a payload, well framed.
  RAW,
  DAMAGES
};

constexpr u8 SEVEN_BITS = 0x7F;

sim::Bytes spoilt(sim::FLinkMessage reply, Input record) {
  const unsigned damage = take_number(record) % DAMAGES;
  if (damage == RAW) return {record.begin(), record.end()};

  const u8 argument = take_number(record) & SEVEN_BITS;
  sim::Bytes& payload = reply.payload;
  if (damage == FLIP_BITS) {
    for (size_t at = argument; at < payload.size() && !record.empty(); ++at)
      payload[at] ^= record[(at - argument) % record.size()] & SEVEN_BITS;
    return reply.Encode();
  }
  if (damage == NEW_MESSAGE) reply.opcode = argument;
  payload.resize(damage == NEW_MESSAGE ? 0 : std::min<size_t>(argument, payload.size()));
  for (const char byte : record.substr(0, FLINK_MAX_PAYLOAD - payload.size()))
    payload.push_back(byte & SEVEN_BITS);
  return reply.Encode();
}

}  // namespace

void run_flink(Input input) {
  Rig& rig = Rig::Get();
  const std::vector<Input> records = records_of(input);
  size_t next = 0;
  rig.flink(0).SetForger([&](const sim::FLinkMessage& reply) {
    return next < records.size() ? spoilt(reply, records[next++]) : reply.Encode();
  });
  EXPECT_TRUE(rig.Await([&] { return next == records.size(); }, 10s)) << "the polling has stopped";
  rig.Pass(1ms);
  rig.flink(0).SetForger({});
}

Seeds flink_seeds() {
  const auto many = [](const std::string& record) { return joined(Seeds(8, record)); };
  return {many({FLIP_BITS, 5, 1}), many({FLIP_BITS, 6, 0x7F, 0x55}), many({NEW_ENDING, 5, 1, 2, 3, 4}),
          many({NEW_MESSAGE, FLINK_QUERY_REPLY_RESET, 0, 3}),
          static_cast<char>(RAW) + sim::text_of(sim::FLinkMessage{FLINK_QUERY_REPLY, {0, 3}}.Encode())};
}

}  // namespace zmx::test::fuzz
