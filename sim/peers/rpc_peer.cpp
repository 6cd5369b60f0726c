#include "sim/peers/rpc_peer.h"

#include <utility>

namespace sim {
namespace {

constexpr u32 CALL = 0;
constexpr u32 REPLY = 1;
constexpr u32 RPC_VERSION = 2;
constexpr u32 PROGRAM = 0x20000000;
constexpr u32 PROGRAM_VERSION = 2;

constexpr u16 HEARTBEAT_PORT = 17665;
constexpr u32 HEARTBEAT_PROCEDURE = 87;

Words joined(Words header, const Words& rest) {
  for (const u32 word : rest) header.push_back(word);
  return header;
}

}  // namespace

Bytes bytes_of_words(const Words& words) {
  Bytes bytes;
  for (const u32 word : words) append_be(bytes, 4, word);
  return bytes;
}

Words words_of_bytes(ByteView bytes) {
  Words words;
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) words.push_back(load_be(&bytes[at], 4));
  return words;
}

Words rpc_call(u32 procedure, const Words& arguments, u32 xid) {
  return joined({xid, CALL, RPC_VERSION, PROGRAM, PROGRAM_VERSION, procedure, 0, 0, 0, 0}, arguments);
}

Words rpc_reply(u32 xid, u32 accept_status, const Words& results) {
  return joined({xid, REPLY, 0, 0, 0, accept_status}, results);
}

std::vector<Words> RpcPeer::TakeMessages() {
  std::vector<Words> messages;
  for (const Datagram& datagram : std::exchange(host_.Inbox(port_), {}))
    messages.push_back(words_of_bytes(datagram.payload));
  return messages;
}

HeartbeatSender::HeartbeatSender(Engine& engine, Host& host, IpAddress controller, u64 id)
    : peer_(host), controller_(controller), id_(id), next_beat_(engine, [this] { Beat(); }) {
  Beat();
}

void HeartbeatSender::Beat() {
  peer_.Call({controller_, HEARTBEAT_PORT}, HEARTBEAT_PROCEDURE,
             {static_cast<u32>(id_ >> 32), static_cast<u32>(id_), ++beats_});
  next_beat_.After(1s);
}

}  // namespace sim
