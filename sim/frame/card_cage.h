// The cards of one or two frames, as the F-Link finds them, and the video that passes through them.
// Cards, inputs and outputs count from 1, as on the frame's labels; the second frame's cards are 73 to 144.
// A number that the frames do not have throws std::out_of_range.
#pragma once

#include <functional>
#include <memory>

#include "sim/engine/engine.h"
#include "sim/frame/cards/card_packets.h"
#include "sim/frame/cards/output_card.h"

namespace sim {

class CardCage final : public FLinkBus::Listener, VideoPaths, Pinned {
 public:
  static constexpr int CARDS_PER_FRAME = 72;
  static constexpr int FIRST_CROSSPOINT_CARD = 65;
  static constexpr int FIRST_MONITOR_CARD = 71;

  CardCage(Engine& engine, unsigned frames);

  int card_count() const { return static_cast<int>(slots_.size()); }
  int output_count() const { return static_cast<int>(outputs_.size() * SIGNALS_PER_CARD); }

  Card& card(int number) { return *slots_.at(static_cast<size_t>(number - 1)); }
  InputCard& input_card_of(int input) { return *inputs_.at(CardOf(input)); }
  OutputCard& output_card_of(int output) { return *outputs_.at(CardOf(output)); }
  CrosspointCard& crosspoint_card(int number) { return *crosspoints_.at(static_cast<size_t>(number - 1)); }

  std::optional<int> InputAt(int output) const;

  void SetInputRate(int input, Rate rate) { input_card_of(input).SetRate(ChannelOf(input), rate); }
  void SetMainPathDead(int output, bool dead) {
    output_card_of(output).SetMainPathDead(ChannelOf(output), dead);
  }
  void SetBypassed(int output, bool on) { output_card_of(output).SetBypassed(ChannelOf(output), on); }

  // Every card loses its supply for a moment.
  void PowerCycle();

  // The cards are being polled, and for a while have been told nothing new.
  bool LoadedAndQuiet() const;

  // Requests that no card could make sense of.
  unsigned bad_packets() const { return bad_packets_; }

  // Hears each crosspoint that a broadcast sets, as it arrives: the line and the input, from 1. A line below
  // the monitor buses is the output of that number.
  void OnCrosspoint(std::function<void(int line, int input)> listener) {
    crosspoint_listener_ = std::move(listener);
  }
  // Hears each redundancy control word that a broadcast gives an output (from 1), as it arrives.
  void OnRedundancyWord(std::function<void(int output, u16 word)> listener) {
    redundancy_listener_ = std::move(listener);
  }
  // Hears each switching point's count that a broadcast announces: those that follow it wait for that one.
  void OnAnnouncement(std::function<void(unsigned reference, unsigned count)> listener) {
    announcement_listener_ = std::move(listener);
  }

  void OnRequest(FLinkBus& bus, const FLinkMessage& message) override;
  void OnSwitchingPoint(unsigned reference, unsigned count);

 private:
  static size_t CardOf(int signal) { return static_cast<size_t>(signal - 1) / SIGNALS_PER_CARD; }
  static unsigned ChannelOf(int signal) { return static_cast<unsigned>(signal - 1) % SIGNALS_PER_CARD; }

  std::optional<unsigned> InputOnPath(unsigned output, unsigned path) const override;
  Rate RateOf(unsigned input) const override;

  void FitFrame(unsigned frame);
  void Broadcast(const CardRequest& request);
  void WriteToAll(u8 space, u16 index, u16 value);
  std::optional<FLinkMessage> Answer(Card& card, const CardRequest& request);

  Engine& engine_;
  std::vector<std::unique_ptr<Card>> slots_;
  std::vector<std::array<Card*, 128>> by_address_;  // For each frame.
  std::vector<InputCard*> inputs_;
  std::vector<OutputCard*> outputs_;
  std::vector<CrosspointCard*> crosspoints_;

  std::function<void(int line, int input)> crosspoint_listener_;
  std::function<void(int output, u16 word)> redundancy_listener_;
  std::function<void(unsigned reference, unsigned count)> announcement_listener_;
  std::optional<Time> last_change_;
  std::optional<Time> last_read_;
  unsigned bad_packets_ = 0;
};

}  // namespace sim
