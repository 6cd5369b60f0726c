#include "syscon/tlink/hosted_protocol.h"

#include <algorithm>

#include "kernel/critical_section.h"

namespace zmx {
namespace {

using enum TTlinkCommand;

constexpr u32 SHORT_GAP_MS = 10;
constexpr u32 REPLY_MS = 250;
constexpr int ATTEMPTS = 3;

constexpr u32 CHECK_PERIOD_MS = 50;
constexpr u32 REFRESH_PERIOD_MS = 2000;
constexpr u32 FULL_CREDIT = 10;

enum KeyAction : u8 { NO_KEY, KEY_PRESSED, KEY_RELEASED };

// The panels of lamps only know themselves by other codes; the rest by their own.
struct SetupCode {
  int type_code;
  u8 code;
};

constexpr SetupCode LAMP_PANEL_CODES[] = {{29, 6}, {30, 8}, {31, 16}};

u8 setup_code(int type_code) {
  const SetupCode* const known = std::ranges::find(LAMP_PANEL_CODES, type_code, &SetupCode::type_code);
  return known != std::end(LAMP_PANEL_CODES) ? known->code : static_cast<u8>(type_code);
}

}  // namespace

CTlinkHostedProtocol::CTlinkHostedProtocol()
    : CTlinkMasterProtocol({TProtocolType::TLINK_DUMB, "TL_HOSTED", true},
                           {SC_DEBUG_TLINK_DUMB, "TLINK(Hosted)", SHORT_GAP_MS}) {}

void CTlinkHostedProtocol::Init(IStreamPortIO* port, CProtocolManager* manager, CPanelPool* pool) {
  ScDebugFlags &= ~(1u << SC_DEBUG_TLINK_DUMB);
  pool_ = pool;
  refresh_requested_ = false;
  update_credit_ = FULL_CREDIT;
  last_check_ = last_refresh_ = 0;
  CTlinkMasterProtocol::Init(port, manager);
}

bool CTlinkHostedProtocol::RequestRefresh() {
  const CriticalSection critical;
  if (update_credit_ != 0) {
    --update_credit_;
    refresh_requested_ = true;
  }
  return true;
}

void CTlinkHostedProtocol::AfterPass(Polled polled) {
  if (polled == Polled::OFF_LINE) {
    const CriticalSection critical;
    update_credit_ = std::min(update_credit_ + 1, FULL_CREDIT);
  }
  if (const u32 now = CPlatformServices::GetTicks(); now - last_check_ >= CHECK_PERIOD_MS) {
    last_check_ = now;
    if (now - last_refresh_ >= REFRESH_PERIOD_MS) refresh_requested_ = true;
    CheckTimeouts();
  }
  if (!refresh_requested_) return;
  refresh_requested_ = false;
  if (CPlatformServices::GetInControl()) {
    const MutexLock hold(mutex_);
    for (TTlinkDevice& device : online()) BuildPanelUpdate(device, false);
  }
  last_refresh_ = CPlatformServices::GetTicks();
}

bool CTlinkHostedProtocol::WantsRestart(TTlinkDevice& device) {
  return manager()->devices().TakeReconfigureRequest(device.id);
}

// ---- From the panels ----

void CTlinkHostedProtocol::HandleAnswer(TTlinkDevice& device, const TTlinkPacket& packet) {
  if (packet.command == DATA) {
    Trace("- DATA to ON POLL [INVALID CONDITION]");
    device.naks = 0;
  } else if (packet.command == GENERAL_REPLY) {
    Trace("- GENERAL_REPLY %x", device.id);
    HandleGeneralReply(packet);
  }
}

// Any packet shows that its panel is alive. False unless it is a whole general reply.
bool CTlinkHostedProtocol::HandleGeneralReply(const TTlinkPacket& packet) {
  TTlinkDevice* const device = FindDevice(packet.id);
  if (device == nullptr) return false;
  device->last_reply = CPlatformServices::GetTicks();
  device->awaiting_reply = false;
  device->missed_polls = 0;

  BigEndianReader in(packet.payload);
  const u8 action = in.U8();
  const u8 key = in.U8();
  const u8 joystick = in.U8();
  const int reply = in.U8() & 1;
  if (packet.command != GENERAL_REPLY || !in.Ok()) return false;
  device->naks = 0;

  if (action != NO_KEY) {
    Trace("- GENERAL_REPLY: Action %d Window %d Joystick %d Reply %d", action, key, joystick, reply);
    if (device->panel != nullptr && action <= KEY_RELEASED) device->panel->OnKey(key, action == KEY_PRESSED);
    refresh_requested_ = true;
  }
  if (device->panel != nullptr) device->panel->joystick().SetState(joystick);
  return true;
}

// ---- Coming on line ----

bool CTlinkHostedProtocol::BringOnline(TTlinkDevice& device) {
  if (device.entry == nullptr || device.entry->GetDeviceType() != TDeviceType::PANEL) return false;
  const int type_code = device.entry->GetDeviceCode();
  CHostedPanel* const panel = pool_->Acquire(device.id, panel_class_of(type_code));
  if (panel == nullptr) return false;
  if (!BuildPanel(*panel, device)) return pool_->Release(device.id), false;
  device.panel = panel;
  panel->Reset();

  // A panel that has fallen silent meanwhile is found out by the polls.
  const u8 code = setup_code(type_code);
  Deliver(device, TlinkWire::BuildData(DUMB_SETUP, device.id, {&code, 1}), SHORT_GAP_MS, "Sending DUMB_SETUP",
          &CTlinkHostedProtocol::WaitAck);
  Deliver(device, TlinkWire::BuildShort(DUMB_CLEAR, device.id), SHORT_GAP_MS, "Sending DUMB_CLEAR",
          &CTlinkHostedProtocol::WaitAck);
  BuildPanelUpdate(device, true);
  return true;
}

// It keeps a name table of its own only if its file has names.
bool CTlinkHostedProtocol::BuildPanel(CHostedPanel& panel, const TTlinkDevice& device) {
  CNameTablePool& tables = manager()->names();
  CNameTable* const spare = tables.Take();
  const bool read = read_panel_config_file(&config_, pool_->directory(), device.entry->GetFileName(), spare);

  const int type_code = device.entry->GetDeviceCode();
  CNameTable* const shared =
      panel_class_of(type_code) == PanelClass::KEY ? tables.GetDisplayNames() : tables.GetSystemNames();
  CNameTable* const names = config_.NamesPresent() ? spare : shared;
  const bool built = read && panel.InitItems({device.id, type_code, this, manager(), names}, config_);
  if (!built || names != spare) tables.Release(spare);
  return built;
}

void CTlinkHostedProtocol::ReleaseDevice(TTlinkDevice& device) {
  manager()->names().Release(std::exchange(device.panel, nullptr)->names());
  pool_->Release(device.id);
}

// ---- To the panels ----

// A record without a whole panel has nothing to show.
void CTlinkHostedProtocol::BuildPanelUpdate(TTlinkDevice& device, bool full) {
  if (device.panel == nullptr || !device.panel->built()) return;
  CHostedPanel& panel = *device.panel;
  panel.Refresh();
  if (panel.TakeCommandRequest()) framer_.Send(TlinkWire::BuildShort(PANEL_COMMAND, device.id), SHORT_GAP_MS);

  update_.Collect(panel, full);
  if (update_.HasMore()) Trace("Sending Update to %x", device.id);
  while (update_.HasMore()) {
    if (Deliver(device, update_.NextPacket(device.id), REPLY_MS, "-Packet sent..",
                &CTlinkHostedProtocol::WaitReply))
      continue;
    Trace("FAIILED TO SEND TO DEVICE %x", device.id);
    update_.MarkPacketLost(panel);
  }
}

bool CTlinkHostedProtocol::Deliver(TTlinkDevice& device, const TlinkWire& packet, u32 gap_ms,
                                   const char* trace, Waiter wait) {
  for (int attempt = 0; attempt < ATTEMPTS && _ProtocolRunning; ++attempt) {
    Trace("%s", trace);
    framer_.Send(packet, gap_ms);
    Trace("-Waiting for reply");
    if ((this->*wait)(device)) return true;
    Trace("-Performing retry to %x", device.id);
  }
  return false;
}

bool CTlinkHostedProtocol::WaitAck(TTlinkDevice& device) {
  const std::optional<TTlinkPacket> packet = framer_.Receive(REPLY_MS);
  if (!packet) return Trace("No reply received when expected"), false;
  if (packet->id != device.id) return false;
  device.last_reply = CPlatformServices::GetTicks();
  device.awaiting_reply = false;
  return packet->command == ACK;
}

// The answer to a poll may still be on its way, and comes first.
bool CTlinkHostedProtocol::WaitReply(TTlinkDevice& device) {
  const u32 deadline = CPlatformServices::GetTicks() + REPLY_MS;
  while (const auto packet =
             framer_.Receive(CPlatformServices::TicksUntil(CPlatformServices::GetTicks(), deadline))) {
    const bool answers_poll = device.awaiting_reply;
    if (HandleGeneralReply(*packet) && packet->id == device.id && !answers_poll) return true;
  }
  Trace("No reply received when expected");
  return false;
}

}  // namespace zmx
