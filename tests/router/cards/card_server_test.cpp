// The cards' network: the address server, and card objects that reach their card over the relay.
#include "router/cards/card_server.h"

#include "board/switch/ethernet_switch.h"
#include "sim/board/peripherals.h"
#include "sim/peers/host.h"
#include "tests/router/cards/card_rig.h"
#include "tests/support/network.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Words = std::vector<u32>;

constexpr u32 BROADCAST = sim::address_on(sim::BACKPLANE_B, 255);
constexpr u32 CARD_IP = sim::address_on(sim::BACKPLANE_B, 2);
constexpr u32 GATEWAY = sim::address_on(sim::BACKPLANE_B, 250);
// The card's address on the F-Link, not its slot: slot 1 appears as 21 in the printed table.
constexpr u8 CARD = PHYSICAL_MAP[OUTPUT_SLOT];
constexpr RpcMacAddress MAC = {2, 3, 4, 5, 6, 7};

// Procedure numbers of the card RPC, used as keys into calls.
constexpr u32 QUERY = 1, MESSAGE = 21, WRITE_REG = 48, WRITE_BLOCK = 49, READ_BLOCK = 68, ASSIGN = 71;

// A simulated host plays the output card on the network: it records every call that reaches it
// with arguments and answers from the same model that the F-Link tests use. Start must run first
// in each test, since it creates the server.
class CardNetwork : public CardRig {
 protected:
  CardNetwork() {
    StartNetwork(board);
    host.OnUdp(CARD_RPC_PORT, [this](const sim::Datagram& call) { Serve(call); });
  }

  void Start(bool address_management) {
    server = std::make_unique<CZmxCardServer>(address_management);
    board.Run([&] {
      // Server and client refer to each other, so both objects exist before either is initialised.
      // The expected address is set last, and the server compares what cards report with it.
      server->Init(0, *client);
      client->Init(server.get(), 0);
      server->SetCardGateway(GATEWAY);
      server->SetCardAddress(0, CARD, CARD_IP);
    });
  }

  // Answers as the output card would if it listened on its network port.
  void Serve(const sim::Datagram& call) {
    // An RPC call opens with ten words when its credentials and verifier are empty; the procedure
    // is the sixth.
    constexpr size_t PROCEDURE = 5, ARGUMENTS = 10;
    Words words;
    for (size_t i = 0; i < call.payload.size(); i += 4) words.push_back(sim::load_be(&call.payload[i], 4));
    if (words.size() <= ARGUMENTS) return;
    const Words arguments(words.begin() + ARGUMENTS, words.end());
    // Recorded before the filter below, so calls for other cards and address assignments are seen
    // although they get no answer.
    calls[words[PROCEDURE]].push_back(arguments);
    if (arguments[1] != CARD || words[PROCEDURE] == ASSIGN) return;

    sim::Bytes reply;
    // The header of an accepted, successful RPC reply: the caller's transaction id, the reply
    // mark, and zeros for the states and the empty verifier.
    for (const u32 word : {words[0], 1U, 0U, 0U, 0U, 0U}) sim::append_be(reply, 4, word);
    if (words[PROCEDURE] == QUERY) {
      for (const u32 word : {0, int{CARD}, 5, 2, 3, 4, 5, 6, 7}) sim::append_be(reply, 4, word);
    } else if (words[PROCEDURE] == READ_BLOCK) {
      // The length counts the bytes asked for, but XDR data fills whole words, so an odd count
      // sends one value more: three values give length 6 and eight bytes.
      sim::append_be(reply, 4, 2 * arguments[4]);
      for (u32 i = 0; i < (arguments[4] + 1) / 2 * 2; ++i)
        sim::append_be(reply, 2, model(OUTPUT_SLOT).Read(arguments[2], arguments[3] + i));
    }
    host.SendUdp(CARD_RPC_PORT, call.from, reply);
  }

  sim::Host& host = board.host(2);
  std::map<u32, std::vector<Words>> calls;
  std::unique_ptr<CFlinkRpcClient> client = std::make_unique<CFlinkRpcClient>();
  std::unique_ptr<CZmxCardServer> server;
};

TEST_F(CardNetwork, WithoutAddressManagementEveryCardIsReachedByBroadcast) {
  Start(false);
  board.Run([&] {
    // Even a matching report changes nothing in this mode; the address stays the broadcast one and
    // no MAC address is kept.
    server->LearnCardAddress(0, CARD, CARD_IP, MAC);
    EXPECT_EQ(server->GetCardAddress(0, CARD), BROADCAST);
    EXPECT_FALSE(server->GetMACAddress(0, CARD));
    EXPECT_FALSE(server->IsCardLocal(CARD_IP));
  });
}

TEST_F(CardNetwork, LearnsOnlyTheExpectedAddressAndTellsACardOfItsNewOne) {
  Start(true);
  board.Run([&] {
    // The first report has the wrong address and the second a card number that is not accepted, so
    // the card is still reached by broadcast until the third.
    server->LearnCardAddress(0, CARD, CARD_IP + 1, MAC);
    server->LearnCardAddress(0, 112, CARD_IP, MAC);
    EXPECT_EQ(server->GetCardAddress(0, CARD), BROADCAST);
    server->LearnCardAddress(0, CARD, CARD_IP, MAC);
    // No address was set for this card of another frame, and it is taken as reported.
    server->LearnCardAddress(1, 5, sim::ip_address(10, 0, 2, 6), MAC);
    EXPECT_EQ(server->GetCardAddress(0, CARD), CARD_IP);
    server->PrintTable();

    // Neither setting the same address again nor setting one in the other frame sends anything.
    // Only the change to CARD_IP + 7 does, which is why a single ASSIGN call is expected below.
    server->SetCardAddress(0, CARD, CARD_IP);
    server->SetCardAddress(1, 5, CARD_IP);
    EXPECT_TRUE(server->IsCardLocal(CARD_IP));
    server->SetCardAddress(0, CARD, CARD_IP + 7);
    EXPECT_FALSE(server->IsCardLocal(CARD_IP));
    EXPECT_TRUE(server->IsCardLocal(CARD_IP + 7));

    server->ResetCard(0, CARD);
    EXPECT_EQ(server->GetCardAddress(0, CARD), BROADCAST);
  });
  board.RunFor(10ms);
  EXPECT_TRUE(board.console().Contains("Card Server Table:\n[0][21]: ip 10.10.0.2\n[1][5]: ip 10.0.2.6\n"));
  // The MAC address travels last byte first, followed by the new address, the mask, the gateway
  // and the broadcast address.
  EXPECT_THAT(calls[ASSIGN],
              ElementsAre(Words{0, CARD, 7, 6, 5, 4, 3, 2, CARD_IP + 7, sim::NETMASK, GATEWAY, BROADCAST}));
}

TEST_F(CardNetwork, AssignsAnAddressOnlyToTheCardThatTheSwitchHasSeenInThatSlot) {
  Start(true);
  SwitchPort port;
  board.Run([&] {
    switch_init();
    port = switch_find_card_port(OUTPUT_SLOT).value();
  });
  board.RunFor(3s);  // A link that comes up makes the switch forget its addresses.
  board.top().peripherals().switches[port.chip].Learn(port.port, {2, 3, 4, 5, 6, 7});
  board.RunFor(3s);

  board.Run([&] {
    // The request also carries the MAC address in reverse, so the 9 stands where the switch
    // learned a 7. The requests after it have the right MAC address but another card number; 256 +
    // CARD would pass if it were cut to a byte.
    server->OnAddressRequest(CARD, {9, 6, 5, 4, 3, 2});
    for (const u32 other : {CARD + 1U, 112U, 256U + CARD})
      server->OnAddressRequest(other, {7, 6, 5, 4, 3, 2});
  });
  board.RunFor(10ms);
  EXPECT_THAT(calls[ASSIGN], IsEmpty());

  board.Run([&] { server->OnAddressRequest(CARD, {7, 6, 5, 4, 3, 2}); });
  board.RunFor(10ms);
  EXPECT_THAT(calls[ASSIGN],
              ElementsAre(Words{0, CARD, 7, 6, 5, 4, 3, 2, CARD_IP, sim::NETMASK, GATEWAY, BROADCAST}));
}

TEST_F(CardNetwork, ACardIsFoundAndLoadedOverTheRelay) {
  Start(true);
  Place(input, INPUT_SLOT);
  Place(output, OUTPUT_SLOT);
  // Set after Place. The host answers for the output card only, so the input card is not found.
  input.SetLink({client.get()});
  output.SetLink({client.get()});
  EXPECT_EQ(Poll(input), 0);
  EXPECT_EQ(Poll(output), STATUS_PRESENT | STATUS_PRESENCE_CHANGED);
  EXPECT_STREQ(output.GetName(), "HD/SD output");

  board.Run([&] {
    // Nothing called LearnCardAddress here: the MAC address comes from the card's answer to the
    // query.
    EXPECT_EQ(server->GetMACAddress(0, CARD), MAC);
    EXPECT_TRUE(output.Configure());
    output.Service();
  });
  EXPECT_EQ(calls[WRITE_REG].size(), 20u);
  EXPECT_EQ(calls[WRITE_BLOCK].size(), 18u);
  ASSERT_THAT(calls[MESSAGE], ElementsAre(testing::SizeIs(36)));
  EXPECT_THAT(std::span(calls[MESSAGE][0]).first(5), ElementsAre(0, CARD, 5, 32, 8));
  EXPECT_FALSE(model(OUTPUT_SLOT).running()) << "nothing went over the F-Link";
}

}  // namespace
}  // namespace zmx::test
