// The controller's side of the cards' calls. Calls to one card wait for its reply, in the thread that polls
// the cards; calls to all of them are broadcast and wait for nothing.
#include "base/assert.h"
#include "net/netcfg.h"
#include "rpc/card_rpc.h"

namespace zmx {
namespace {

constexpr u16 MISSING_VALUE = 0xFFFF;
constexpr size_t MAX_WRITE_BLOCK = 2 * (RPC_MAX_ARGUMENT_WORDS - 6);
constexpr size_t MAX_CROSSPOINTS = RPC_MAX_ARGUMENT_WORDS - 5;

// The outputs' redundancy words fill register spaces from this one on.
constexpr u16 FIRST_REDUNDANCY_SPACE = 64;
constexpr u16 OUTPUTS_PER_SPACE = 144;

}  // namespace

void CFlinkRpcClient::Init(ICardAddressBook* card_server, u32 own_frame) {
  card_server_ = card_server;
  own_frame_ = own_frame;
  broadcast_ = netcfg_get_broadcast(RPC_CARD_INTERFACE);
  CRtxRpcClient::Init(CARD_RPC_PORT, CARD_RPC_CLIENT_PORT, RPC_CARD_INTERFACE);
  Send(RPC_ALL_CARDS, RPC_ALL_CARDS, bytes_of("HELO"));  // Not a call: it only shows the cards where we are.
}

u32 CFlinkRpcClient::GetPeerAddress(u32 frame, u32 card) {
  return card == RPC_ALL_CARDS ? broadcast_ : card_server_->GetCardAddress(frame, card);
}

CardQueryResult CFlinkRpcClient::QueryCard(u32 frame, u32 card, u32* status) {
  RpcCallMessage message(RPC_PROC_FLNK_QUERY_CARD);
  message.Add(frame, card);
  Answer answer;
  const RpcResult result = Call(frame, card, message, &answer);
  if (result == RpcResult::TIMEOUT) return CardQueryResult::TIMED_OUT;
  if (result != RpcResult::OKAY) return CardQueryResult::FAILED;

  BigEndianReader in(answer.results);
  in.Skip(2 * RPC_WORD);  // Frame and card, as asked.
  const u32 reported = in.U32();
  if (!in.Ok()) return CardQueryResult::FAILED;
  *status = reported;

  const RpcMacAddress mac = read_rpc_mac(in);
  if (in.Ok() && answer.sender != broadcast_) card_server_->LearnCardAddress(frame, card, answer.sender, mac);
  return CardQueryResult::ANSWERED;
}

bool CFlinkRpcClient::Write(u32 frame, u32 card, std::span<const u32> words) {
  ZMX_ASSERT(words.size() <= MAX_MESSAGE_WORDS);
  RpcCallMessage message(RPC_PROC_FLNK_WRITE);
  message.Add(frame, card);
  for (const u32 word : words) message.Add(word);
  return Command(frame, card, message);
}

bool CFlinkRpcClient::WriteReg(u32 frame, u32 card, u16 type, u16 index, u16 value) {
  RpcCallMessage message(RPC_PROC_FLNK_WRITE_REG);
  message.Add(frame, card, type, index, value);
  return Command(frame, card, message);
}

bool CFlinkRpcClient::WriteBlock(u32 frame, u32 card, u16 type, u16 start, std::span<const u16> values) {
  if (values.size() > MAX_WRITE_BLOCK) return false;
  RpcCallMessage message(RPC_PROC_FLNK_WRITE_BLOCK);
  message.Add(frame, card, type, start, static_cast<u32>(values.size()),
              static_cast<u32>(values.size_bytes()));
  message.AddPacked(values);
  return Command(frame, card, message);
}

bool CFlinkRpcClient::ReadReg(u32 frame, u32 card, u16 type, u16 index, u16* value) {
  RpcCallMessage message(RPC_PROC_FLNK_READ_REG);
  message.Add(frame, card, type, index);
  Answer answer;
  if (Call(frame, card, message, &answer) != RpcResult::OKAY || answer.results.empty()) return false;
  *value = static_cast<u16>(BigEndianReader(answer.results).U32());
  return true;
}

bool CFlinkRpcClient::ReadBlock(u32 frame, u32 card, u16 type, u16 start, std::span<u16> values) {
  if (values.size() > CARD_RPC_MAX_BLOCK) return false;
  RpcCallMessage message(RPC_PROC_FLNK_READ_BLOCK);
  message.Add(frame, card, type, start, static_cast<u32>(values.size()));
  Answer answer;
  if (Call(frame, card, message, &answer) != RpcResult::OKAY) return false;

  BigEndianReader in(answer.results);
  const bool has_values = in.U32() != 0;
  for (u16& value : values) value = has_values && in.Remaining() != 0 ? in.U16() : MISSING_VALUE;
  return true;
}

bool CFlinkRpcClient::AssignAddress(u32 frame, u32 card, const RpcMacAddress& mac, u32 ip, u32 netmask,
                                    u32 gateway, u32 broadcast) {
  RpcMacAddress last_first = mac;
  std::ranges::reverse(last_first);
  RpcCallMessage message(RPC_PROC_FLNK_ASSIGN_ADDRESS);
  message.Add(frame, card);
  message.AddBytesAsWords(last_first);
  message.Add(ip, netmask, gateway, broadcast);
  return Command(frame, RPC_ALL_CARDS, message);
}

bool CFlinkRpcClient::SetMultipleLXpt(u32 frame, u32 frame50, u32 frame60, std::span<const u16> destinations,
                                      std::span<const u16> sources) {
  ZMX_ASSERT(destinations.size() == sources.size() && sources.size() <= MAX_CROSSPOINTS);
  const auto count = static_cast<u32>(sources.size());
  RpcCallMessage message(RPC_PROC_FLNK_SET_MULTIPLE_LXPT);
  message.Add(frame, frame50, frame60, count, static_cast<u32>(count * RPC_WORD));
  for (u32 i = 0; i < count; ++i) message.AddPair(destinations[i], sources[i]);
  return Command(frame, RPC_ALL_CARDS, message);
}

bool CFlinkRpcClient::SetOutputRedundancy(u32 frame, u16 output, u16 control_word) {
  const auto space = static_cast<u16>(FIRST_REDUNDANCY_SPACE + output / OUTPUTS_PER_SPACE);
  return WriteReg(frame, RPC_ALL_CARDS, space, output % OUTPUTS_PER_SPACE, control_word);
}

bool CFlinkRpcClient::SendCardRecords(std::span<const u8> records) {
  bool all_written = true;
  for (BigEndianReader in(records); in.Remaining() >= CARD_RECORD_SIZE;) {
    const u8 frame = in.U8();
    const u8 card = in.U8();
    const u8 space = in.U8();
    const u16 index = in.U16();
    if (!WriteReg(frame, card, space, index, in.U16())) all_written = false;
  }
  return all_written;
}

bool CFlinkRpcClient::Command(u32 frame, u32 card, RpcCallMessage& message) {
  Answer answer;
  return Call(frame, card, message, card == RPC_ALL_CARDS ? nullptr : &answer) == RpcResult::OKAY;
}

}  // namespace zmx
