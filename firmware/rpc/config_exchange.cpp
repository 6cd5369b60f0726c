#include "rpc/config_exchange.h"

#include "kernel/print.h"
#include "net/netcfg.h"

namespace zmx {
namespace {

constexpr size_t LOOP_ENTRY_SIZE = std::tuple_size_v<RpcMacAddress> * RPC_WORD;

// The shortest loop list: one controller's address, and the count.
constexpr size_t LOOP_LIST_WORDS = std::tuple_size_v<RpcMacAddress> + 1;

constexpr char INFO[] = "config info";
constexpr char REQUEST[] = "config info request";

u32 destination_address(int interface, ConfigRpcMode mode) {
  if (mode == ConfigRpcMode::OWN_ADDRESS) return netcfg_get_ip(interface);
  if (mode == ConfigRpcMode::MULTICAST) {
    if (netcfg_multicast_valid(interface)) {
      printf("ConfigRpcClient using multicast on interface %d\n", interface);
      return netcfg_get_multicast(interface);
    }
    printf("ConfigRpcClient using broadcasr on interface %d\n", interface);
  }
  return netcfg_get_broadcast(interface);
}

}  // namespace

void ConfigRpcClient::Init(int interface, u16 local_port, u16 peer_port, ConfigRpcMode mode) {
  Open("ConfigRpcClient", peer_port, local_port, interface);
  SetPeerAddress(destination_address(interface, mode));
}

void CZMXConfigServer::Init(const ConfigRouterIdentity* router, ConfigRpcClient* client_b,
                            ConfigRpcClient* client_c, int interface_b, int interface_c, u16 port_b,
                            u16 port_c, ConfigRpcMode mode) {
  if (router == nullptr || client_b == nullptr) {
    puts("Failed to initialise ZMXConfigServer");
    return;
  }
  identity_ = *router;
  client_b_ = client_b;
  client_c_ = client_c;
  mac_ = netcfg_get_mac(RPC_CARD_INTERFACE);
  ResetPeers();
  HearOnlyThePartner();  // A stranger's checksums could hold back a new configuration for good.
  Listen(listener_, "ZMXConfigServer", interface_b, port_b, mode);
  if (client_c != nullptr) Listen(second_listener_, "CZMXConfigServer", interface_c, port_c, mode);
}

void CZMXConfigServer::Listen(Listener& listener, const char* owner, int interface, u16 port,
                              ConfigRpcMode mode) {
  if (!listener.socket.Open(owner) || !listener.socket.Bind(owner, interface, port)) return;
  if (mode == ConfigRpcMode::MULTICAST && netcfg_multicast_valid(interface)) {
    if (const int error = listener.socket.JoinGroup(netcfg_get_multicast(interface), interface); error != 0)
      printf("ZMXConfigServer: udp_setsockopt:IP_ADD_MEMBERSHIP:error %d\n", error);
    else
      printf("ZMXConfigServer : Joined multicast group on interface %d\n", interface);
  }
  listener.Start(*this, "RPC_CONFIG_SERVER", RPC_SERVER_PRIORITY);
}

void CZMXConfigServer::ResetPeers() {
  const MutexLock hold(mutex_);
  own_ = {};
  peers_ = {};
}

void CZMXConfigServer::ForgetPeers() {
  const MutexLock hold(mutex_);
  peers_ = {};
}

void CZMXConfigServer::SetConfigInfo(u16 active_checksum, u16 inactive_checksum, bool active_valid,
                                     bool inactive_valid) {
  const MutexLock hold(mutex_);
  own_ = {.active_checksum = active_checksum,
          .inactive_checksum = inactive_checksum,
          .mac = mac_,
          .flags = static_cast<u8>((active_valid ? ACTIVE_VALID : 0) | (inactive_valid ? INACTIVE_VALID : 0)),
          .priority = identity_.controller_address,
          .frame = identity_.frame};
}

CZMXConfigServer::Entry CZMXConfigServer::OwnEntry() {
  const MutexLock hold(mutex_);
  return own_;
}

void CZMXConfigServer::SendConfigInfo() {
  const Entry own = OwnEntry();
  RpcCallMessage message(RPC_PROC_CONFIG_INFO2);
  message.Add(own.priority, own.frame, own.active_checksum, own.inactive_checksum, own.flags);
  SendToClients(message, INFO);
}

void CZMXConfigServer::SendConfigInfoRequest() {
  ForgetPeers();
  RpcCallMessage message(RPC_PROC_CONFIG_INFO_REQUEST);
  SendToClients(message, REQUEST);
}

void CZMXConfigServer::SendConfigInfoAndRequest() {
  SendConfigInfo();
  ForgetPeers();
  RpcCallMessage message(RPC_PROC_CONFIG_INFO_REQUEST2);
  message.Add(identity_.controller_address, identity_.frame);
  SendToClients(message, REQUEST);
}

// Every message ends in the list of the controllers that it has passed. None is passed on, so the list
// holds only this one.
void CZMXConfigServer::SendToClients(RpcCallMessage& message, const char* what) {
  message.AddBytesAsWords(mac_);
  message.Add(1u);
  const auto send = [&](ConfigRpcClient* client, char name) {
    if (client != nullptr && client->Call(RPC_ALL_CARDS, RPC_ALL_CARDS, message) != RpcResult::OKAY)
      printf("Send %s to client %c failed\n", what, name);
  };
  send(client_b_, 'B');
  send(client_c_, 'C');
}

bool CZMXConfigServer::HasPassedHere(std::span<const u8> arguments) const {
  std::span<const u8> list = arguments.first(arguments.size() - RPC_WORD);
  for (u32 left = load_be32(&arguments[list.size()]); left > 0 && list.size() >= LOOP_ENTRY_SIZE; --left) {
    BigEndianReader entry(list.last(LOOP_ENTRY_SIZE));
    if (read_rpc_mac(entry) == mac_) return true;
    list = list.first(list.size() - LOOP_ENTRY_SIZE);
  }
  return false;
}

void CZMXConfigServer::Dispatch(const RpcCall& call, RpcPeer /*caller*/) {
  struct Handler {
    RpcProcedure procedure;
    size_t words;  // Before the loop list.
    void (CZMXConfigServer::*handle)(BigEndianReader);
  };
  static constexpr Handler HANDLERS[] = {
      {RPC_PROC_CONFIG_INFO_REQUEST, 0, &CZMXConfigServer::OnConfigInfoRequest},
      {RPC_PROC_CONFIG_INFO, 9, &CZMXConfigServer::OnConfigInfo},
      {RPC_PROC_CONFIG_INFO_REQUEST2, 2, &CZMXConfigServer::OnConfigInfoRequest2},
      {RPC_PROC_CONFIG_INFO2, 5, &CZMXConfigServer::OnConfigInfo2},
  };
  const Handler* handler = std::ranges::find(HANDLERS, call.procedure, &Handler::procedure);
  if (handler == std::end(HANDLERS)) return;
  if (call.words() < handler->words + LOOP_LIST_WORDS)
    printf("Invalid msg len %d\n", static_cast<int>(call.words()));
  else if (!HasPassedHere(call.arguments))
    (this->*handler->handle)(BigEndianReader(call.arguments));
}

void CZMXConfigServer::OnConfigInfoRequest(BigEndianReader /*in*/) {
  const Entry own = OwnEntry();
  RpcCallMessage message(RPC_PROC_CONFIG_INFO);
  message.Add(own.active_checksum, own.inactive_checksum);
  message.AddBytesAsWords(mac_);
  message.Add(own.flags);
  SendToClients(message, INFO);
}

void CZMXConfigServer::OnConfigInfoRequest2(BigEndianReader /*in*/) { SendConfigInfo(); }

// This form tells neither priority nor frame.
void CZMXConfigServer::OnConfigInfo(BigEndianReader in) {
  const auto active_checksum = static_cast<u16>(in.U32());
  const auto inactive_checksum = static_cast<u16>(in.U32());
  const RpcMacAddress mac = read_rpc_mac(in);
  const auto flags = static_cast<u8>(in.U32());

  const MutexLock hold(mutex_);
  if (Entry* peer = FindOrTakeEntry(mac))
    *peer = {active_checksum, inactive_checksum, mac, flags, peer->priority, peer->frame, true};
}

void CZMXConfigServer::OnConfigInfo2(BigEndianReader in) {
  const auto priority = static_cast<u8>(in.U32());
  const auto frame = static_cast<u8>(in.U32());
  const auto active_checksum = static_cast<u16>(in.U32());
  const auto inactive_checksum = static_cast<u16>(in.U32());
  const auto flags = static_cast<u8>(in.U32());
  const RpcMacAddress mac = read_rpc_mac(in);

  const MutexLock hold(mutex_);
  if (Entry* peer = FindOrTakeEntry(mac))
    *peer = {active_checksum, inactive_checksum, mac, flags, priority, frame, true};
}

// The entries in use always come first, for they are only ever freed all at once.
CZMXConfigServer::Entry* CZMXConfigServer::FindOrTakeEntry(const RpcMacAddress& mac) {
  for (Entry& peer : peers_) {
    if (!peer.in_use || peer.mac == mac) return &peer;
  }
  return nullptr;
}

ConfigVerdict CZMXConfigServer::CanActiveConfig() {
  const MutexLock hold(mutex_);
  if ((own_.flags & INACTIVE_VALID) == 0) {
    puts("CZMXConfigServer:invalid state to call CanActiveConfig ");
    return ConfigVerdict::NOT_ALLOWED;
  }

  int heard = 0, with_active = 0, with_inactive = 0, agreeing = 0, outranked = 0;
  for (const Entry& peer : peers_) {
    if (!peer.in_use) continue;
    const bool active = (peer.flags & ACTIVE_VALID) != 0;
    const bool inactive = (peer.flags & INACTIVE_VALID) != 0;
    if (active && peer.active_checksum == own_.inactive_checksum) return ConfigVerdict::ACTIVATE;
    ++heard;
    with_active += active;
    with_inactive += inactive;
    agreeing += inactive && peer.inactive_checksum == own_.inactive_checksum;
    outranked += peer.priority != NO_PRIORITY && peer.priority > own_.priority;
  }

  if (heard == 0) return ConfigVerdict::NO_ANSWER;
  if (with_active == 0 && outranked == heard) return ConfigVerdict::ACTIVATE;  // Someone must go first.
  if (with_active == 0 && with_inactive == 0) return ConfigVerdict::NO_ANSWER;
  return agreeing == heard ? ConfigVerdict::ACTIVATE : ConfigVerdict::NOT_ALLOWED;
}

}  // namespace zmx
