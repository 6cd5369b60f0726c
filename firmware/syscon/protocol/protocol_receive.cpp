// The way from a protocol's peer to the table. In mode "sc" the table is the master and is written at once.
// In mode "bridge" the router is: a request goes on to it, and only its tally writes the table.
#include "arch/cpu.h"
#include "syscon/debug_flags.h"
#include "syscon/protocol/protocol.h"
#include "syscon/protocol/protocol_manager.h"

namespace zmx {
namespace {

constexpr char UPDATE[] = "XPT UPDATE: Update";
constexpr char RESPONSE[] = "XPT ACK: Interrogate response";

void trace(const char* what, const char* fate, TSrcDest source, TSrcDest dest, TLevel levels) {
  sc_debug_printf(SC_DEBUG_UPDATE, "%s %s D%d S%d L%x\n", what, fate, dest + 1, source + 1, levels);
}

// For a simulated frame's tests: each take and lock that the core takes in from a peer to pass it on, in the
// order in which they go, and each that it refuses, in Talvex and the router's numbers: "core passes port
// 4000: .SV12,5", "core refuses COM 1: .BL7".
void note_request(const IPortIO* port, const char* verb, const char* format, int destination, int value = 0) {
  if (!cpu::WATCHED || port == nullptr) return;
  const bool serial = port->GetPortKind() == PORT_SERIAL;
  BoundedString<63> text;
  text.AppendFormat("core %s %s %d: ", verb, serial ? "COM" : "port", port->GetPortId() + (serial ? 1 : 0));
  text.AppendFormat(format, destination, value);
  cpu::note(text.c_str(), static_cast<u32>(text.size()));
}

}  // namespace

// Only the video level is noted: the core's peers know no other.
bool CProtocol::ReceiveRouteTake(TSrcDest source, TSrcDest dest, TLevel levels) {
  const bool noted = IsBridge() && has_level(levels, 0);
  if (noted) note_request(port(), "passes", ".SV%d,%d", dest + 1, source + 1);
  const bool taken = PassRouteTake(source, dest, levels);
  if (noted && !taken) note_request(port(), "refuses", ".SV%d,%d", dest + 1, source + 1);
  return taken;
}

bool CProtocol::PassRouteTake(TSrcDest source, TSrcDest dest, TLevel levels) {
  if (!is_storable_route(source, dest, levels)) return false;
  const TLevel valid = ValidOf(dest, levels);
  if (!IsBridge()) return table().GetLock(dest) != DEST_LOCKED && table().SetRoute(dest, source, valid, this);

  const auto requested = static_cast<TLevel>(valid & ~ControlledOf(dest, valid));
  if (requested == 0) return false;
  sc_debug_printf(SC_DEBUG_TAKE, "XPT TAKE PENDING: Dest %d Levels %x = %d\n", dest + 1, requested,
                  source + 1);
  manager_->NotifyRouteTake(dest, requested, source);
  return true;
}

bool CProtocol::ReceiveRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels) {
  if (levels == 0) return false;
  trace(UPDATE, "received", source, dest, levels);
  const TLevel valid = ValidOf(dest, levels);
  trace(UPDATE, "remaining valid levels", source, dest, valid);
  if (!IsBridge()) return TakeUnlessConfirming(UPDATE, source, dest, valid);

  const TLevel controlled = ControlledOf(dest, valid);
  if (controlled == 0) return true;
  trace(UPDATE, "confirms XPT request", source, dest, controlled);
  return table().SetRoute(dest, source, controlled, this);
}

bool CProtocol::ReceiveInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) {
  if (levels == 0) return false;
  trace(RESPONSE, "received", source, dest, levels);
  const TLevel valid = ValidOf(dest, levels);
  trace(RESPONSE, "valid levels", source, dest, valid);
  if (!IsBridge()) return TakeUnlessConfirming(RESPONSE, source, dest, valid);

  const std::optional<LevelSources> sources = table().GetSources(dest);
  if (!sources) return false;
  const TLevel news =
      levels_where(ControlledOf(dest, valid), [&](u32 level) { return (*sources)[level] != source; });
  if (news == 0) return true;
  trace(RESPONSE, "used as XPT request", source, dest, news);
  return table().SetRoute(dest, source, news, this);
}

bool CProtocol::TakeUnlessConfirming(const char* what, TSrcDest source, TSrcDest dest, TLevel levels) {
  const std::optional<LevelSources> sources = table().GetSources(dest);
  if (!sources) return false;
  // Each level against its own source, not level 0's: that one may not be reported, and may already hold this
  // source where the reported levels do not.
  const bool confirms = levels_where(levels, [&](u32 level) { return (*sources)[level] != source; }) == 0;
  const TLevel takes = levels_where(levels, [&](u32 level) { return AllowUpdateAsTake(dest, level); });
  if (confirms || takes == 0) return true;
  trace(what, "used as TAKE request", source, dest, takes);
  return ReceiveRouteTake(source, dest, takes);
}

bool CProtocol::ReceiveInterrogate(TSrcDest dest, TLevel levels) {
  SendBySource(&CProtocol::SendInterrogateReply, dest, ValidOf(dest, levels));
  return dest < SC_MAX_DESTS;
}

bool CProtocol::ReceiveLockTake(TSrcDest dest, TDestLock lock) {
  const char* const form = lock == DEST_LOCKED ? ".BL%d" : ".BU%d";
  if (IsBridge()) note_request(port(), "passes", form, dest + 1);
  const bool taken = PassLockTake(dest, lock);
  if (IsBridge() && !taken) note_request(port(), "refuses", form, dest + 1);
  return taken;
}

bool CProtocol::PassLockTake(TSrcDest dest, TDestLock lock) {
  if (!IsValidDest(dest) || dest >= SC_MAX_DESTS) return false;
  if (!IsBridge()) return table().SetLock(dest, lock, this);
  manager_->NotifyLockTake(dest, lock);
  return true;
}

bool CProtocol::ReceiveLockUpdate(TSrcDest dest, TDestLock lock) {
  if (!IsValidDest(dest)) return false;
  if (IsBridge()) return !IsControllingProtocol(dest) || table().SetLock(dest, lock, this);
  return table().GetLock(dest) == lock || (AllowUpdateAsTakeDest(dest) && ReceiveLockTake(dest, lock));
}

bool CProtocol::ReceiveLockInterrogate(TSrcDest dest) {
  const std::optional<TDestLock> lock = table().GetLock(dest);
  return IsValidDest(dest) && lock && SendLockUpdate(dest, *lock);
}

bool CProtocol::ReceiveSalvo(int salvo) {
  if (manager_->config().targetZmxServer) {
    manager_->NotifySalvoRequest(salvo);
    return true;
  }
  FireSalvo(salvo);
  return manager_->salvos().Count(salvo) > 0u;
}

void CProtocol::FireSalvo(int salvo) {
  for (u32 index = 0; const auto crosspoint = manager_->salvos().At(salvo, index); ++index)
    ReceiveRouteTake(crosspoint->source, crosspoint->destination, crosspoint->levels);
}

}  // namespace zmx
