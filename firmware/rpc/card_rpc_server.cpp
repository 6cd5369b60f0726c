// A card's side of the F-Link calls: it checks each call's words and hands them to the handlers, in the
// thread "FLNK_RPC_SERVER".
#include "rpc/card_rpc.h"

namespace zmx {
namespace {

u16 low_half(BigEndianReader& in) { return static_cast<u16>(in.U32()); }

// The words that a register access begins with.
struct RegisterCall {
  u32 frame;
  u32 card;
  u16 type;
  u16 index;

  static RegisterCall Read(BigEndianReader& in) { return {in.U32(), in.U32(), low_half(in), low_half(in)}; }
};

}  // namespace

void CFlinkRpcServer::StartRpcServer(u32 unit_address) {
  unit_address_ = unit_address;
  Init("FLNK_RPC_SERVER", RPC_CARD_INTERFACE, CARD_RPC_PORT, RPC_SERVER_PRIORITY);
}

void CFlinkRpcServer::Dispatch(const RpcCall& call, RpcPeer caller) {
  if (IsForAnotherUnit(call)) return;
  BigEndianReader in(call.arguments);
  RpcReplyMessage reply;
  switch (Serve(call.procedure, in, reply)) {
    case Outcome::SILENCE:
      return;
    case Outcome::ANSWER:
      break;
    case Outcome::GARBAGE:
      reply.BuildErrorReply(RpcAcceptStatus::GARBAGE_ARGS);
      break;
    case Outcome::UNKNOWN:
      reply.BuildErrorReply(RpcAcceptStatus::PROC_UNAVAIL);
      break;
  }
  SendReply(call, reply, caller);
}

// Such a call is not ours to judge, however short it is.
bool CFlinkRpcServer::IsForAnotherUnit(const RpcCall& call) const {
  BigEndianReader in(call.arguments);
  in.Skip(RPC_WORD);  // The frame.
  const u32 card = in.U32();
  if (!in.Ok() || card == unit_address_) return false;
  switch (call.procedure) {
    case RPC_PROC_FLNK_QUERY_CARD:
    case RPC_PROC_FLNK_GET_VALUE:
    case RPC_PROC_FLNK_READ_REG:
    case RPC_PROC_FLNK_READ_BLOCK:
      return true;
    case RPC_PROC_FLNK_WRITE_REG:
    case RPC_PROC_FLNK_WRITE_BLOCK:
      return card != RPC_ALL_CARDS;
    default:
      return false;
  }
}

CFlinkRpcServer::Outcome CFlinkRpcServer::Serve(u32 procedure, BigEndianReader& in, RpcReplyMessage& reply) {
  switch (procedure) {
    case RPC_PROC_NULL:
      return Outcome::ANSWER;
    case RPC_PROC_FLNK_QUERY_CARD:
      return ServeQuery(in, reply);
    case RPC_PROC_FLNK_SET_LXPT:
      return ServeSetXpt(in);
    case RPC_PROC_FLNK_SET_MULTIPLE_LXPT:
      return ServeSetMultipleXpts(in);
    case RPC_PROC_FLNK_GET_VALUE:
      return ServeGetValue(in, reply);
    case RPC_PROC_FLNK_WRITE_REG:
      return ServeWriteReg(in);
    case RPC_PROC_FLNK_WRITE_BLOCK:
      return ServeWriteBlock(in);
    case RPC_PROC_FLNK_READ_REG:
      return ServeReadReg(in, reply);
    case RPC_PROC_FLNK_READ_BLOCK:
      return ServeReadBlock(in, reply);
    case RPC_PROC_FLNK_ADDRESS_REQUEST:
      return ServeAddressRequest(in);
    default:
      return Outcome::UNKNOWN;
  }
}

CFlinkRpcServer::Outcome CFlinkRpcServer::ServeQuery(BigEndianReader& in, RpcReplyMessage& reply) {
  const u32 frame = in.U32();
  const u32 card = in.U32();
  if (!in.Ok()) return Outcome::GARBAGE;
  reply.Add(frame, card, OnQueryCard(frame));
  return Outcome::ANSWER;
}

CFlinkRpcServer::Outcome CFlinkRpcServer::ServeSetXpt(BigEndianReader& in) {
  const u32 frame = in.U32();
  const u32 frame50 = in.U32();
  const u32 frame60 = in.U32();
  const u16 destination = low_half(in);
  const u16 source = low_half(in);
  if (!in.Ok()) return Outcome::GARBAGE;
  OnSetXpt(frame, frame50, frame60, destination, source);
  return Outcome::SILENCE;
}

CFlinkRpcServer::Outcome CFlinkRpcServer::ServeSetMultipleXpts(BigEndianReader& in) {
  const u32 frame = in.U32();
  const u32 frame50 = in.U32();
  const u32 frame60 = in.U32();
  const u32 count = in.U32();
  const u32 size = in.U32();
  if (!in.Ok() || count > in.Remaining() / RPC_WORD || size != count * RPC_WORD) return Outcome::GARBAGE;
  for (u32 i = 0; i < count; ++i) {
    const u16 destination = in.U16();
    OnSetXpt(frame, frame50, frame60, destination, in.U16());
  }
  return Outcome::SILENCE;
}

CFlinkRpcServer::Outcome CFlinkRpcServer::ServeGetValue(BigEndianReader& in, RpcReplyMessage& reply) {
  const u32 frame = in.U32();
  in.Skip(RPC_WORD);  // The card.
  const u16 index = low_half(in);
  if (!in.Ok()) return Outcome::GARBAGE;
  reply.Add(OnGetValue(frame, index));
  return Outcome::ANSWER;
}

CFlinkRpcServer::Outcome CFlinkRpcServer::ServeWriteReg(BigEndianReader& in) {
  const RegisterCall call = RegisterCall::Read(in);
  const u16 value = low_half(in);
  if (!in.Ok()) return Outcome::GARBAGE;
  OnWriteReg(call.frame, call.type, call.index, value);
  return call.card == RPC_ALL_CARDS ? Outcome::SILENCE : Outcome::ANSWER;
}

CFlinkRpcServer::Outcome CFlinkRpcServer::ServeWriteBlock(BigEndianReader& in) {
  const RegisterCall call = RegisterCall::Read(in);
  const u16 count = low_half(in);
  const u32 size = in.U32();
  if (!in.Ok() || count > CARD_RPC_MAX_BLOCK || size != count * sizeof(u16) || size > in.Remaining())
    return Outcome::GARBAGE;
  for (u16 i = 0; i < count; ++i)
    OnWriteReg(call.frame, call.type, static_cast<u16>(call.index + i), in.U16());
  return call.card == RPC_ALL_CARDS ? Outcome::SILENCE : Outcome::ANSWER;
}

CFlinkRpcServer::Outcome CFlinkRpcServer::ServeReadReg(BigEndianReader& in, RpcReplyMessage& reply) {
  const RegisterCall call = RegisterCall::Read(in);
  if (!in.Ok()) return Outcome::GARBAGE;
  reply.Add(OnReadReg(call.frame, call.type, call.index));
  return Outcome::ANSWER;
}

CFlinkRpcServer::Outcome CFlinkRpcServer::ServeReadBlock(BigEndianReader& in, RpcReplyMessage& reply) {
  const RegisterCall call = RegisterCall::Read(in);
  const u16 count = low_half(in);
  if (!in.Ok() || count > CARD_RPC_MAX_BLOCK) return Outcome::GARBAGE;
  const auto read = [&](u32 i) -> u16 {
    return i < count ? OnReadReg(call.frame, call.type, static_cast<u16>(call.index + i)) : 0;
  };
  reply.Add(static_cast<u32>(count * sizeof(u16)));
  for (u32 i = 0; i < count; i += 2) {
    const u16 high = read(i);
    reply.AddPair(high, read(i + 1));
  }
  return Outcome::ANSWER;
}

CFlinkRpcServer::Outcome CFlinkRpcServer::ServeAddressRequest(BigEndianReader& in) {
  const u32 card = in.U32();
  RpcMacAddress request = read_rpc_mac(in);
  if (!in.Ok()) return Outcome::GARBAGE;
  std::ranges::reverse(request);
  OnAddressRequest(card, request);
  return Outcome::SILENCE;
}

}  // namespace zmx
