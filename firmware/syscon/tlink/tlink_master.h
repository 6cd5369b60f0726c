// What the core's two Tlink masters share: the devices of a line, and the polling that finds, serves and
// loses them. Only the card in control polls. The mutex guards the devices and the line.
#pragma once

#include "syscon/debug_flags.h"
#include "syscon/protocol/configurable_protocol.h"
#include "syscon/tlink/tlink_framer.h"

namespace zmx {

class CHostedPanel;
class DeviceMapEntry;

struct TTlinkDevice : TIntrusiveNode<> {
  u8 id = 0;
  bool awaiting_reply = false;
  u32 rounds_to_skip = 0;  // Of off-line polling.
  u32 naks = 0;            // In a row.
  u32 missed_polls = 0;
  u32 last_reply = 0;

  // Of a hosted panel. It has its object while it is on line.
  const DeviceMapEntry* entry = nullptr;
  CHostedPanel* panel = nullptr;
};

class CTlinkMasterProtocol : public CConfigurableProtocol {
 public:
  static constexpr int MAX_DEVICES = 128;

 protected:
  struct Traits {
    ScDebugCategory category;
    const char* trace_prefix;
    u32 answer_ms;  // For an on-line poll.
  };

  enum class Polled { NOT_DUE, OFF_LINE, ON_LINE };

  CTlinkMasterProtocol(Identity identity, Traits traits) : CConfigurableProtocol(identity), traits_(traits) {}
  ~CTlinkMasterProtocol() = default;

  void Init(IStreamPortIO* port, CProtocolManager* manager);

  // False for an id that is out of range or taken.
  bool AddDevice(const DeviceMapEntry* entry, int id);

  // ---- For the protocol thread, without the mutex ----

  virtual void AfterPass(Polled polled) = 0;
  void CheckTimeouts();

  // ---- Under the mutex ----

  virtual u32 PollGap(int online) const = 0;
  virtual bool BringOnline(TTlinkDevice& /*device*/) { return true; }
  virtual void ReleaseDevice(TTlinkDevice& /*device*/) {}
  virtual bool WantsRestart(TTlinkDevice& /*device*/) { return false; }

  // An on-line device's answer to a poll, other than ACK and NAK.
  virtual void HandleAnswer(TTlinkDevice& device, const TTlinkPacket& packet) = 0;

  TTlinkDevice* FindDevice(u8 id);  // Null unless it has been added.
  const TIntrusiveList<TTlinkDevice>& online() const { return online_.members; }

  [[gnu::format(printf, 2, 3)]] void Trace(const char* format, ...) const;

  PlatformMutexType mutex_;
  CTlinkFramer framer_;

 private:
  // Its members are polled in turn.
  struct Round {
    TIntrusiveList<TTlinkDevice> members;
    TTlinkDevice* cursor = nullptr;
    u32 last_poll = 0;

    TTlinkDevice* Next() { return cursor = members.GetNext(cursor, true); }
    void Remove(TTlinkDevice& device);
  };

  void RunProtocol() final;
  u32 Listen(u32 window_ms);
  Polled PollIfDue();
  void PollOffline();
  void PollOnline();
  void HandleReply(const TTlinkPacket& packet);
  void HandleOfflineReply(TTlinkDevice& device, const TTlinkPacket& packet);
  bool IsLost(TTlinkDevice& device);
  void MoveToList(Round& list, TTlinkDevice& device);
  void RemoveAllDevices();

  bool SendRouteTake(TSrcDest /*source*/, TSrcDest /*dest*/, TLevel /*levels*/) final { return true; }
  bool SendLockTake(TSrcDest /*dest*/, TDestLock /*lock*/) final { return true; }
  bool SendSalvo(int /*salvo*/) final { return false; }

  const Traits traits_;
  std::array<TTlinkDevice, MAX_DEVICES> devices_;
  Round offline_;
  Round online_;
  u32 poll_gap_ = 0;
};

}  // namespace zmx
