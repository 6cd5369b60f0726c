/*
 * Checks the layer that carries messages reliably over datagrams, along with the timer queue and
 * the joining of message pieces. A Station ties a layer to a LossyPort and records what is
 * delivered and how often a peer is lost. Tests either join two stations or use one alone and play
 * its peer by injecting hand-made packets. Nothing moves between stations by itself: a test must
 * call Service, directly or through ServeFor or Hear.
 */
#include "syscon/routerlink/data_layer.h"

#include <gmock/gmock.h>

#include "tests/support/board.h"
#include "tests/syscon/routerlink/lossy_port.h"

namespace zmx::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

// A reliable packet starts with 1, then its number, the number it acknowledges and two zero bytes.
// Without a payload it is a bare acknowledgement.
std::string reliable(u8 sequence, u8 acknowledgement, const std::string& payload = "") {
  return std::string{1, static_cast<char>(sequence), static_cast<char>(acknowledgement), 0, 0} + payload;
}

// A message as it stands in a payload: type Q, a length of two bytes with the high one first, then
// the text. The high byte is fixed at zero, so the text must be shorter than 256 bytes.
std::string line(const std::string& text) { return "Q\0"s + static_cast<char>(text.size()) + text; }

struct Station final : IDataLayerOwner {
  Station(TScIpAddress own, TScIpAddress other) : port(own), peer(other) {}

  void Open() {
    layer.InitResources();
    layer.Init(&port, this);
    layer.AddClient(peer);
  }
  bool Send(const std::string& text) {
    return CDataLayer::Outgoing(layer, {RlinkType::LINE, bytes_of(text)}).SendReliably(peer);
  }
  void ServeFor(u32 ms) {
    // The unsigned difference stays right even when the tick count wraps.
    const u32 start = CPlatformServices::GetTicks();
    while (CPlatformServices::GetTicks() - start < ms) layer.Service(5);
  }

  // What it sends when it hears the datagram.
  std::vector<std::string> Hear(const std::string& datagram) {
    // Clearing first leaves only the answers to this datagram, together with anything else that
    // falls due within the 10 ms.
    port.sent.clear();
    port.Inject(peer, datagram);
    ServeFor(10);
    return port.sent;
  }

  void Deliver(const TScIpAddress& /*from*/, std::span<const u8> payload) override {
    delivered.emplace_back(text_of(payload));
  }
  void PeerLost(const TScIpAddress& /*address*/) override { ++losses; }

  LossyPort port;
  TScIpAddress peer;
  CDataLayer layer;
  std::vector<std::string> delivered;
  int losses = 0;
};

// Unless a test joins the ports, what near sends is recorded and goes nowhere, which makes far a
// silent peer.
class DataLayer : public testing::Test {
 protected:
  std::unique_ptr<Station> near = std::make_unique<Station>(MASTER, PANEL);
  std::unique_ptr<Station> far = std::make_unique<Station>(PANEL, MASTER);
  Board board;
};

TEST_F(DataLayer, DeliversEachMessageOnceAndInOrderThroughLossAndDuplication) {
  board.Run([&] {
    near->port.Join(far->port);
    std::vector<std::string> expected;
    for (Station* station : {near.get(), far.get()}) {
      station->Open();
      station->port.percent_lost = 15;
      station->port.percent_duplicated = 30;
    }
    for (int n = 0; n < 600; ++n) {  // The numbers go round twice.
      expected.push_back(line(std::to_string(n)));
      EXPECT_TRUE(near->Send(std::to_string(n)) && far->Send(std::to_string(n)));
    }
    // A block stays in use until its message is acknowledged, so a total of zero means that both
    // directions are finished. Both layers are served in turn because each needs the other's
    // acknowledgements.
    while (near->layer.blocks_in_use() + far->layer.blocks_in_use() != 0) {
      near->layer.Service(1);
      far->layer.Service(1);
    }
    EXPECT_EQ(near->delivered, expected);
    EXPECT_EQ(far->delivered, expected);
    EXPECT_EQ(near->losses + far->losses, 0);
  });
}

TEST_F(DataLayer, GivesUpAfterElevenTransmissionsAndStartsAgainFromZero) {
  board.Run([&] {
    near->Open();
    near->Send("a");
    near->Send("b");
    // Time enough for eleven transmissions of the first message but not for giving up, which the
    // next 60 ms bring. The second message is not sent meanwhile, and it is dropped with the first
    // when the peer is lost.
    near->ServeFor(1090);
    EXPECT_EQ(near->port.sent, std::vector(11, reliable(0, 0, line("a"))));
    EXPECT_EQ(near->losses, 0);
    near->ServeFor(60);
    EXPECT_EQ(near->losses, 1);
    EXPECT_EQ(near->layer.blocks_in_use(), 0);

    near->Send("c");
    near->ServeFor(10);
    EXPECT_EQ(near->port.sent.back(), reliable(0, 0, line("c")));
  });
}

TEST_F(DataLayer, TakesOnlyASureAcknowledgement) {
  board.Run([&] {
    near->Open();
    for (const char* text : {"0", "1", "2", "3", "4"}) near->Send(text);
    near->ServeFor(10);
    // Only message 0 has gone out, and five messages are numbered 0 to 4, so 7 fits none of them.
    EXPECT_THAT(near->Hear(reliable(0, 7)), ElementsAre()) << "of an earlier numbering";
    // A peer that has heard nothing also writes 0, so a first message with acknowledgement 0
    // proves nothing; it is answered, but message 1 is held back. The bare acknowledgement that
    // follows does count.
    EXPECT_THAT(near->Hear(reliable(0, 0, "x")), ElementsAre(reliable(0, 0))) << "it may have heard nothing";
    EXPECT_THAT(near->Hear(reliable(0, 0)), ElementsAre(reliable(1, 0, line("1"))));
    // Acknowledging 3 settles 1, 2 and 3 at once. Message 4 goes next and carries the
    // acknowledgement of y, which is number 1.
    EXPECT_THAT(near->Hear(reliable(1, 3, "y")), ElementsAre(reliable(4, 1, line("4"))));
  });
}

TEST_F(DataLayer, AcknowledgesDuplicatesAndNoticesARestart) {
  board.Run([&] {
    near->Open();
    near->Hear(reliable(0, 0, "a"));
    EXPECT_THAT(near->Hear(reliable(0, 0, "a")), ElementsAre(reliable(0, 0)));
    near->Hear(reliable(1, 0, "b"));
    EXPECT_THAT(near->Hear(reliable(1, 0, "b")), ElementsAre(reliable(0, 1)));
    // Number 2 is missing, so 3 is not delivered and the last good number, 1, is acknowledged
    // again.
    EXPECT_THAT(near->Hear(reliable(3, 0, "early")), ElementsAre(reliable(0, 1)));
    EXPECT_EQ(near->losses, 0);

    near->Send("dropped");
    // After 0 and 1 the layer waits for 2. Number 0 is neither that nor a repeat of the last one,
    // so it counts as a peer that started again: the loss is reported, the waiting message is
    // dropped and c is delivered as the first of a new numbering.
    near->Hear(reliable(0, 0, "c"));
    EXPECT_EQ(near->losses, 1);
    EXPECT_EQ(near->layer.blocks_in_use(), 0);
    EXPECT_THAT(near->delivered, ElementsAre("a", "b", "c"));
  });
}

TEST_F(DataLayer, DropsMalformedPacketsAndHearsStrangersOnlyAsASinglePeer) {
  board.Run([&] {
    near->Open();
    near->port.Inject({10, 9, 9, 9}, "\0\0\0\0\0stranger"s);
    // The first two are shorter than the header of five bytes. The fourth byte tells how many
    // bytes to skip before the payload: 255 runs past the end, while 2 skips the dots and leaves
    // "good".
    for (const std::string& datagram : {""s, "\0\0\0\0"s, "\0\0\0\xFF\0short"s, "\0\0\0\2\0..good"s})
      near->Hear(datagram);

    // From here a stranger takes the place of the one peer, so sending to the old address fails.
    near->layer.SetSinglePeer();
    near->port.Inject({10, 9, 9, 9}, "\0\0\0\0\0successor"s);
    near->ServeFor(10);
    EXPECT_THAT(near->delivered, ElementsAre("good", "successor"));
    EXPECT_FALSE(near->Send("to the one it replaced"));
  });
}

TEST_F(DataLayer, RefusesWhatItHasNoRoomFor) {
  board.Run([&] {
    near->Open();
    EXPECT_FALSE(near->Send(std::string(518, 'x')));
    // Each message takes a whole block, 517 bytes being the most that fits. The layer is not
    // served here, so no block comes free and even one byte is then refused.
    for (int n = 0; n < TOTAL_DATA_BLOCKS; ++n) ASSERT_TRUE(near->Send(std::string(517, 'x')));
    EXPECT_FALSE(near->Send("x"));

    // Many of these addresses share a bucket.
    const auto address = [](int n) { return TScIpAddress{10, 1, u8(n / 8), u8(n % 8 * 16)}; };
    // Open has already added this peer, so it is refused as a duplicate and fills one of the
    // places; the loop from 1 fills the others.
    EXPECT_FALSE(near->layer.AddClient(PANEL));
    for (int n = 1; n < MAX_DATA_LAYER_CLIENTS; ++n) EXPECT_TRUE(near->layer.AddClient(address(n)));
    EXPECT_FALSE(near->layer.AddClient(address(0)));
    for (int n = 1; n < MAX_DATA_LAYER_CLIENTS; ++n) EXPECT_TRUE(near->layer.RemoveClient(address(n)));

    near->layer.Init(&near->port, near.get());
    EXPECT_EQ(near->layer.blocks_in_use(), 0);
  });
}

TEST(TimerQueue, FiresInOrderAndOnTimeWhateverIsCancelled) {
  const auto timers = std::make_unique<CTimerQueue>();
  Board board;
  board.Run([&] {
    std::vector<u32> fired;
    const u32 start = CPlatformServices::GetTicks();
    const auto add = [&](u32 delay) {
      const auto note = [](void* list, u32 due) {
        // Being unsigned, the difference also catches a timer that fires early, since it would
        // wrap to a huge number.
        EXPECT_LE(CPlatformServices::GetTicks() - due, 2u);
        static_cast<std::vector<u32>*>(list)->push_back(due);
      };
      return timers->Add(delay, note, &fired, CPlatformServices::GetTicks() + delay);
    };
    timers->Init();
    timers->Reset();
    add(300);
    const int fires = add(100);
    add(200);
    // One timer is cancelled from the middle and one from the head of the queue; neither may delay
    // or drop those that remain.
    EXPECT_TRUE(timers->Cancel(add(150)));
    EXPECT_TRUE(timers->Cancel(add(50)));
    CPlatformServices::Sleep(400);
    EXPECT_FALSE(timers->Cancel(fires));
    EXPECT_THAT(fired, ElementsAre(start + 100, start + 200, start + 300));

    add(20);  // The first after all have expired.
    CPlatformServices::Sleep(30);
    EXPECT_EQ(fired.size(), 4);
  });
}

TEST(RlinkReassembly, JoinsPiecesAndDropsAMessageThatIsTooLong) {
  RlinkReassembly reassembly;
  std::vector<std::string> found;
  // The pieces split a text, then a header right after its type. A length of 513 (2, 1) is over
  // the limit and takes the rest of its payload with it, so the O behind it is not found; the next
  // payload starts afresh, and its 512 bytes (2, 0) just fit.
  for (const std::string& payload :
       {"Q\0\5.S"s, "V1,O\0\0Q"s, "\0\1x"s, "Q\2\1O\0\0"s, "Q\2\0"s + std::string(512, 'y')}) {
    BigEndianReader in(bytes_of(payload));
    while (const auto message = reassembly.Feed(in))
      found.push_back(static_cast<char>(message->type) + std::string(text_of(message->data)));
  }
  EXPECT_THAT(found, ElementsAre("Q.SV1,", "O", "Qx", "Q" + std::string(512, 'y')));
}

}  // namespace
}  // namespace zmx::test
