#include "syscon/tlink/tlink_master.h"

#include <utility>

namespace zmx {
namespace {

using enum TTlinkCommand;

constexpr u32 FIRST_POLL_GAP_MS = 20;
constexpr u32 OFFLINE_ROUND_MS = 250;
constexpr u32 OFFLINE_ANSWER_MS = 5;
constexpr u32 ROUNDS_TO_SKIP_AFTER_FAILURE = 4;

constexpr u32 NAK_LIMIT = 7;
constexpr u32 MISSED_POLLS_ALLOWED = 10;
constexpr u32 LONG_SILENCE_MS = 3000;  // After this, one missed poll is all that is allowed.

u32 ms_since(u32 then) { return CPlatformServices::TickDifference(CPlatformServices::GetTicks(), then); }

}  // namespace

void CTlinkMasterProtocol::Init(IStreamPortIO* port, CProtocolManager* manager) {
  RemoveAllDevices();
  framer_.Init(port);
  CConfigurableProtocol::Init(manager);
}

void CTlinkMasterProtocol::Trace(const char* format, ...) const {
  if (!sc_debug_enabled(traits_.category)) return;
  BoundedString<80> text;
  va_list arguments;
  va_start(arguments, format);
  text.AppendFormatList(format, arguments);
  va_end(arguments);
  sc_debug_printf(traits_.category, "%s: %s\n", traits_.trace_prefix, text.c_str());
}

// ---- The devices ----

bool CTlinkMasterProtocol::AddDevice(const DeviceMapEntry* entry, int id) {
  if (id < 0 || id >= MAX_DEVICES) return false;
  const MutexLock hold(mutex_);
  TTlinkDevice& device = devices_[static_cast<size_t>(id)];
  if (device.IsListed()) return Trace("Device id %x already in use", id), false;
  device = {};
  device.id = static_cast<u8>(id);
  device.entry = entry;
  return offline_.members.AddTail(&device);
}

TTlinkDevice* CTlinkMasterProtocol::FindDevice(u8 id) {
  return id < MAX_DEVICES && devices_[id].IsListed() ? &devices_[id] : nullptr;
}

// The round goes on with its successor.
void CTlinkMasterProtocol::Round::Remove(TTlinkDevice& device) {
  if (cursor == &device) cursor = members.GetPrev(&device);
  members.Remove(&device);
}

void CTlinkMasterProtocol::MoveToList(Round& list, TTlinkDevice& device) {
  const bool is_online = &list == &online_;
  if (!is_online) ReleaseDevice(device);
  (is_online ? offline_ : online_).Remove(device);
  list.members.AddTail(&device);
  device.awaiting_reply = false;
  device.naks = device.missed_polls = 0;
  poll_gap_ = PollGap(online_.members.GetCount());
  ReportDeviceStatus(device.id, is_online);
}

void CTlinkMasterProtocol::RemoveAllDevices() {
  const MutexLock hold(mutex_);
  for (TTlinkDevice& device : online_.members) ReleaseDevice(device);
  for (Round* const round : {&offline_, &online_}) {
    round->members.Init();
    round->cursor = nullptr;
    round->last_poll = 0;
  }
}

// ---- Polling ----

void CTlinkMasterProtocol::RunProtocol() {
  if (CPlatformServices::GetInControl()) {
    const MutexLock hold(mutex_);
    framer_.Send(TlinkWire::BuildShort(OFF_POLL, static_cast<u8>(CPlatformServices::GetBoardAddress())),
                 OFFLINE_ANSWER_MS);
  }
  poll_gap_ = FIRST_POLL_GAP_MS;
  for (u32 window = poll_gap_; _ProtocolRunning;) {
    window = Listen(window);
    const Polled polled = PollIfDue();
    if (polled != Polled::NOT_DUE) window = poll_gap_;
    AfterPass(polled);
  }
  RemoveAllDevices();
}

// Returns how long to listen next.
u32 CTlinkMasterProtocol::Listen(u32 window_ms) {
  const MutexLock hold(mutex_);
  const u32 start = CPlatformServices::GetTicks();
  const std::optional<TTlinkPacket> packet = framer_.Receive(window_ms);
  if (!packet) return poll_gap_;
  if (CPlatformServices::GetInControl()) HandleReply(*packet);
  return std::max(window_ms - std::min(window_ms, ms_since(start)), u32{1});
}

CTlinkMasterProtocol::Polled CTlinkMasterProtocol::PollIfDue() {
  const bool offline_due = ms_since(offline_.last_poll) >= OFFLINE_ROUND_MS;
  if (!offline_due && ms_since(online_.last_poll) < poll_gap_) return Polled::NOT_DUE;
  if (CPlatformServices::GetInControl()) {
    const MutexLock hold(mutex_);
    offline_due ? PollOffline() : PollOnline();
  }
  (offline_due ? offline_ : online_).last_poll = CPlatformServices::GetTicks();
  return offline_due ? Polled::OFF_LINE : Polled::ON_LINE;
}

void CTlinkMasterProtocol::PollOffline() {
  TTlinkDevice* const device = offline_.Next();
  if (device == nullptr) return;
  if (device->rounds_to_skip != 0) {
    --device->rounds_to_skip;
    return;
  }
  if (framer_.Send(TlinkWire::BuildShort(OFF_POLL, device->id), OFFLINE_ANSWER_MS))
    device->awaiting_reply = true;
  Trace("OFF POLL Device %x", device->id);
}

void CTlinkMasterProtocol::PollOnline() {
  TTlinkDevice* const device = online_.Next();
  if (device == nullptr) return;
  if (framer_.Send(TlinkWire::BuildShort(ON_POLL, device->id), traits_.answer_ms)) {
    device->awaiting_reply = true;
    ++device->missed_polls;
  }
  Trace("ON POLL Device %x", device->id);
}

// What was not asked for is dropped, even a key press.
void CTlinkMasterProtocol::HandleReply(const TTlinkPacket& packet) {
  TTlinkDevice* const device = FindDevice(packet.id);
  if (device == nullptr) return;
  device->last_reply = CPlatformServices::GetTicks();
  if (!std::exchange(device->awaiting_reply, false)) return;
  if (offline_.members.Contains(device)) return HandleOfflineReply(*device, packet);

  device->missed_polls = 0;
  if (packet.command == ACK) {
    device->naks = 0;
    Trace("- ACK to ON POLL");
  } else if (packet.command == NAK) {
    Trace("- NAK to ON POLL");
    if (++device->naks == NAK_LIMIT) MoveToList(offline_, *device);
  } else {
    HandleAnswer(*device, packet);
  }
}

void CTlinkMasterProtocol::HandleOfflineReply(TTlinkDevice& device, const TTlinkPacket& packet) {
  if (packet.command != ACK) return;
  Trace("- ACK to OFF POLL");
  if (BringOnline(device)) return MoveToList(online_, device);
  device.rounds_to_skip = ROUNDS_TO_SKIP_AFTER_FAILURE;
}

void CTlinkMasterProtocol::CheckTimeouts() {
  const MutexLock hold(mutex_);
  for (TTlinkDevice& device : online_.members)
    if (IsLost(device)) MoveToList(offline_, device);
}

bool CTlinkMasterProtocol::IsLost(TTlinkDevice& device) {
  const u32 allowed = ms_since(device.last_reply) >= LONG_SILENCE_MS ? 1 : MISSED_POLLS_ALLOWED;
  if (!CPlatformServices::GetInControl()) {
    Trace("Online device %x now offline as card not in-control", device.id);
  } else if (WantsRestart(device)) {
    Trace("Online device %x reconfiguration requested", device.id);
  } else if (device.awaiting_reply && device.missed_polls > allowed) {
    Trace("Online device %x stopped responding", device.id);
  } else {
    return false;
  }
  return true;
}

}  // namespace zmx
