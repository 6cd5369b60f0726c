// A board whose stack is running, and a wire on which a test says and hears every frame itself.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "net/socket.h"
#include "sim/peers/host.h"
#include "tests/support/board.h"
#include "tests/support/noise.h"

namespace zmx::test {

using sim::Bytes;
using sim::IpPacket;
using sim::TcpSegment;

inline constexpr in_addr CARD = sim::controller_address(Slot::TOP);
inline constexpr in_addr HOST = sim::HOST_ADDRESS;
inline constexpr in_addr WIRE = sim::address_on(sim::BACKPLANE_B, 50);
inline constexpr u32 BUFFERS_IN_RINGS = 3 * 64;

// It answers ARP for its own address, and nothing else.
class Wire final : public sim::Station, sim::Pinned {
 public:
  static constexpr sim::MacAddress MAC = {0x02, 0x77, 0, 0, 0, 1};

  Wire(Frame& frame, sim::Network network);
  ~Wire() { lan_.Detach(*this); }

  void SendFrame(const sim::MacAddress& to, u16 type, sim::ByteView payload) const;
  void SendBytes(sim::ByteView ip_packet) const;
  void Send(const IpPacket& packet) const { SendBytes(packet.Encode()); }
  void SendArp(u16 operation, in_addr sender, in_addr target, const sim::MacAddress& sender_mac = MAC) const;

  // What has arrived since the last call of any of them.
  std::vector<Bytes> TakeFrames() { return std::exchange(frames_, {}); }
  std::vector<IpPacket> TakePackets();
  std::vector<TcpSegment> TakeSegments();

  void Receive(sim::ByteView frame) override;

  bool answers_arp = true;

 private:
  sim::Lan& lan_;
  sim::Network network_;
  std::vector<Bytes> frames_;
};

class NetBoard : public Board {
 public:
  // `adjust` may change the loaded settings before the stack starts.
  explicit NetBoard(const Job& adjust = {}, const Setup& setup = one_controller());

  // Long enough for a frame to be answered, and for a line on the console.
  void Settle() { RunFor(20ms); }

  bool AnswersPing();
  int Listen(u16 port, int backlog = 5);

  // What arrives until the end of the stream. For a job.
  static std::string ReadToEnd(int fd);

  Wire wire{*this, sim::BACKPLANE_B};
};

IpPacket echo_request(in_addr from, in_addr to, size_t data_size);
IpPacket datagram(in_addr to, u16 port, std::string_view payload);
IpPacket fragment_of(const IpPacket& whole, size_t offset, size_t length);

// After a change to an encoded packet's header.
void mend_header_checksum(Bytes& ip_packet);

}  // namespace zmx::test
