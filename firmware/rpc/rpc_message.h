// The messages of our remote procedure calls: ONC RPC version 2 (RFC 5531) with one program and no
// authentication, in big-endian words, one message to a datagram. Nothing here does I/O or keeps state.
#pragma once

#include <array>
#include <optional>

#include "base/bytes.h"
#include "base/scope_guard.h"

namespace zmx {

inline constexpr size_t RPC_WORD = 4;
inline constexpr size_t RPC_MAX_RECEIVE_WORDS = 375;
inline constexpr size_t RPC_MAX_SEND_WORDS = 368;  // What fits one Ethernet frame: IP does not fragment.
inline constexpr size_t RPC_CALL_HEADER_WORDS = 10;
inline constexpr size_t RPC_REPLY_HEADER_WORDS = 6;
inline constexpr size_t RPC_MAX_ARGUMENT_WORDS = RPC_MAX_SEND_WORDS - RPC_CALL_HEADER_WORDS;

inline constexpr u32 RPC_VERSION = 2;
inline constexpr u32 RPC_PROGRAM = 0x20000000;
inline constexpr u32 RPC_PROGRAM_VERSION = 2;

// One series for all servers. Those of the cards are the F-Link opcodes of the same operations.
enum RpcProcedure : u32 {
  RPC_PROC_NULL = 0,
  RPC_PROC_FLNK_QUERY_CARD = 1,
  RPC_PROC_FLNK_SET_LXPT = 18,
  RPC_PROC_FLNK_SET_MULTIPLE_LXPT = 19,
  RPC_PROC_FLNK_WRITE = 21,
  RPC_PROC_XPT_MTAKE = 23,
  RPC_PROC_FLNK_GET_VALUE = 34,
  RPC_PROC_FLNK_WRITE_REG = 48,
  RPC_PROC_FLNK_WRITE_BLOCK = 49,
  RPC_PROC_FLNK_READ_REG = 64,
  RPC_PROC_FLNK_READ_BLOCK = 68,
  RPC_PROC_REF_SYNC = 69,
  RPC_PROC_FLNK_ADDRESS_REQUEST = 70,
  RPC_PROC_FLNK_ASSIGN_ADDRESS = 71,
  RPC_PROC_XPT_INTERROGATE = 72,
  RPC_PROC_ROUTE_TABLE_SUBSET = 73,
  RPC_PROC_CONFIG_INFO_REQUEST = 80,
  RPC_PROC_CONFIG_INFO = 81,
  RPC_PROC_CONFIG_INFO_REQUEST2 = 82,
  RPC_PROC_CONFIG_INFO2 = 83,
  RPC_PROC_FC_STATUS = 85,
  RPC_PROC_FC_RELEASE_CONTROL = 86,
  RPC_PROC_CONTROLLER_HEARTBEAT = 87,
};

enum class RpcAcceptStatus : u32 {
  SUCCESS,
  PROG_UNAVAIL,
  PROG_MISMATCH,
  PROC_UNAVAIL,
  GARBAGE_ARGS,
  SYSTEM_ERR
};

// How a call ended.
enum class RpcResult {
  OKAY,
  TIMEOUT,
  PROGRAM_UNAVAILABLE,
  PROGRAM_VERSION_UNAVAILABLE,
  PROCEDURE_UNAVAILABLE,
  INVALID_ARGUMENTS,
  SYSTEM_ERROR,  // Also: it could not be sent.
  RPC_VERSION_UNAVAILABLE,
  AUTHENTICATION_ERROR,
};

// A hardware address travels as six words of one byte each.
using RpcMacAddress = std::array<u8, 6>;

// A message being built, on its sender's stack. The body is written first, the header when it is sent.
class RpcOutgoingMessage : Pinned {
 public:
  // Appends each value as a word.
  template <typename... Values>
  void Add(Values... values) {
    (body_.U32(values), ...);
  }
  void AddPair(u16 high, u16 low) { body_.U16(high).U16(low); }
  void AddPacked(std::span<const u16> values);  // Two to a word, the first in the high half.
  void AddBytesAsWords(std::span<const u8> bytes);

  bool Ok() const { return body_.Ok(); }  // False when it has outgrown a datagram.

 protected:
  explicit RpcOutgoingMessage(size_t header_words)
      : header_size_(header_words * RPC_WORD), body_(std::span(bytes_).subspan(header_size_)) {}
  ~RpcOutgoingMessage() = default;

  BigEndianWriter Header() { return BigEndianWriter(std::span(bytes_).first(header_size_)); }
  std::span<const u8> Whole() const { return std::span(bytes_).first(header_size_ + body_.Position()); }

 private:
  std::array<u8, RPC_MAX_SEND_WORDS * RPC_WORD> bytes_;
  size_t header_size_;
  BigEndianWriter body_;
};

class RpcCallMessage : public RpcOutgoingMessage {
 public:
  explicit RpcCallMessage(RpcProcedure procedure)
      : RpcOutgoingMessage(RPC_CALL_HEADER_WORDS), procedure_(procedure) {}

  RpcProcedure procedure() const { return procedure_; }

  // Fills in the header, and returns the datagram.
  std::span<const u8> Seal(u32 xid);

 private:
  RpcProcedure procedure_;
};

// A success, until it is made something else. Results follow only a success.
class RpcReplyMessage : public RpcOutgoingMessage {
 public:
  RpcReplyMessage() : RpcOutgoingMessage(RPC_REPLY_HEADER_WORDS) { BuildReplyHeader(); }

  void BuildReplyHeader() { BuildErrorReply(RpcAcceptStatus::SUCCESS); }
  void BuildErrorReply(RpcAcceptStatus status);
  void BuildDeniedReply();  // For another version of RPC itself.

  std::span<const u8> Seal(u32 xid);
};

// A received call, as far as its header goes.
struct RpcCall {
  enum class Verdict { GOOD, WRONG_RPC_VERSION, REFUSED };

  u32 xid = 0;
  u32 procedure = 0;
  Verdict verdict = Verdict::GOOD;
  RpcAcceptStatus refusal = RpcAcceptStatus::SUCCESS;
  std::span<const u8> arguments = {};  // Whole words, inside the datagram.

  size_t words() const { return arguments.size() / RPC_WORD; }
};

// Nothing for a datagram that deserves no answer.
std::optional<RpcCall> parse_rpc_call(std::span<const u8> datagram);

struct RpcReply {
  RpcResult result = RpcResult::OKAY;
  std::span<const u8> results = {};  // Whole words, inside the datagram.
};

// Nothing for a datagram that is not a well-formed reply to that call.
std::optional<RpcReply> parse_rpc_reply(std::span<const u8> datagram, u32 xid);

RpcMacAddress read_rpc_mac(BigEndianReader& in);

}  // namespace zmx
