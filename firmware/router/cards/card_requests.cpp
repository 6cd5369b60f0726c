// A card object's requests, over the F-Link or over the relay. Any good packet may come back as the reply, a
// late one to an earlier request too, so each is checked against what was asked.
#include "board/card_state.h"
#include "kernel/print.h"
#include "router/cards/card_registers.h"
#include "router/cards/flink_object.h"
#include "router/flink/link.h"
#include "rpc/card_rpc.h"

namespace zmx {
namespace {

struct Exchange {
  // Empty for a request that could not be built.
  FLinkPacket Request() const { return std::span(request).first(length); }

  std::array<u8, FLINK_MAX_PACKET> request{};
  size_t length = 0;
  std::array<u8, FLINK_REPLY_BUFFER_SIZE> reply{};
};

}  // namespace

bool CFLinkObject::Send(std::span<const u8> request, std::span<u8> reply, u32 timeout_ms) const {
  if (relay() != nullptr) {
    puts("CFLinkObject::Send not supported");
    return false;
  }
  return !request.empty() && flink_transact(request, reply, timeout_ms, true);
}

// Nothing when what came back says nothing about this slot.
std::optional<CFLinkObject::Answer> CFLinkObject::Query() const {
  const auto answer_of = [](u32 state) {
    return state == FLINK_QUERY_REPLY_RESET ? Answer::RESTARTED : Answer::KNOWN;
  };
  if (relay() != nullptr) {
    u32 state = 0;
    const CardQueryResult result = relay()->QueryCard(frame_, address_, &state);
    if (result == CardQueryResult::FAILED) return std::nullopt;
    return result == CardQueryResult::TIMED_OUT || state == 0 ? Answer::NONE : answer_of(state);
  }

  Exchange exchange;
  exchange.length = CreateQueryCardPacket(exchange.request, frame_, address_);
  if (exchange.length == 0) return std::nullopt;
  if (!Send(exchange.Request(), exchange.reply, FLINK_QUERY_TIMEOUT_MS)) return Answer::NONE;

  const std::optional<FLinkQueryReply> reply = ParseQueryReplyPacket(exchange.reply);
  if (!reply || reply->frame != frame_ || reply->address != address_) return std::nullopt;
  return answer_of(reply->state);
}

std::optional<u16> CFLinkObject::ReadReg(u8 space, u16 reg) const {
  if (relay() != nullptr) {
    u16 value = 0;
    return relay()->ReadReg(frame_, address_, space, reg, &value) ? std::optional(value) : std::nullopt;
  }

  Exchange exchange;
  exchange.length = CreateReadRegPacket(exchange.request, frame_, address_, space, reg);
  if (!Send(exchange.Request(), exchange.reply, FLINK_REGISTER_TIMEOUT_MS)) return std::nullopt;

  const std::optional<FLinkRegReply> reply = ParseReadRegReplyPacket(exchange.reply);
  if (!reply || reply->frame != frame_ || reply->address != address_) return std::nullopt;
  if (reply->space != space || reply->reg != reg) return std::nullopt;
  return reply->value;
}

bool CFLinkObject::ReadBlock(u8 space, u16 first, std::span<u16> values) const {
  if (relay() != nullptr) return relay()->ReadBlock(frame_, address_, space, first, values);

  Exchange exchange;
  exchange.length = CreateReadBlockPacket(exchange.request, frame_, address_, space, first,
                                          static_cast<u32>(values.size()));
  if (!Send(exchange.Request(), exchange.reply, FLINK_REGISTER_TIMEOUT_MS)) return false;

  const std::optional<FLinkBlockReply> reply = ParseReadBlockReplyPacket(exchange.reply, values);
  return reply && reply->frame == frame_ && reply->address == address_ && reply->space == space &&
         reply->first_register == first && reply->count == values.size();
}

// The wait for a reply that never comes gives the card time to take the write.
bool CFLinkObject::WriteReg(u8 space, u16 reg, u16 value) const {
  if (relay() != nullptr) return relay()->WriteReg(frame_, address_, space, reg, value);

  Exchange exchange;
  exchange.length = CreateWriteRegPacket(exchange.request, frame_, address_, space, reg, value);
  Send(exchange.Request(), exchange.reply, FLINK_REGISTER_TIMEOUT_MS);
  return exchange.length != 0;
}

bool CFLinkObject::WriteBlock(u8 space, u16 first, std::span<const u16> values) const {
  if (relay() == nullptr && !present_) return false;
  return WriteBlockTo(address_, space, first, values, FLINK_REGISTER_TIMEOUT_MS);
}

bool CFLinkObject::WriteBlockTo(u8 address, u8 space, u16 first, std::span<const u16> values,
                                u32 timeout_ms) const {
  if (relay() != nullptr) return relay()->WriteBlock(frame_, address, space, first, values);

  Exchange exchange;
  exchange.length = CreateWriteBlockPacket(exchange.request, frame_, address, space, first, values);
  Send(exchange.Request(), exchange.reply, timeout_ms);
  return exchange.length != 0;
}

bool CFLinkObject::WriteWords(u8 space, u16 first, std::span<const u16> words) const {
  ZMX_ASSERT(words.size() <= CARD_BLOCK_WORDS);
  std::array<u16, 2 * CARD_BLOCK_WORDS> registers{};
  size_t count = 0;
  for (const u16 word : words) {
    registers[count++] = word >> 8;
    registers[count++] = word & 0xFF;
  }
  return WriteBlock(space, first, std::span(registers).first(count));
}

bool CFLinkObject::WriteRegOrQueue(u8 space, u16 reg, u16 value, CardWriteBatch* batch) const {
  if (relay() == nullptr) return present_ && fc_is_in_control() && WriteReg(space, reg, value);

  if (batch == nullptr || batch->Remaining() < CFlinkRpcClient::CARD_RECORD_SIZE) return false;
  batch->U8(frame_).U8(address_).U8(space).U16(reg).U16(value);
  return true;
}

}  // namespace zmx
