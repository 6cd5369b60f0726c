/*
 * Turns packets into CardRequests and results back into packets. parse_card_request splits by
 * opcode: crosspoints have a layout of their own, while the rest start with frame and address. A
 * number travels as its low seven bits in one byte and its high bits in another, which a pair of
 * numbers shares; first_of and second_of undo what append_one and append_two do. A value above
 * 1023 loses its upper bits in a reply.
 */
#include "sim/frame/cards/card_packets.h"

namespace sim {
namespace {

enum Opcode : u8 {
  QUERY = 0x01,
  ANSWER = 0x04,
  ANSWER_AFTER_RESET = 0x05,
  CROSSPOINTS = 0x13,
  WRITE_ONE = 0x30,
  WRITE_BLOCK = 0x31,
  READ_ONE = 0x40,
  ONE_VALUE = 0x41,
  READ_BLOCK = 0x44,
  BLOCK_OF_VALUES = 0x45,
};

constexpr size_t REGISTER_HEADER = 5;  // Frame, address, space, and the register in two bytes.
constexpr u16 MAX_BLOCK = 81;          // What fits a reply.

// Two 10-bit numbers share the byte that holds their high bits.
u16 first_of(u8 high, u8 low) { return static_cast<u16>((high & 0x70) << 3 | low); }
u16 second_of(u8 high, u8 low) { return static_cast<u16>((high & 0x0F) << 7 | low); }

void append_one(Bytes& bytes, u16 first) {
  bytes.push_back(first >> 3 & 0x70);
  bytes.push_back(first & 0x7F);
}
// 300 and 200 become 0x21, 0x2C, 0x48: the shared byte holds 300 >> 7 = 2 above and 200 >> 7 = 1
// below. append_one has just added two bytes, so the shared one is the last but one.
void append_two(Bytes& bytes, u16 first, u16 second) {
  append_one(bytes, first);
  bytes[bytes.size() - 2] |= second >> 7 & 0x07;
  bytes.push_back(second & 0x7F);
}

std::optional<CardRequest> parse_crosspoints(ByteView payload) {
  // One leading byte, which is not used, and then three for each crosspoint. The request keeps its
  // default address, ALL_CARDS, which makes the cage treat it as a broadcast.
  if (payload.size() % 3 != 1) return std::nullopt;
  CardRequest request;
  request.kind = CardRequest::Kind::CROSSPOINTS;
  for (size_t i = 1; i < payload.size(); i += 3)
    request.crosspoints.push_back(
        {second_of(payload[i], payload[i + 1]), first_of(payload[i], payload[i + 2])});
  return request;
}

// Fills in what follows the frame and the address.
bool parse_register_access(u8 opcode, ByteView payload, CardRequest& request) {
  if (payload.size() < REGISTER_HEADER) return false;
  request.space = payload[2];
  request.first = first_of(payload[3], payload[4]);
  const ByteView rest = payload.subspan(REGISTER_HEADER);
  switch (opcode) {
    case READ_ONE:
      request.kind = CardRequest::Kind::READ_ONE;
      request.count = 1;
      return rest.empty();
    case READ_BLOCK:
      request.kind = CardRequest::Kind::READ_BLOCK;
      if (rest.size() == 1) request.count = rest[0];
      return rest.size() == 1 && request.count <= MAX_BLOCK;
    case WRITE_ONE:
      request.kind = CardRequest::Kind::WRITE;
      // The value has no high byte of its own; its high bits sit beside the register's in
      // payload[3].
      if (rest.size() == 1) request.values.push_back(second_of(payload[3], rest[0]));
      return rest.size() == 1;
    case WRITE_BLOCK:
      request.kind = CardRequest::Kind::WRITE;
      for (size_t i = 0; i + 1 < rest.size(); i += 3) {
        request.values.push_back(first_of(rest[i], rest[i + 1]));
        if (i + 2 < rest.size()) request.values.push_back(second_of(rest[i], rest[i + 2]));
      }
      // Two values take three bytes and an odd last one takes two, so a single byte left over is
      // an error.
      return rest.size() % 3 != 1;
    default:
      return false;
  }
}

}  // namespace

std::optional<CardRequest> parse_card_request(const FLinkMessage& message) {
  const auto& [opcode, payload] = message;
  if (opcode == CROSSPOINTS) return parse_crosspoints(payload);
  if (payload.size() < 2) return std::nullopt;

  CardRequest request;
  request.frame = payload[0];
  request.address = payload[1];
  const bool ok = opcode == QUERY ? payload.size() == 2 : parse_register_access(opcode, payload, request);
  return ok ? std::optional(std::move(request)) : std::nullopt;
}

FLinkMessage query_reply(const CardRequest& request, bool first_since_reset) {
  return {first_since_reset ? ANSWER_AFTER_RESET : ANSWER, {request.frame, request.address}};
}

FLinkMessage read_reply(const CardRequest& request, RegisterValues values) {
  Bytes payload = {request.frame, request.address, request.space};
  if (request.kind == CardRequest::Kind::READ_ONE) {
    append_two(payload, request.first, values[0]);
    return {ONE_VALUE, payload};
  }
  append_one(payload, request.first);
  for (size_t i = 0; i + 1 < values.size(); i += 2) append_two(payload, values[i], values[i + 1]);
  // 81 values take 40 * 3 + 2 = 122 bytes, or 127 with the five before them.
  if (values.size() % 2 != 0) append_one(payload, values.back());
  return {BLOCK_OF_VALUES, payload};
}

}  // namespace sim
