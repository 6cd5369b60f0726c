// Peers that make remote procedure calls, word by word and as wrong as a test likes. No call waits.
#pragma once

#include "sim/peers/host.h"

namespace sim {

using Words = std::vector<u32>;

Bytes bytes_of_words(const Words& words);
Words words_of_bytes(ByteView bytes);

// A call with a good header, and a reply that accepts one.
Words rpc_call(u32 procedure, const Words& arguments, u32 xid = 1);
Words rpc_reply(u32 xid, u32 accept_status, const Words& results = {});

class RpcPeer : Pinned {
 public:
  explicit RpcPeer(Host& host, u16 port = 700) : host_(host), port_(port) {}

  void Send(Endpoint to, const Words& message) { host_.SendUdp(port_, to, bytes_of_words(message)); }
  void Call(Endpoint to, u32 procedure, const Words& arguments) { Send(to, rpc_call(procedure, arguments)); }

  // The messages that have arrived since the last time.
  std::vector<Words> TakeMessages();

 private:
  Host& host_;
  u16 port_;
};

// A system controller that shows one frame controller, once a second, that it is there.
class HeartbeatSender : Pinned {
 public:
  HeartbeatSender(Engine& engine, Host& host, IpAddress controller, u64 id);

 private:
  void Beat();

  RpcPeer peer_;
  IpAddress controller_;
  u64 id_;
  u32 beats_ = 0;
  Timer next_beat_;
};

}  // namespace sim
