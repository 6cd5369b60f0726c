// How a panel's faces go into update packets.
#include "syscon/tlink/panel_update.h"
#include "tests/syscon/panels/panel_rig.h"

namespace zmx::test {
namespace {

using namespace std::string_literals;

struct Packet {
  TTlinkCommand type;
  std::string items;
};

// Draws packets until the update is empty and decodes their bytes as a receiver would.
std::vector<Packet> packets_of(PanelUpdate& update) {
  std::vector<Packet> packets;
  TlinkReceiver receiver;
  while (update.HasMore()) {
    const TlinkWire wire = update.NextPacket(1);
    for (const u8 byte : wire.bytes())
      if (const auto packet = receiver.Feed(byte))
        packets.push_back({packet->command, std::string(text_of(packet->payload))});
  }
  return packets;
}

// Uses a new PanelUpdate each time, so what has already been collected is remembered by the panel.
// Returns the first packet only.
std::string items_of(PanelRig& rig, bool full = false) {
  PanelUpdate update;
  rig.panel().Refresh();
  update.Collect(rig.panel(), full);
  const std::vector<Packet> packets = packets_of(update);
  return packets.empty() ? "" : packets.front().items;
}

TEST(PanelUpdate, HoldsOnlyWhatHasChanged) {
  on_panel(KEY_PANEL, [](PanelRig& rig) {
    rig.names().SetName(NAME_SOURCE, 3, "camera ten");
    rig.Route(3, 0, 1);
    rig.Build({{BUTTON_TAKE}, {}, {BUTTON_SRC_SCROLL_DOWN}, {BUTTON_SOURCE, 2}});
    // The literals are split after \0 because a digit following it would join the escape, and the
    // s suffix keeps the zero bytes. Key 2 has no type and is left out even of a full update.
    EXPECT_EQ(items_of(rig, true),
              "\1\1TAKE camer"
              "\101\0"
              "2    A TEN"
              "\3\1\201"
              "\4\4SRC2      \0"s);
    EXPECT_EQ(items_of(rig), "");
    rig.Press({4});
    // Only the lamp of key 4 has changed, so \377 stands in place of its legend.
    EXPECT_EQ(items_of(rig),
              "\1\1TAKE SRC2 "
              "\101\0"
              "0         "
              "\4\2\377\0"s);
  });
}

TEST(PanelUpdate, IsSplitAndOnlyALostPacketIsCollectedAgain) {
  on_panel(25, [](PanelRig& rig) {
    rig.Build(Keys(30, {BUTTON_ENABLE}));
    PanelUpdate update;
    update.Collect(rig.panel(), true);
    const std::vector<Packet> packets = packets_of(update);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].type, TTlinkCommand::PANEL_UPDATE_MORE);
    // Eighteen keys of 12 bytes and a closing byte; the other twelve keys go into the second
    // packet, the one then marked as lost.
    EXPECT_EQ(packets[0].items.size(), 18 * 12 + 1u);
    EXPECT_EQ(packets[1].type, TTlinkCommand::PANEL_UPDATE_LAST);

    update.MarkPacketLost(rig.panel());
    EXPECT_EQ(items_of(rig), packets[1].items);
  });
}

}  // namespace
}  // namespace zmx::test
