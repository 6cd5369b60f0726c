// The two ways in which due changes can reach the cards. For the writer, under the crosspoint lock.
#pragma once

#include "router/cards/flink_object.h"
#include "router/take/route_types.h"

namespace zmx {

class XptTransport {
 public:
  // Tells the cards at which frame counts to switch what follows: each that differs from the last told. True
  // when that of this reference was among them.
  virtual bool BroadcastSwitchPoint(TSwitchReference reference) = 0;

  // At most FLINK_MAX_XPTS.
  virtual void SendCrosspoints(std::span<const TSrcDest> destinations, std::span<const TSrcDest> sources) = 0;
  virtual void SendRedundancyWord(TSrcDest output, u16 word) = 0;

  // Where a monitor's register writes collect until they are sent. Null when they go out one by one.
  virtual CardWriteBatch* card_writes() { return nullptr; }
  virtual void SendCardWrites() {}

 protected:
  ~XptTransport() = default;
};

class FLinkXptTransport final : public XptTransport {
 public:
  explicit FLinkXptTransport(const CFLinkRouter& router) : router_(router) {}

  bool BroadcastSwitchPoint(TSwitchReference reference) override;
  void SendCrosspoints(std::span<const TSrcDest> destinations, std::span<const TSrcDest> sources) override;
  void SendRedundancyWord(TSrcDest output, u16 word) override;

 private:
  void Broadcast(u32 frame, u32 space, u32 reg, u32 value) const;

  const CFLinkRouter& router_;
  std::array<std::optional<u32>, SWITCHING_REFS> counts_sent_{};
};

class RpcXptTransport final : public XptTransport {
 public:
  RpcXptTransport(CFlinkRpcClient& client, u32 frame_count) : client_(client), frame_count_(frame_count) {}

  // Each call carries the counts.
  bool BroadcastSwitchPoint(TSwitchReference /*reference*/) override { return true; }
  void SendCrosspoints(std::span<const TSrcDest> destinations, std::span<const TSrcDest> sources) override;
  void SendRedundancyWord(TSrcDest output, u16 word) override;
  CardWriteBatch* card_writes() override { return &writes_; }
  void SendCardWrites() override;

 private:
  CFlinkRpcClient& client_;
  u32 frame_count_;
  std::array<u8, 512> records_{};  // Ample for one monitor route, and for those that it displaces.
  CardWriteBatch writes_{records_};
};

}  // namespace zmx
