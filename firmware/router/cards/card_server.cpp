#include "router/cards/card_server.h"

#include <algorithm>

#include "board/switch/ethernet_switch.h"
#include "kernel/print.h"
#include "net/netcfg.h"
#include "report/logger.h"

namespace zmx {
namespace {

constexpr u32 FIRST_UNIT_ADDRESS = 256;  // Beyond every card's.
constexpr u32 NO_ADDRESS = 0;
constexpr u32 EVERY_ADDRESS = 0xFFFFFFFF;

// 10.0.frame.card, both from 1, until a configuration says otherwise.
constexpr u32 initial_address(u32 frame, u32 card) { return 10U << 24 | (frame + 1) << 8 | (card + 1); }

BoundedString<17> dashed(const RpcMacAddress& mac) {
  BoundedString<17> text;
  text.Format("%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

}  // namespace

void CZmxCardServer::Init(u32 frame, CFlinkRpcClient& client) {
  ZMX_ASSERT(!Initd);
  for (u32 f = 0; f < MAX_FRAMES; ++f) {
    for (u32 card = 0; card < MAX_CARD_ADDR; ++card) {
      table[f][card].frame = f;
      table[f][card].ip = initial_address(f, card);
    }
  }
  client_ = &client;
  defaultAddress = netcfg_get_broadcast(NETWORK_BACKPLANE_B);
  ownFrame = frame;
  Initd = true;
  StartRpcServer(FIRST_UNIT_ADDRESS + frame);
}

CZmxCardServer::CCardAddressEntry& CZmxCardServer::Entry(u32 frame_addr, u32 card_addr) {
  ZMX_ASSERT(Initd);
  ZMX_ASSERT(frame_addr < MAX_FRAMES);
  ZMX_ASSERT(card_addr < MAX_CARD_ADDR);
  return table[frame_addr][card_addr];
}

void CZmxCardServer::SetCardGateway(u32 address) {
  ZMX_ASSERT(Initd);
  gateway = address;
}

void CZmxCardServer::SetCardAddress(u32 frame, u32 card, u32 ip) {
  if (frame >= MAX_FRAMES || card >= MAX_CARD_ADDR) return;
  const MutexLock hold(mutex);
  CCardAddressEntry& entry = Entry(frame, card);

  const bool changed = entry.ip != ip || entry.sentGateway != gateway;
  if (addressManagement && entry.learned && changed && frame == ownFrame) {
    CLogger::Instance().Printf("Card %x Frame %d IP change from %s to %s %s\n", card, frame + 1,
                               dotted_quad(entry.ip).c_str(), dotted_quad(ip).c_str(),
                               dashed(entry.mac).c_str());
    Assign(card, entry.mac, ip);
  }

  if (entry.IsListed()) BucketOf(entry.ip).Remove(&entry);
  entry.ip = ip;
  entry.sentGateway = gateway;
  BucketOf(ip).AddHead(&entry);
}

void CZmxCardServer::Reset() {
  ZMX_ASSERT(Initd);
  const MutexLock hold(mutex);
  for (auto& frame : table) {
    for (CCardAddressEntry& entry : frame) entry.learned = false;
  }
}

void CZmxCardServer::ResetCard(u32 frame_addr, u32 card_addr) {
  const MutexLock hold(mutex);
  Entry(frame_addr, card_addr).learned = false;
}

u32 CZmxCardServer::GetCardAddress(u32 frame_addr, u32 card_addr) {
  const MutexLock hold(mutex);
  const CCardAddressEntry& entry = Entry(frame_addr, card_addr);
  return entry.learned ? entry.ip : defaultAddress;
}

std::optional<RpcMacAddress> CZmxCardServer::GetMACAddress(u32 frame_addr, u32 card_addr) {
  const MutexLock hold(mutex);
  const CCardAddressEntry& entry = Entry(frame_addr, card_addr);
  return entry.learned ? std::optional(entry.mac) : std::nullopt;
}

bool CZmxCardServer::IsCardLocal(u32 ip) {
  ZMX_ASSERT(Initd);
  if (!addressManagement) return false;
  const MutexLock hold(mutex);
  for (const CCardAddressEntry& entry : BucketOf(ip)) {
    if (entry.ip == ip && entry.frame == ownFrame) return true;
  }
  return false;
}

void CZmxCardServer::PrintTable() {
  const MutexLock hold(mutex);
  puts("Card Server Table:");
  for (u32 frame = 0; frame < MAX_FRAMES; ++frame) {
    for (u32 card = 0; card < MAX_CARD_ADDR; ++card) {
      const CCardAddressEntry& entry = Entry(frame, card);
      if (entry.learned) printf("[%d][%x]: ip %s\n", frame, card, dotted_quad(entry.ip).c_str());
    }
  }
}

void CZmxCardServer::LearnCardAddress(u32 frame, u32 card, u32 ip, const RpcMacAddress& mac) {
  if (!addressManagement || frame >= MAX_FRAMES || card >= MAX_CARD_ADDR) return;
  const MutexLock hold(mutex);
  CCardAddressEntry& entry = Entry(frame, card);
  if (ip == NO_ADDRESS || ip == EVERY_ADDRESS || ip != entry.ip) return;

  CLogger::Instance().Printf("Learning card address %x to frame %d ip %s %s\n", card, frame,
                             dotted_quad(ip).c_str(), dashed(mac).c_str());
  entry.mac = mac;
  entry.learned = true;
}

// The switch must have seen that hardware address on that card's port: anyone could send the request.
void CZmxCardServer::OnAddressRequest(u32 card, const RpcMacAddress& request) {
  if (!addressManagement || card >= MAX_CARD_ADDR) return;
  if (switch_find_card_mac(card, request) != CardMac::SAME) return;

  RpcMacAddress mac = request;
  std::ranges::reverse(mac);
  u32 ip = 0;
  {
    const MutexLock hold(mutex);
    CCardAddressEntry& entry = Entry(ownFrame, card);
    entry.mac = mac;
    ip = entry.ip;
  }
  CLogger::Instance().Printf("Assigning card address %x to frame %d ip %s %s\n", card, ownFrame + 1,
                             dotted_quad(ip).c_str(), dashed(mac).c_str());
  Assign(card, mac, ip);
}

void CZmxCardServer::Assign(u32 card, const RpcMacAddress& mac, u32 ip) {
  client_->AssignAddress(ownFrame, card, mac, ip, netcfg_get_netmask(NETWORK_BACKPLANE_B), gateway,
                         netcfg_get_broadcast(NETWORK_BACKPLANE_B));
}

}  // namespace zmx
