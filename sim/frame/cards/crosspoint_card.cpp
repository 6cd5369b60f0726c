/*
 * Holds a line for each output, with its source, its pin and whether it is driven, and decides
 * from these what the card carries. New sources do not act at once: SetCrosspoint queues them by
 * timing reference and OnSwitchingPoint applies them. Pins come from writes to the pin map,
 * driving from redundancy words.
 */
#include "sim/frame/cards/crosspoint_card.h"

namespace sim {
namespace {

constexpr u8 SPACE_TIMING_PLANES = 3;
constexpr u16 PLANE_REFERENCE = 2;
constexpr u8 SPACE_OUTPUT_PLANES = 33;
constexpr u8 SPACE_READINGS = 48;
constexpr u8 SPACE_PIN_MAP = 54;

constexpr unsigned PINS_PER_CARD = SIGNALS_PER_FRAME / 2;
constexpr std::array<unsigned, REFERENCE_COUNT> FRAMES_A_SECOND = {25, 30};

// A count further ahead than this is one that has just been missed: better a frame late than a second.
constexpr unsigned MAX_FRAMES_AHEAD = 2;

constexpr u16 FAN_READING = 250;  // 2000 revolutions a minute.
constexpr u16 MILLIVOLTS_1V2 = 1200;
constexpr u16 MILLIVOLTS_2V5 = 2500;
constexpr u16 MILLIVOLTS_3V3 = 3300;

}  // namespace

CrosspointCard::CrosspointCard(unsigned index)
    : Card({492, CROSSPOINT, SIGNALS_PER_FRAME, PINS_PER_CARD, 7, 0, 2, "3G crosspoint"}),
      index_(index),
      lines_(LINES) {}

std::optional<unsigned> CrosspointCard::Carries(unsigned output) const {
  const Line& line = lines_.at(output);
  if (!line.pin || !line.driving) return std::nullopt;
  // Two outputs may share a pin, and the one last told to drive it wins. The entry can be out of
  // date, so it counts only while that line still drives this pin.
  const Line& rival = lines_[last_driver_[*line.pin]];
  if (&rival != &line && rival.driving && rival.pin == line.pin) return std::nullopt;
  return line.source;
}

void CrosspointCard::SetCrosspoint(u16 line, u16 source) {
  const unsigned reference = ReferenceOf(line);
  // The count is copied now, so an announcement must come before the crosspoints it is for.
  waiting_[reference].push_back({line, source, announced_[reference]});
}

void CrosspointCard::SetRedundancy(unsigned output, RedundancyWord word) {
  Line& line = lines_.at(output);
  line.driving = word.Drives(path());
  if (line.driving && line.pin) last_driver_[*line.pin] = static_cast<u16>(output);
}

void CrosspointCard::OnSwitchingPoint(unsigned reference, unsigned count) {
  const unsigned frames = FRAMES_A_SECOND.at(reference);
  for (auto& queue = waiting_[reference]; !queue.empty(); queue.pop_front()) {
    const Waiting& next = queue.front();
    // At 25 frames, a change for count 1 is 2 ahead at count 24 and waits; one for 10 at count 11
    // is 24 ahead, so just missed, and is made now. Without an announced count the result is 0.
    // The first that must wait holds back all behind it.
    const unsigned ahead = (next.count.value_or(count) + frames - count) % frames;
    if (ahead != 0 && ahead <= MAX_FRAMES_AHEAD) return;
    lines_.at(next.line).source = next.source;
  }
}

unsigned CrosspointCard::ReferenceOf(u16 line) const {
  const unsigned plane = Written(SPACE_OUTPUT_PLANES, line / 4).value_or(0) >> 2 * (line % 4) & 3;
  return Written(SPACE_TIMING_PLANES, static_cast<u16>(PLANE_REFERENCE + plane)).value_or(0) %
         REFERENCE_COUNT;
}

u16 CrosspointCard::ReadOwn(u8 space, u16 index) const {
  const u16 degrees = temperature();
  const std::array<u16, 16> readings = {
      FAN_READING,
      FAN_READING,  //
      MILLIVOLTS_1V2 & 0xFF,
      MILLIVOLTS_3V3 & 0xFF,
      MILLIVOLTS_2V5 & 0xFF,  //
      degrees,
      degrees,
      degrees,
      degrees,
      degrees,
      degrees,  //
      degrees,  // For the partner card.
      MILLIVOLTS_1V2 >> 8,
      MILLIVOLTS_3V3 >> 8,
      MILLIVOLTS_2V5 >> 8,  //
      FAN_READING,          // For the partner card.
  };
  return space == SPACE_READINGS && index < readings.size() ? readings[index] : 0;
}

// The map is a stream, not registers: two values name an output (from 1) for each pin from `first` on, and a
// pin that is named twice leads to both outputs.
void CrosspointCard::OnWrite(u8 space, u16 first, RegisterValues values) {
  if (space != SPACE_PIN_MAP) return;
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    const auto pin = static_cast<u16>(first + i / 2);
    const unsigned output = values[i] << 8 | values[i + 1];
    if (output == 0 || output > LINES) continue;
    // Cards with an even index have pins 0 to 287, the others 288 to 575. A pin outside the card's
    // half clears the line's pin here, so an output that moves to the other half leaves this card.
    lines_[output - 1].pin = pin / PINS_PER_CARD == index_ % 2 ? std::optional(pin) : std::nullopt;
  }
}

void CrosspointCard::OnReset() {
  lines_.assign(LINES, {});
  announced_ = {};
  waiting_ = {};
}

}  // namespace sim
