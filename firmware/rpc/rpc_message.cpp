#include "rpc/rpc_message.h"

namespace zmx {
namespace {

constexpr u32 CALL = 0;
constexpr u32 REPLY = 1;
constexpr u32 MSG_ACCEPTED = 0;
constexpr u32 MSG_DENIED = 1;
constexpr u32 RPC_MISMATCH = 0;
constexpr u32 AUTH_ERROR = 1;
constexpr u32 AUTH_NONE = 0;

// By accept status.
constexpr RpcResult ACCEPTED_RESULTS[] = {
    RpcResult::OKAY,
    RpcResult::PROGRAM_UNAVAILABLE,
    RpcResult::PROGRAM_VERSION_UNAVAILABLE,
    RpcResult::PROCEDURE_UNAVAILABLE,
    RpcResult::INVALID_ARGUMENTS,
    RpcResult::SYSTEM_ERROR,
};

std::span<const u8> whole_words(std::span<const u8> datagram) {
  return datagram.first(datagram.size() - datagram.size() % RPC_WORD);
}

// A credential or a verifier. Body and padding are skipped apart, for their sum could wrap.
void skip_authentication(BigEndianReader& in) {
  in.Skip(RPC_WORD);  // The flavor.
  const u32 length = in.U32();
  in.Skip(length);
  in.Skip((RPC_WORD - length % RPC_WORD) % RPC_WORD);
}

RpcCall refused(RpcCall call, RpcAcceptStatus status) {
  call.verdict = RpcCall::Verdict::REFUSED;
  call.refusal = status;
  return call;
}

std::optional<RpcReply> parse_accepted(BigEndianReader in) {
  skip_authentication(in);
  const u32 status = in.U32();
  if (!in.Ok() || status >= std::size(ACCEPTED_RESULTS)) return std::nullopt;
  return RpcReply{ACCEPTED_RESULTS[status], in.Rest()};
}

std::optional<RpcReply> parse_denied(BigEndianReader in) {
  const u32 status = in.U32();
  if (!in.Ok()) return std::nullopt;
  if (status == RPC_MISMATCH) return RpcReply{RpcResult::RPC_VERSION_UNAVAILABLE};
  if (status == AUTH_ERROR) return RpcReply{RpcResult::AUTHENTICATION_ERROR};
  return std::nullopt;
}

}  // namespace

void RpcOutgoingMessage::AddPacked(std::span<const u16> values) {
  for (const u16 value : values) body_.U16(value);
  if (values.size() % 2 != 0) body_.U16(0);
}

void RpcOutgoingMessage::AddBytesAsWords(std::span<const u8> bytes) {
  for (const u8 byte : bytes) body_.U32(byte);
}

std::span<const u8> RpcCallMessage::Seal(u32 xid) {
  BigEndianWriter header = Header();
  header.U32(xid).U32(CALL).U32(RPC_VERSION).U32(RPC_PROGRAM).U32(RPC_PROGRAM_VERSION).U32(procedure_);
  header.U32(AUTH_NONE).U32(0);  // The credential.
  header.U32(AUTH_NONE).U32(0);  // The verifier.
  return Whole();
}

void RpcReplyMessage::BuildErrorReply(RpcAcceptStatus status) {
  Header().U32(0).U32(REPLY).U32(MSG_ACCEPTED).U32(AUTH_NONE).U32(0).U32(static_cast<u32>(status));
  if (status == RpcAcceptStatus::PROG_MISMATCH) Add(RPC_PROGRAM_VERSION, RPC_PROGRAM_VERSION);
}

void RpcReplyMessage::BuildDeniedReply() {
  Header().U32(0).U32(REPLY).U32(MSG_DENIED).U32(RPC_MISMATCH).U32(RPC_VERSION).U32(RPC_VERSION);
}

std::span<const u8> RpcReplyMessage::Seal(u32 xid) {
  Header().U32(xid);
  return Whole();
}

std::optional<RpcCall> parse_rpc_call(std::span<const u8> datagram) {
  BigEndianReader in(whole_words(datagram));
  RpcCall call{.xid = in.U32()};
  const u32 type = in.U32();
  const u32 rpc_version = in.U32();
  const u32 program = in.U32();
  const u32 program_version = in.U32();
  call.procedure = in.U32();
  if (!in.Ok() || type != CALL) return std::nullopt;

  if (rpc_version != RPC_VERSION) {
    call.verdict = RpcCall::Verdict::WRONG_RPC_VERSION;
    return call;
  }
  if (program != RPC_PROGRAM) return refused(call, RpcAcceptStatus::PROG_UNAVAIL);
  if (program_version != RPC_PROGRAM_VERSION) return refused(call, RpcAcceptStatus::PROG_MISMATCH);

  skip_authentication(in);
  skip_authentication(in);
  if (!in.Ok()) return refused(call, RpcAcceptStatus::GARBAGE_ARGS);
  call.arguments = in.Rest();
  return call;
}

std::optional<RpcReply> parse_rpc_reply(std::span<const u8> datagram, u32 xid) {
  BigEndianReader in(whole_words(datagram));
  const u32 answered_xid = in.U32();
  const u32 type = in.U32();
  const u32 status = in.U32();
  if (!in.Ok() || answered_xid != xid || type != REPLY) return std::nullopt;
  if (status == MSG_ACCEPTED) return parse_accepted(in);
  if (status == MSG_DENIED) return parse_denied(in);
  return std::nullopt;
}

RpcMacAddress read_rpc_mac(BigEndianReader& in) {
  RpcMacAddress mac;
  for (u8& byte : mac) byte = static_cast<u8>(in.U32());
  return mac;
}

}  // namespace zmx
