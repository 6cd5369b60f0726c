// The card objects and the abstract router on the real F-Link driver, talking to the simulated cards. In
// place of the route store there is a record of what the cards asked of their owner.
#pragma once

#include <gmock/gmock.h>

#include "board/card_state.h"
#include "kernel/timeout.h"
#include "router/cards/flink_router.h"
#include "router/cards/input_card.h"
#include "router/cards/monitor_card.h"
#include "router/cards/output_card.h"
#include "router/flink/link.h"
#include "router/take/frame_sync.h"
#include "sim/frame/card_cage.h"
#include "tests/support/board.h"

namespace zmx::test {

// Card numbers from 0, and the objects that the rig has for them.
inline constexpr u8 OUTPUT_SLOT = 1;  // Outputs 18-35.
inline constexpr u8 INPUT_SLOT = 9;   // Inputs 18-35.
inline constexpr u8 XPT_SLOT = 68;    // The first card of crosspoint 3.
inline constexpr u8 MONITOR_SLOT = 70;

using Range = std::pair<int, int>;

class RecordingOwner final : public CFLinkRouter {
 public:
  const CZMXFrameConfig& GetActiveConfig() const override { return config; }
  bool IdentifyCard(CFLinkObject& card) override { return card.HasValidCapability(); }
  u16 GetMinDestination() const override { return 0; }
  u16 GetMaxDestination() const override { return 99; }
  void RefreshInputXpts(u16 first, u16 last) override { refreshed_inputs.emplace_back(first, last); }
  void RefreshOutputXpts(u16 first, u16 last) override { refreshed_outputs.emplace_back(first, last); }
  void SetOutputCapabilities(u16 first, tOutputCapability standards) override {
    capabilities[first] = standards;
  }
  u8 GetTemperatureTolerance() const override { return 5; }
  XptFanPresets GetXptFanPresets() const override { return {1, 50, 70}; }
  CardNetSettings GetConfiguredNetSettings(u8, u8) override { return {}; }

  CZMXFrameConfig config;
  std::vector<Range> refreshed_inputs;
  std::vector<Range> refreshed_outputs;
  std::map<int, int> capabilities;

 private:
  u8 GetFLinkAddress(u8 number) const override { return PHYSICAL_MAP[number]; }
  void ActivateConfig() override {}
  void OnCardArrived(CFLinkObject&) override {}
  void OnCardDeparted(CFLinkObject&) override {}
};

class CardRig : public testing::Test {
 protected:
  CardRig() {
    board.Run([&] {
      flink_init();
      frame_sync_init();
      flink_select_link(true);
      record_in_control(true);
      config.SetDefaults();
      config.SetOutputCardOutputs(0, CARD_PLACES[OUTPUT_SLOT].index, 18);
    });
  }

  sim::Card& model(u8 slot) { return board.cards().card(slot + 1); }

  void Place(CFLinkObject& card, u8 slot) {
    board.Run([&] { card.Init(0, PHYSICAL_MAP[slot], slot, owner.get()); });
  }

  // The status of the last of so many polls.
  u16 Poll(CFLinkObject& card, int times = 1) {
    u16 status = 0;
    board.Run([&] {
      for (int i = 0; i < times; ++i) status = card.Poll();
    });
    return status;
  }

  // All that a router does with a new card.
  void Load(CFLinkObject& card, u8 slot) {
    Place(card, slot);
    ASSERT_EQ(Poll(card), STATUS_PRESENT | STATUS_PRESENCE_CHANGED);
    board.Run([&] {
      card.Reset();
      EXPECT_TRUE(card.Configure());
      card.Service();
    });
    EXPECT_EQ(board.cards().bad_packets(), 0u);
  }

  // -1 for a register that was never written.
  std::vector<int> Written(u8 slot, u8 space, u16 first, u16 count = 1) {
    std::vector<int> values;
    for (u16 i = 0; i < count; ++i) {
      const std::optional<u16> value = model(slot).Written(space, first + i);
      values.push_back(value ? *value : -1);
    }
    return values;
  }

  Board board;
  std::unique_ptr<RecordingOwner> owner = std::make_unique<RecordingOwner>();
  CZMXFrameConfig& config = owner->config;
  CFLinkZMXInput input;
  CFLinkZMXOutput output;
  CFLinkZMXXpt xpt;
  CFLinkZMXMonitor monitor;
};

}  // namespace zmx::test
