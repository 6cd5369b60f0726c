// The master's thread, which takes each device from off line through query and download to on line.
#include <utility>

#include "syscon/protocol/protocol_manager.h"
#include "syscon/routerlink/rlink_protocol.h"
#include "syscon/routerlink/rlink_trace.h"

namespace zmx {
namespace {

constexpr int SERVICE_WAIT_MS = 500;
constexpr u32 OFFLINE_POLL_PERIOD_MS = 1000;
constexpr u32 ONLINE_POLL_PERIOD_MS = 500;
constexpr u32 START_UP_PATIENCE_MS = 3000;
constexpr u32 ONLINE_PATIENCE_MS = 5000;

constexpr u8 BLOCK_PREAMBLE[] = {1, 0, 2, 0, 0};
// Five bytes of preamble and one of flags and counter make 6, so the largest block is 506 bytes.
constexpr size_t BLOCK_HEADER_SIZE = sizeof BLOCK_PREAMBLE + 1;
constexpr size_t MAX_BLOCK_DATA = 500;
constexpr u8 BLOCK_FIRST = 0x80;
constexpr u8 BLOCK_LAST = 0x40;
// The counter shares its byte with the two flags above, which leaves it six bits.
constexpr u8 BLOCK_COUNTER_MASK = 0x3F;

u32 ms_since(u32 then) { return CPlatformServices::TickDifference(CPlatformServices::GetTicks(), then); }

// When the period has passed, the next one begins.
bool period_passed(u32 period, u32& last) {
  // The new period runs from now, not from when the old one ended, so a late call causes no burst
  // of polls to catch up.
  if (ms_since(last) < period) return false;
  last = CPlatformServices::GetTicks();
  return true;
}

bool is_data(const RlinkMessage& reply) {
  return reply.type != RlinkType::ACKNOWLEDGE && reply.type != RlinkType::REFUSE;
}

}  // namespace

void CRlinkProtocol::RunProtocol() {
  u32 last_offline_poll = 0;
  u32 last_online_poll = 0;
  while (_ProtocolRunning) {
    // Called without the mutex, since Deliver and PeerLost take it themselves.
    data_layer_.Service(SERVICE_WAIT_MS);
    const MutexLock hold(devices_mutex_);
    if (period_passed(OFFLINE_POLL_PERIOD_MS, last_offline_poll)) PollNextOfflineDevice();
    if (period_passed(ONLINE_POLL_PERIOD_MS, last_online_poll)) PollOnlineDevices();
    for (Device& device : devices_) CheckTimeouts(device);
  }
  data_layer_.Close();
}

// The time kept is that of the oldest unanswered request. Online polls at 0, 500 and 1000 without
// a reply leave it at 0, so the device is given up at 5000 however many polls follow.
bool CRlinkProtocol::Ask(Device& device, const RlinkMessage& request) {
  if (!CPlatformServices::GetInControl()) return false;

  // Even a request that cannot be queued counts, so that the device times out rather than waits for ever.
  if (!device.outstanding) device.asked_at = CPlatformServices::GetTicks();
  device.outstanding = true;
  CDataLayer::Outgoing message(data_layer_, request);
  // A lost off-line poll is made good by the device's next turn, so it is sent once. The other
  // requests are not repeated that way in the start-up states and need the reliable path.
  return request.type == RlinkType::OFFLINE_POLL ? message.SendOnce(device.address)
                                                 : message.SendReliably(device.address);
}

void CRlinkProtocol::PollNextOfflineDevice() {
  for (Device& device : devices_) {
    if (device.state != State::OFFLINE) continue;
    // Moving the device to the tail gives the others their turn, one device for each call. The
    // loop must end after the move, because the device's links no longer lead to its old
    // neighbours. A skipped poll uses up the turn as well.
    devices_.Remove(&device);
    devices_.AddTail(&device);
    if (device.polls_to_skip > 0) {
      --device.polls_to_skip;
      return;
    }
    // The poll resets the device's numbering, and it may have sent something since ours was reset.
    data_layer_.ResetClient(device.address);
    if (Ask(device, {RlinkType::OFFLINE_POLL}))
      RLINK_TRACE_DEVICE("RLINK: Off poll device %d.%d.%d.%d", device.address);
    return;
  }
}

void CRlinkProtocol::PollOnlineDevices() {
  for (Device& device : devices_) {
    if (device.state == State::ONLINE && Ask(device, {RlinkType::ONLINE_POLL}))
      RLINK_TRACE_DEVICE("RLINK: On poll device %d.%d.%d.%d", device.address);
  }
}

void CRlinkProtocol::CheckTimeouts(Device& device) {
  if (device.state == State::OFFLINE) return;
  const bool online = device.state == State::ONLINE;
  const bool silent =
      device.outstanding && ms_since(device.asked_at) >= (online ? ONLINE_PATIENCE_MS : START_UP_PATIENCE_MS);

  // The order matters: a reconfigure request is taken only while the card is in control and the
  // device is on line, so that in any other state it is left alone. Every branch but the one that
  // returns ends in SetOffline.
  if (!CPlatformServices::GetInControl())
    RLINK_TRACE_DEVICE("RLINK: Device %d.%d.%d.%d now offline as card not in-control", device.address);
  else if (online && manager()->devices().TakeReconfigureRequest(device.managed_id))
    RLINK_TRACE_DEVICE("TLINK: Online device reconfiguration requested %d.%d.%d.%d", device.address);
  else if (!silent)
    return;
  else if (online)
    RLINK_TRACE_DEVICE("RLINK: Online Device stopped responding %d.%d.%d.%d", device.address);
  else if (device.state == State::QUERY)
    RLINK_TRACE_DEVICE("RLINK: Query Device stopped responding %d.%d.%d.%d", device.address);
  else
    RLINK_TRACE_DEVICE("RLINK: Download Device stopped responding %d.%d.%d.%d", device.address);
  SetOffline(device);
}

// It sits out one poll, in which the packets of the old numbering die away.
void CRlinkProtocol::SetOffline(Device& device) {
  // A second call must not set the skip again or reset the numbering once more.
  if (device.state == State::OFFLINE) return;
  device.state = State::OFFLINE;
  device.outstanding = false;
  device.polls_to_skip = 1;
  data_layer_.ResetClient(device.address);
}

void CRlinkProtocol::PeerLost(const TScIpAddress& peer) {
  const MutexLock hold(devices_mutex_);
  if (Device* device = Find(peer)) SetOffline(*device);
}

void CRlinkProtocol::Deliver(const TScIpAddress& peer, std::span<const u8> payload) {
  // Each payload is read as one whole message here; nothing is kept for the next.
  const std::optional<RlinkMessage> reply = parse_rlink_message(payload);
  if (!reply || !CPlatformServices::GetInControl()) return;
  const MutexLock hold(devices_mutex_);
  Device* device = Find(peer);
  if (device == nullptr) return;
  switch (device->state) {
    case State::OFFLINE:
      OnOfflineReply(*device, *reply);
      break;
    case State::QUERY:
      OnQueryReply(*device, *reply);
      break;
    case State::DOWNLOAD:
      OnDownloadReply(*device, *reply);
      break;
    case State::ONLINE:
      OnOnlineReply(*device, *reply);
      break;
  }
}

void CRlinkProtocol::OnOfflineReply(Device& device, const RlinkMessage& reply) {
  // An acknowledgement counts only if a poll is waiting for it. The type is tested first, so a
  // reply of another type leaves the request outstanding and its clock running.
  if (reply.type != RlinkType::ACKNOWLEDGE || !std::exchange(device.outstanding, false)) return;
  device.state = State::QUERY;
  Ask(device, {RlinkType::QUERY});
}

void CRlinkProtocol::OnQueryReply(Device& device, const RlinkMessage& reply) {
  if (!is_data(reply)) return SetOffline(device);
  if (!std::exchange(device.outstanding, false)) return;
  // Without a table there is nothing to download, so any data reply will do and its contents are
  // not read.
  if (device_table_ == nullptr) {
    device.state = State::ONLINE;
    return;
  }

  // One byte and then two, high byte first: 0x37 0x00 0x01 gives kind 0x37 and value 1. Ok is
  // asked after both reads and so covers a reply that is too short.
  BigEndianReader in(reply.data);
  device.kind = in.U8();
  device.value = in.U16();
  if (reply.type != RlinkType::QUERY_RESPONSE || !in.Ok()) {
    RLINK_TRACE_DEVICE("RLINK: Incorrect Query Response %d.%d.%d.%d", device.address);
    return SetOffline(device);
  }
  device.state = State::DOWNLOAD;
  device.download_position = 0;
  device.block_counter = 0;
  device.download_complete = false;
  ContinueDownload(device);
}

void CRlinkProtocol::OnDownloadReply(Device& device, const RlinkMessage& reply) {
  if (reply.type == RlinkType::REFUSE) return SetOffline(device);
  // One block is in flight at a time, and a stray acknowledgement does not send the next.
  if (reply.type == RlinkType::ACKNOWLEDGE && std::exchange(device.outstanding, false))
    ContinueDownload(device);
}

void CRlinkProtocol::ContinueDownload(Device& device) {
  // This was set when the last block was sent, so the device comes on line only when that block
  // has been acknowledged.
  if (device.download_complete) {
    device.state = State::ONLINE;
  } else if (!SendNextBlock(device)) {
    RLINK_TRACE_DEVICE("RLINK: Download Failed %d.%d.%d.%d", device.address);
    SetOffline(device);
  }
}

bool CRlinkProtocol::SendNextBlock(Device& device) {
  std::array<u8, BLOCK_HEADER_SIZE + MAX_BLOCK_DATA> block;
  // The data is read in behind the space left for the header. A size of 0 counts as failure too,
  // so an empty file takes the device off line.
  const int size = device_table_->ReadDeviceFile(
      device.configuration, std::span(block).subspan(BLOCK_HEADER_SIZE), device.download_position);
  if (size <= 0) return false;

  // The first flag needs the position before it moves and the last flag the position after. A file
  // of 1200 bytes, read in full blocks, goes as 500, 500 and 200 bytes with final header bytes
  // 0x80, 0x01 and 0x42. A file that fits one block gets both flags, 0xC0.
  const u8 first = device.download_position == 0 ? BLOCK_FIRST : 0;
  device.download_position += static_cast<u32>(size);
  device.download_complete = device.download_position >= device.configuration->GetFileSize();
  const u8 last = device.download_complete ? BLOCK_LAST : 0;
  BigEndianWriter(block).Bytes(BLOCK_PREAMBLE).U8(first | last | device.block_counter);

  sc_debug_printf(SC_DEBUG_RLINK, "RLINK: Sending block %d\n", device.block_counter);
  // After 63 comes 0, so the counter never reaches the flag bits.
  device.block_counter = (device.block_counter + 1) & BLOCK_COUNTER_MASK;
  return Ask(device,
             {RlinkType::BLOCK, std::span(block).first(BLOCK_HEADER_SIZE + static_cast<size_t>(size))});
}

void CRlinkProtocol::OnOnlineReply(Device& device, const RlinkMessage& reply) {
  // Any reply, even a line that the panel sent unasked, shows that the device is alive and stops
  // its clock.
  const bool was_outstanding = std::exchange(device.outstanding, false);
  if (is_data(reply)) {
    // The answer to an interrogate comes back for the list of devices.
    const MutexUnlock let_go(devices_mutex_);
    // The device must not be used from here on, since another thread may remove it while the mutex
    // is free.
    ExecuteLine(reply);
  } else if (reply.type == RlinkType::REFUSE && was_outstanding) {
    RLINK_TRACE_DEVICE("RLINK: Device NAK %d.%d.%d.%d", device.address);
    SetOffline(device);
  }
}

}  // namespace zmx
