// The F-Link's operations as calls over the cards' network. The server's handlers run in the thread
// "FLNK_RPC_SERVER"; the client waits for replies only in the thread that polls the cards.
#pragma once

#include "rpc/rpc_client.h"
#include "rpc/rpc_server.h"

namespace zmx {

inline constexpr u16 CARD_RPC_PORT = 17748;
inline constexpr u16 CARD_RPC_CLIENT_PORT = 17749;

// The longest block of registers that one reply can carry.
inline constexpr u32 CARD_RPC_MAX_BLOCK = 2 * (RPC_MAX_SEND_WORDS - RPC_REPLY_HEADER_WORDS - 1);

class CFlinkRpcServer : public CRtxRpcServer {
 public:
  // Calls that are addressed to another unit get no reply.
  void StartRpcServer(u32 unit_address);

  virtual u32 OnQueryCard(u32 /*frame*/) { return 0; }
  virtual void OnSetXpt(u32 /*frame*/, u32 /*frame50*/, u32 /*frame60*/, u16 /*destination*/,
                        u16 /*source*/) {}
  virtual u16 OnGetValue(u32 /*frame*/, u16 /*index*/) { return 0; }
  virtual void OnWriteReg(u32 /*frame*/, u16 /*type*/, u16 /*index*/, u16 /*value*/) {}
  virtual u16 OnReadReg(u32 /*frame*/, u16 /*type*/, u16 /*index*/) { return 0; }

  // `request` is the six address words of the call from the last to the first. `card` is unchecked.
  virtual void OnAddressRequest(u32 /*card*/, const RpcMacAddress& /*request*/) {}

 protected:
  ~CFlinkRpcServer() = default;

  void Dispatch(const RpcCall& call, RpcPeer caller) override;

 private:
  enum class Outcome { ANSWER, SILENCE, GARBAGE, UNKNOWN };

  bool IsForAnotherUnit(const RpcCall& call) const;
  Outcome Serve(u32 procedure, BigEndianReader& in, RpcReplyMessage& reply);
  Outcome ServeQuery(BigEndianReader& in, RpcReplyMessage& reply);
  Outcome ServeSetXpt(BigEndianReader& in);
  Outcome ServeSetMultipleXpts(BigEndianReader& in);
  Outcome ServeGetValue(BigEndianReader& in, RpcReplyMessage& reply);
  Outcome ServeWriteReg(BigEndianReader& in);
  Outcome ServeWriteBlock(BigEndianReader& in);
  Outcome ServeReadReg(BigEndianReader& in, RpcReplyMessage& reply);
  Outcome ServeReadBlock(BigEndianReader& in, RpcReplyMessage& reply);
  Outcome ServeAddressRequest(BigEndianReader& in);

  u32 unit_address_ = 0;
};

// Who knows the cards' IP addresses: the router's card server.
class ICardAddressBook {
 public:
  virtual u32 GetCardAddress(u32 frame, u32 card) = 0;
  virtual void LearnCardAddress(u32 frame, u32 card, u32 ip, const RpcMacAddress& mac) = 0;

 protected:
  ~ICardAddressBook() = default;
};

enum class CardQueryResult { FAILED, ANSWERED, TIMED_OUT };

// Calls to `RPC_ALL_CARDS` are broadcast and wait for no reply.
class CFlinkRpcClient final : public CRtxRpcClient {
 public:
  static constexpr size_t MAX_MESSAGE_WORDS = RPC_MAX_ARGUMENT_WORDS - 2;
  static constexpr size_t CARD_RECORD_SIZE = 7;

  void Init(ICardAddressBook* card_server, u32 own_frame);

  CardQueryResult QueryCard(u32 frame, u32 card, u32* status);
  bool Write(u32 frame, u32 card, std::span<const u32> words);
  bool WriteReg(u32 frame, u32 card, u16 type, u16 index, u16 value);
  bool WriteBlock(u32 frame, u32 card, u16 type, u16 start, std::span<const u16> values);
  bool ReadReg(u32 frame, u32 card, u16 type, u16 index, u16* value);
  bool ReadBlock(u32 frame, u32 card, u16 type, u16 start, std::span<u16> values);  // 0xFFFF where missing.
  bool AssignAddress(u32 frame, u32 card, const RpcMacAddress& mac, u32 ip, u32 netmask, u32 gateway,
                     u32 broadcast);

  // To all cards of the frame.
  bool SetMultipleLXpt(u32 frame, u32 frame50, u32 frame60, std::span<const u16> destinations,
                       std::span<const u16> sources);
  bool SetOutputRedundancy(u32 frame, u16 output, u16 control_word);

  // Register writes of seven bytes each: frame, card, space, then register and value, high byte first.
  bool SendCardRecords(std::span<const u8> records);

  u32 GetPeerAddress(u32 frame, u32 card) override;
  u32 own_frame() const { return own_frame_; }

 private:
  bool Command(u32 frame, u32 card, RpcCallMessage& message);

  u32 broadcast_ = 0;
  ICardAddressBook* card_server_ = nullptr;
  u32 own_frame_ = 0;
};

}  // namespace zmx
