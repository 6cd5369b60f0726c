// Streams of damaged and contradictory packets, after which the stack must be as good as new.
#include "net/tcp/timers.h"
#include "net/udp.h"
#include "tests/net/fixture.h"

namespace zmx::test {
namespace {

constexpr u16 PORT = 7;
// The peer uses ports 1000 to 1003. As 1000 is a multiple of 4, the remainder of a port is its
// index in heard_.
constexpr u16 PEER_PORTS = 4;

class Attacker {
 public:
  Attacker(NetBoard& board, u64 seed) : board_(board), random_(seed) {}

  // Near enough to what the card expects to get past its first checks.
  void SendSegment() {
    // Keeps the latest segment that the card sent to each port; the next one sent from there is
    // built upon it.
    for (const TcpSegment& heard : board_.wire.TakeSegments()) heard_[heard.to.port % PEER_PORTS] = heard;
    const auto port = static_cast<u16>(random_.Below(PEER_PORTS));
    const TcpSegment& heard = heard_[port];
    // A port that has heard nothing yet, or was reset, opens a connection; any other goes on with
    // an ACK. SYN and FIN each take up a sequence number, hence the 1 added for the two low flags.
    const u8 usual =
        (heard.flags & TcpSegment::RST) != 0 || heard.flags == 0 ? TcpSegment::SYN : TcpSegment::ACK;
    const TcpSegment segment{
        .from = {WIRE, static_cast<u16>(1000 + port)},
        .to = {CARD, PORT},
        .sequence = Near(heard.acknowledgement),
        .acknowledgement =
            Near(heard.sequence + static_cast<u32>(heard.payload.size()) + (heard.flags & 3 ? 1 : 0)),
        .flags = static_cast<u8>(random_.Chance(0.97) ? usual : random_.Next()),
        .window = static_cast<u16>(random_.Chance(0.8) ? 4000 : random_.Below(3) * random_.Next()),
        .options = Noise(random_.Chance(0.8) ? 0 : 4 * random_.Below(11)),
        .payload = Noise(random_.Chance(0.5) ? 0 : random_.Below(1400))};
    board_.wire.Send(segment.Encode());
  }

  void SendFragment() {
    IpPacket whole = datagram(CARD, PORT, noise(random_.Below(200)));
    // Just four identifiers, so pieces of unrelated datagrams meet in one reassembly.
    whole.id = static_cast<u16>(random_.Below(4));
    whole.protocol = std::array<u8, 4>{1, 2, 6, 17}[random_.Below(4)];
    const size_t offset = random_.Below(static_cast<u32>(whole.payload.size())) / 8 * 8;
    board_.wire.Send(fragment_of(whole, offset, random_.Below(200)));
  }

  void SendDamagedPacket() {
    Bytes packet =
        (random_.Chance(0.5) ? echo_request(WIRE, CARD, 20) : datagram(CARD, PORT, "flood")).Encode();
    for (u32 i = random_.Below(4); i > 0; --i)
      packet[random_.Below(static_cast<u32>(packet.size()))] = static_cast<u8>(random_.Next());
    // With the header checksum mended the damage gets past that check to the code behind it. This
    // must come before the resize, which may leave fewer bytes than a header has.
    mend_header_checksum(packet);
    packet.resize(random_.Chance(0.9) ? packet.size() : random_.Below(1600));
    board_.wire.SendBytes(packet);
  }

  void SendNoise() {
    board_.wire.SendFrame(sim::BROADCAST_MAC, random_.Chance(0.5) ? sim::ETHERTYPE_ARP : sim::ETHERTYPE_IPV4,
                          Noise(random_.Below(100)));
  }

 private:
  u32 Near(u32 number) {
    if (random_.Chance(0.7)) return number;
    // Half the number space away, give or take one, is where a comparison by signed difference
    // changes its answer.
    if (random_.Chance(0.1)) return number + 0x80000000 + random_.Below(3) - 1;
    return number + random_.Below(6000) - 3000;
  }

  Bytes Noise(size_t size) {
    Bytes bytes(size);
    // Half the bytes are from 0 to 4, small enough to be taken for option kinds and lengths.
    for (u8& byte : bytes) byte = static_cast<u8>(random_.Chance(0.5) ? random_.Below(5) : random_.Next());
    return bytes;
  }

  NetBoard& board_;
  sim::Random random_;
  std::array<TcpSegment, PEER_PORTS> heard_;
};

void echo_a_while(int fd) {
  std::array<u8, 2000> buffer{};
  NetError error = NET_OK;
  // At most 40 turns, so the card also closes connections that the peer would keep open.
  for (int turn = 0, count = 0; turn < 40 && (count = recv(fd, buffer, &error)) > 0; ++turn)
    send(fd, std::span(buffer).first(count), &error);
  socket_close(fd, &error);
}

TEST(Hostile, NothingIsLostOrStuckAfterwards) {
  for (const u64 seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    udp_endpoint unread;
    NetBoard board;
    const int listener = board.Listen(PORT);
    int accepted = 0;
    // Nobody reads this endpoint, so the datagrams sent to it are left to pile up.
    board.Run([&] { udp_socket(&unread), udp_bind(&unread, {.port = PORT}); });
    board.Spawn([&] {
      // accept runs in the listening job, as the capture is set up before the new job is spawned;
      // each connection then has a thread of its own.
      for (;; ++accepted) board.Spawn([fd = accept(listener, nullptr)] { echo_a_while(fd); });
    });

    Attacker attacker(board, seed);
    for (int i = 1; i <= 6000; ++i) {
      attacker.SendSegment();
      if (i > 3000 && i % 4 == 0) attacker.SendFragment(), attacker.SendDamagedPacket();
      // Every 50 ms, so the TCP timers run far faster than usual and retransmissions and timeouts
      // fall into the flood.
      if (i % 100 == 0) attacker.SendNoise(), board.Run(tcp_slowtimo);
      board.RunFor(500us);
    }
    EXPECT_GT(accepted, 20);

    // The peer now behaves like one that has restarted, and resets whatever is sent to it.
    board.wire.answers_arp = false;
    // A real host takes over the wire's address, and its ping teaches the card the new MAC. The 11
    // s that follow outlast the ten that an incomplete datagram is kept.
    board.host(50).Ping(CARD, {});
    board.RunFor(11s);
    const auto connection = board.host().Connect({CARD, PORT});
    connection->Send("still here");
    EXPECT_TRUE(board.RunUntil([&] { return connection->received() == "still here"; }, 1s));
    EXPECT_TRUE(board.AnswersPing());

    board.Run([&] {
      udp_close(&unread);
      NetError error = NET_OK;
      // Lingering for zero seconds makes the close reset the connection instead of finishing it in
      // order.
      const Linger reset{1, 0};
      for (int fd = listener + 1; fd < MAX_SOCKETS; ++fd) {
        setsockopt(fd, NET_LEVEL_SOCKET, NET_SO_LINGER, &reset, sizeof reset, &error);
        socket_close(fd, &error);
      }
    });
    for (int minute = 0; minute < 15; ++minute) {
      board.Run([] {
        // 120 calls stand for a minute at two a second, enough in 15 rounds for what is still
        // closing to time out. The listener alone may then be left.
        for (int tick = 0; tick < 120; ++tick) tcp_slowtimo();
      });
      board.Settle();
    }
    EXPECT_EQ(sockets_in_use(), 1);
    EXPECT_EQ(m_in_use(), BUFFERS_IN_RINGS);
  }
}

}  // namespace
}  // namespace zmx::test
