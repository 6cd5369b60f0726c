// The router: the two frame configurations, the card objects of both frames, and the route store.
//
// There is one, in static storage. Arrivals, departures and activation run on the F-Link thread; takes and
// crosspoint writes under the crosspoint lock. Queries and console pages take no lock unless they say so.
#pragma once

#include "router/cards/card_server.h"
#include "router/cards/flink_router.h"
#include "router/cards/input_card.h"
#include "router/cards/monitor_card.h"
#include "router/cards/output_card.h"
#include "router/cards/polled_deadline.h"
#include "router/cards/xpt_card.h"
#include "router/config/frame_config.h"
#include "router/take/multimaster_router.h"
#include "router/take/output_redundancy.h"
#include "router/take/redundancy_alarm.h"
#include "router/take/xpt_transport.h"

namespace zmx {

class CZMXRouter final : public CFLinkRouter {
 public:
  // Returns once the first configuration is active.
  void Initialise();

  // ---- Configuration ----

  const CZMXFrameConfig& GetActiveConfig() const override { return configs_[active_config_]; }
  CZMXFrameConfig& GetInactiveConfig() { return configs_[active_config_ ^ 1]; }
  u16 GetMinDestination() const override { return 0; }
  u16 GetMaxDestination() const override { return static_cast<u16>(GetActiveConfig().OutputSize - 1); }
  bool IsPriorityOutput(u16 output) const;
  CardNetSettings GetConfiguredNetSettings(u8 frame, u8 card_number) override;

  // ---- Routes ----

  // The level bits come back as those that were taken. Of the two levels only video is taken.
  bool SetXpt_SINGLE(u16 source, u16 destination, u16* level_bits);
  bool SetXpt_ARRAY(std::span<const u16> sources, std::span<const u16> destinations,
                    std::span<u16> level_bits);
  bool SetDestLock(u16 destination, bool locked);
  bool GetOutputState(u16 destination, u16 level_bits, u16* value);
  bool GetDestLock(u16 destination, u16* locked);

  // Whether a crosspoint packet can carry the source, and the route map bring it to the output. Traces a
  // refusal.
  bool IsSwitchableSource(u16 destination, u16 source) const;

  // Have routes sent to the cards again. Both take the crosspoint lock.
  void RefreshInputXpts(u16 first_input, u16 last_input) override;
  void RefreshOutputXpts(u16 first_output, u16 last_output) override;

  // Writes, stores and tallies the changes that are due. The second goes over the cards' network instead.
  void SendXptUpdatesFlink(TSwitchReference reference);
  void SendXptUpdatesRpc(TSwitchReference reference);

  CZmxMultiMasterRouter& multimaster() { return multimaster_; }

  // ---- Output redundancy: on the F-Link thread, while in control ----

  void SetOutputCapabilities(u16 nOutputCardStart, tOutputCapability capability) override;
  void CheckOutputRedundancy();
  void UpdateRedundantXptAlarm() { redundancy_alarm_.Update(multimaster_); }

  // ---- Monitors: under the crosspoint lock ----

  bool IsMonitorDest(u16 destination) const;

  // Without a monitor card its destinations are stored and tallied like any other.
  bool IsServedByMonitorCard(u16 destination) const {
    return GetActiveConfig().monitorCard && IsMonitorDest(destination);
  }

  // Whether the monitor bus can take that source to that monitor destination.
  bool CheckMonitorRoute(u16 destination, u16 source);

  // A card feeds one monitor of each kind: these stop another that shows the source's card, if there is one.
  bool StopOtherInputMonitor(u16 source, u16 destination, CardWriteBatch* batch);
  bool StopOtherOutputMonitor(u16 source, u16 destination, CardWriteBatch* batch);

  // With automatic redundancy, an input card that has the monitor option lends its redundant path for a time.
  void StartInputMonitor(CFLinkZMXInput& card, u16 destination, CardWriteBatch* batch);
  void StopInputMonitor(u16 destination, CardWriteBatch* batch);

  // ---- Cards ----

  bool IdentifyCard(CFLinkObject& card) override;

  // A number without a slot reads 0.
  u16 GetTemperature(u32 frame, u32 card_number) const;
  u16 GetTemperatureMax(u32 frame, u32 card_number) const;
  TemperatureSample GetTemperatureSample(u32 frame, u32 card_number) const;
  void SetMaxTemperature(u32 frame, u32 card_number, u16 maximum);

  // How far below its maximum a card must cool before it no longer counts as too hot.
  void SetTemperatureTolerance(u8 degrees) { temperature_tolerance_ = degrees; }
  u8 GetTemperatureTolerance() const override { return temperature_tolerance_; }

  // The rates take the router lock, and are RATE_NO_CARD for a signal that no slot serves.
  bool IsOutputCardPresent(u16 output);
  u16 GetOutputRateOf(u16 output);
  u16 GetInputRateOf(u16 input);

  // ---- The crosspoint cards' fans ----

  XptFanPresets GetXptFanPresets() const override { return xpt_fan_presets_; }
  static XptFanPresets ReadXptFanPresets();  // As stored. A missing record gets its default.

  // The first saves them, from any thread; the second, on the F-Link thread, then passes them to the cards.
  void SetXptFanMode(const XptFanPresets& presets);
  void WriteXptFanSettings();

  // ---- Console pages ----

  void PrintFLinkCardInfo() const;
  void PrintCardIpTable() const;
  void PrintInputStandards() const;
  void PrintOutputStandards() const;
  void PrintMainXptOutputStandards() const;
  void PrintRedXptOutputStandards() const;
  void PrintVoltages() const;
  void PrintCardTemperatures() const;
  void PrintOutputPriority() const;
  void PrintRouteTable();
  void PrintRedundancyTable();
  void PrintLockTable();
  void PrintConfig() const;
  void PrintXptFanMode() const;

 private:
  // The router's own parts, which work on its cards and tables.
  friend class MonitorRoute;
  friend class OutputRedundancy;
  friend class XptWriter;

  template <typename Card, size_t COUNT>
  using Cards = std::array<std::array<Card, COUNT>, MAX_FRAMES>;

  u8 GetFLinkAddress(u8 CardNumber) const override;
  void ActivateConfig() override;
  void OnCardArrived(CFLinkObject& card) override;
  void OnCardDeparted(CFLinkObject& card) override;

  // Sets the counts, enters every card object in the card table, and initialises the base.
  void InitialiseCardTable();
  void SendCardNetConfig(const CFLinkObject& card) const;
  void ConfigureCardServer();
  void SaveXptFanPresets() const;
  CFLinkObject& CardObject(u8 frame, CardPlace place);

  // The level that a take asks for, if it may be made. Traces why not.
  std::optional<TLevelIdx> CheckTake(u16 source, u16 destination, u16 level_bits);
  bool CheckVideoTake(u16 source, u16 destination);
  bool CheckRedundancyTake(u16 mode, u16 destination) const;

  // Which half of the route map serves that source.
  u32 InputGroup(u16 output, u16 source) const;

  // Outputs without a redundant route go to their main path. Until the route store is synced this is left to
  // the next redundancy check.
  void ApplyRedundancyDefaults();

  // The first slot of either frame that serves the signal, with a card in it or not; null when there is none.
  CFLinkZMXInput* FindInputCard(u16 input);
  CFLinkZMXOutput* FindOutputCard(u16 output);

  // The same, but in the frame whose cards really drive the output.
  CFLinkZMXOutput* FindDrivingOutputCard(u16 output);

  std::optional<MonitoredCard> FindMonitoredCard(MonitorKind kind, u16 source);
  bool StopOtherMonitor(MonitorKind kind, u16 source, u16 destination, CardWriteBatch* batch);
  void ClearBusEntries(MonitoredCard card, CardWriteBatch* batch);
  void RefreshMonitorsOfCard(const CFLinkObject& card);
  std::optional<MonitoredCard> CardShownBy(MonitorKind kind, u16 destination);

  std::array<CZMXFrameConfig, 2> configs_{};
  u8 active_config_ = 0;
  u8 temperature_tolerance_ = 0;

  Cards<CFLinkZMXInput, IO_CARDS_PER_FRAME> input_cards_;
  Cards<CFLinkZMXXpt, XPT_CARDS_PER_FRAME> xpt_cards_;
  Cards<CFLinkZMXOutput, IO_CARDS_PER_FRAME> output_cards_;
  Cards<CFLinkZMXMonitor, MONITOR_CARDS_PER_FRAME> monitor_cards_;

  CZmxMultiMasterRouter multimaster_;
  CFlinkRpcClient card_client_;
  CZmxCardServer card_server_;

  FLinkXptTransport flink_transport_{*this};
  OutputRedundancy redundancy_{*this};
  RedundancyAlarm redundancy_alarm_;
  bool redundancy_defaults_deferred_ = false;

  XptFanPresets xpt_fan_presets_;
  bool xpt_fan_presets_changed_ = false;

  // By input: the monitor destination that has its card's redundant path. By monitor index: for how long.
  std::array<std::optional<u16>, MAX_ZMX_TOTAL_INPUTS> input_monitors_{};
  std::array<PolledDeadline, MAX_ZMX_MONITOR_DESTS> monitor_hold_deadlines_{};
};

}  // namespace zmx
