/*
 * Works out which input reaches each output of a card and turns that into the status words that a
 * controller reads. The redundancy word set for a channel decides which paths count as main and
 * redundant; the input on such a path is asked of VideoPaths, and its rate becomes a lock status.
 * The faults come in on the way: a dead main path carries nothing, and a bypassed channel reports
 * a fixed code.
 */
#include "sim/frame/cards/output_card.h"

namespace sim {
namespace {

constexpr u8 SPACE_PATH_STANDARDS = 37;  // 18 main, 18 redundant; then the same for the second 18 outputs.
constexpr u16 TEMPERATURE = 20;
constexpr u16 WIDE_TEMPERATURE = 37;
constexpr u16 RECLOCKER_BYPASSED = 1;

}  // namespace

OutputCard::OutputCard(const VideoPaths& paths, unsigned first_output)
    : Card({495, OUTPUT, 0, SIGNALS_PER_CARD, 3, 1, 1, "HD/SD output"}),
      paths_(paths),
      first_output_(first_output) {}

std::optional<unsigned> OutputCard::ChannelOf(unsigned output) const {
  // The subtraction is unsigned, so an output below the first wraps to a huge number and fails the
  // same test as one too high.
  if (output - first_output_ < SIGNALS_PER_CARD) return output - first_output_;
  const unsigned second_first = first_output_ + SIGNALS_PER_FRAME;
  if (output - second_first >= SIGNALS_PER_CARD || !IsWide()) return std::nullopt;
  // The second half answers only while the capability word written for it is zero.
  if (Written(SPACE_CAPABILITY, static_cast<u16>(second_first / SIGNALS_PER_CARD)) != 0) return std::nullopt;
  return SIGNALS_PER_CARD + output - second_first;
}

// If the word selects a main path that is dead, the result is empty; the redundant path is not
// tried in its place.
std::optional<unsigned> OutputCard::InputAt(unsigned channel) const {
  for (const Role role : {Role::MAIN, Role::REDUNDANT}) {
    const std::optional<unsigned> path = PathOf(channel, role);
    if (path && channels_[channel].word.Selects(*path)) return InputOn(channel, role);
  }
  return std::nullopt;
}

void OutputCard::SetRedundancy(unsigned output, RedundancyWord word) {
  if (const std::optional<unsigned> channel = ChannelOf(output)) channels_[*channel].word = word;
}

// Of the paths that are driven, the first is wired as the main one.
std::optional<unsigned> OutputCard::PathOf(unsigned channel, Role role) const {
  // Skips the first driven path when the redundant one is wanted. Drive bits for paths 0 and 2
  // make 0 the main and 2 the redundant; with a single bit there is no redundant path.
  bool skip = role == Role::REDUNDANT;
  for (unsigned path = 0; path < PATH_COUNT; ++path) {
    if (!channels_.at(channel).word.Drives(path)) continue;
    if (!skip) return path;
    skip = false;
  }
  return std::nullopt;
}

std::optional<unsigned> OutputCard::InputOn(unsigned channel, Role role) const {
  const std::optional<unsigned> path = PathOf(channel, role);
  if (!path || (role == Role::MAIN && channels_[channel].main_dead)) return std::nullopt;
  const unsigned group = channel / SIGNALS_PER_CARD;
  return paths_.InputOnPath(first_output_ + group * SIGNALS_PER_FRAME + channel % SIGNALS_PER_CARD, *path);
}

u16 OutputCard::StatusOf(std::optional<unsigned> input) const {
  return lock_status(input ? paths_.RateOf(*input) : Rate::NO_SIGNAL);
}

u16 OutputCard::ReadStatus(u16 index) const {
  // Indexes past the card's channels are temperatures, so index 18 is one on a narrow card but a
  // channel on a wide one.
  if (index >= (IsWide() ? channels_.size() : SIGNALS_PER_CARD))
    return ReadTemperatures(index, IsWide() ? WIDE_TEMPERATURE : TEMPERATURE);
  return channels_[index].bypassed ? RECLOCKER_BYPASSED : StatusOf(InputAt(index));
}

u16 OutputCard::ReadOwn(u8 space, u16 index) const {
  if (space == SPACE_STATUS) return ReadStatus(index);
  if (space != SPACE_PATH_STANDARDS || index >= 2 * channels_.size()) return 0;
  // Rows alternate between main and redundant, two for each group of 18. Index 58 is row 3, place
  // 4: the redundant path of channel 22.
  const unsigned row = index / SIGNALS_PER_CARD;
  const unsigned channel = row / 2 * SIGNALS_PER_CARD + index % SIGNALS_PER_CARD;
  return StatusOf(InputOn(channel, row % 2 == 0 ? Role::MAIN : Role::REDUNDANT));
}

void OutputCard::OnReset() {
  // Only the words go; the fault flags survive. With an empty word no path is driven, so a channel
  // that is not bypassed reads as having no signal.
  for (Channel& channel : channels_) channel.word = {};
}

}  // namespace sim
