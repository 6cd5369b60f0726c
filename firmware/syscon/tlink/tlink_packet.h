// The packets of the core's Tlink protocols, and the requests that they carry. No I/O. There is no escaping:
// only counting tells where a packet ends.
//
//   start byte, [length,] command, device id, payload, checksum: the sum of all between the start and itself.
#pragma once

#include "control/tlink/tlink_frames.h"
#include "syscon/core_types.h"

namespace zmx {

inline constexpr size_t TLINK_MAX_DATA = 252;
inline constexpr u32 TLINK_MAX_NUMBER = 1023;  // Of a request's source or destination.
inline constexpr u8 TLINK_END_OF_LIST = 0xFF;

enum class TTlinkCommand : u8 {
  ROUTE_REQUEST = 1,
  REQUEST_LIST = 2,
  ACK = 4,
  NAK = 5,
  OFF_POLL = 6,
  ON_POLL = 7,
  DATA = 8,
  ALWAYS_ACKNOWLEDGED = 9,
  DUMB_SETUP = 32,
  OLD_ROUTER_SETUP = 33,
  LARGE_ROUTER_SETUP = 34,
  PANEL_UPDATE_LAST = 48,
  ROUTER_COMBO = 49,
  PANEL_UPDATE_MORE = 50,
  ROUTER_COMBO_TOO = 51,
  GENERAL_REPLY = 52,
  NEVER_ANSWERED = 53,
  DUMB_CLEAR = 54,
  PANEL_COMMAND = 55,
  TIMECODE_BROADCAST = 56,
  TIMECODE = 57,
  NAK_DELAYED_COMBO = 66,
  EDUCATING_ROUTER = 69,
  REQUEST_XPTS = 70,
  CONFIGURABLE_ROUTER_SETUP = 79,
  FW_CONTROL = 239,
};

// Of any kind, as it was received.
struct TTlinkPacket {
  TTlinkCommand command;
  u8 id;
  std::span<const u8> payload;
};

struct TTlinkRequest {
  enum Kind : u8 { XPT = 0, LOCK = 3, SALVO = 4, INTERROGATE = 5 };

  // Nothing when fewer than four bytes are left.
  static std::optional<TTlinkRequest> Read(BigEndianReader& in);

  // Nothing when a number does not fit: cut short, it would name another.
  static std::optional<TTlinkRequest> Crosspoint(TSrcDest source, TSrcDest dest, TLevel levels);
  static std::optional<TTlinkRequest> Lock(TSrcDest dest, TDestLock lock);
  static std::optional<TTlinkRequest> Interrogate(TSrcDest dest, TLevel levels);

  Kind kind() const { return static_cast<Kind>(bytes[0] & 0x0F); }
  TLevel levels() const { return bytes[1]; }
  TSrcDest dest() const { return static_cast<TSrcDest>((bytes[0] >> 4 & 3) << 8 | bytes[2]); }
  TSrcDest source() const { return static_cast<TSrcDest>((bytes[0] >> 6) << 8 | bytes[3]); }
  TDestLock lock() const { return (bytes[0] & 0x80) != 0 ? DEST_LOCKED : DEST_UNLOCKED; }
  int salvo() const { return bytes[3] - 1; }

  std::array<u8, 4> bytes{};
};

// A packet to be sent.
class TlinkWire {
 public:
  static TlinkWire BuildShort(TTlinkCommand command, u8 id) { return {TLINK_START_SHORT, command, id, {}}; }
  static TlinkWire BuildRoute(TTlinkCommand command, u8 id, const TTlinkRequest& request = {}) {
    return {TLINK_START_ROUTE, command, id, request.bytes};
  }
  static TlinkWire BuildData(TTlinkCommand type, u8 id, std::span<const u8> data) {
    return {TLINK_START_COUNTED, type, id, data};
  }

  std::span<const u8> bytes() const { return std::span(bytes_).first(size_); }

 private:
  TlinkWire(u8 start, TTlinkCommand command, u8 id, std::span<const u8> payload);

  std::array<u8, TLINK_MAX_DATA + 5> bytes_{};
  size_t size_ = 0;
};

// Finds the packets in a stream of bytes. There is no time limit within one.
class TlinkReceiver {
 public:
  void Reset() { state_ = HUNTING; }

  // The packet that this byte completes. It lasts until the next byte.
  std::optional<TTlinkPacket> Feed(u8 byte);

 private:
  enum State { HUNTING, LENGTH, BODY, CHECKSUM };

  void Begin(u8 length, u8 sum);

  State state_ = HUNTING;
  std::array<u8, 254> body_{};
  size_t received_ = 0;
  size_t expected_ = 0;
  u8 sum_ = 0;
};

}  // namespace zmx
