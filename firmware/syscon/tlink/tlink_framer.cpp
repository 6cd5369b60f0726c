#include "syscon/tlink/tlink_framer.h"

#include "board/platform_services.h"

namespace zmx {
namespace {

constexpr u32 LONGEST_PAUSE_MS = 999;

u32 ms_until(u32 deadline) { return CPlatformServices::TicksUntil(CPlatformServices::GetTicks(), deadline); }

}  // namespace

void CTlinkFramer::Init(IStreamPortIO* port) {
  port_ = port;
  last_send_ = pending_gap_ = 0;
  ResetReceive();
}

bool CTlinkFramer::Send(const TlinkWire& packet, u32 gap_ms) {
  ResetReceive();
  const u32 pause = pending_gap_ != 0 ? ms_until(last_send_ + pending_gap_) : 0;
  if (pause >= 1 && pause <= LONGEST_PAUSE_MS) CPlatformServices::Sleep(static_cast<int>(pause));
  pending_gap_ = gap_ms;
  last_send_ = CPlatformServices::GetTicks();
  return port_ != nullptr && port_->Send(packet.bytes());
}

// One byte at a time, so that nothing is read beyond the packet's end.
std::optional<TTlinkPacket> CTlinkFramer::Receive(u32 timeout_ms) {
  const u32 deadline = CPlatformServices::GetTicks() + timeout_ms;
  while (const u32 left = ms_until(deadline)) {
    u8 byte = 0;
    if (port_->ReceiveTimeout({&byte, 1}, static_cast<int>(left)) == 0) continue;
    if (const std::optional<TTlinkPacket> packet = receiver_.Feed(byte)) {
      pending_gap_ = 0;
      return packet;
    }
  }
  return std::nullopt;
}

}  // namespace zmx
