/*
 * Builds each frame's cards from one shelf table and files every card both by number, in slots_,
 * which owns it, and by frame and address for the F-Link. OnRequest parses a packet, then spreads
 * a broadcast over the crosspoint and output cards or lets the one card addressed answer. Writes
 * and reads leave their times in last_change_ and last_read_, from which LoadedAndQuiet judges.
 * Output cards are handed the cage as VideoPaths, through which they can ask what the crosspoint
 * cards carry to them.
 */
#include "sim/frame/card_cage.h"

#include <algorithm>

namespace sim {
namespace {

// The shelves from the first slot on: cards of one class at consecutive addresses.
struct Shelf {
  Card::Class card_class;
  unsigned cards;
  unsigned first_address;
};
// The order of the rows gives the card numbers, the last column only the bus addresses: card 1 is
// an output card at 0x20, card 9 an input card at 0x00. Moving a row renumbers cards, and with
// them inputs or outputs.
constexpr Shelf SHELVES[] = {
    {Card::OUTPUT, 8, 0x20},     {Card::INPUT, 8, 0x00},   {Card::INPUT, 8, 0x10}, {Card::OUTPUT, 8, 0x30},
    {Card::OUTPUT, 8, 0x28},     {Card::INPUT, 8, 0x08},   {Card::INPUT, 8, 0x18}, {Card::OUTPUT, 8, 0x38},
    {Card::CROSSPOINT, 6, 0x60}, {Card::MONITOR, 2, 0x68},
};

constexpr u8 SPACE_PARTNER = 35;  // A crosspoint card's; it is written at every poll.
constexpr u8 SPACE_FIRST_REDUNDANCY = 64;
constexpr u8 REDUNDANCY_SPACES = 12;
constexpr unsigned OUTPUTS_PER_SPACE = 144;
constexpr u8 SPACE_NEXT_COUNT = 126;

// Routes follow the last download at the next full second.
constexpr Time QUIET = 1500ms;
constexpr Time LONGEST_POLL_GAP = 1s;

template <typename T, typename... Arguments>
std::unique_ptr<Card> make_listed(std::vector<T*>& list, Arguments&&... arguments) {
  // The slot owns the card; the list keeps a plain pointer, which stays good when either vector
  // grows because the card itself does not move.
  auto card = std::make_unique<T>(std::forward<Arguments>(arguments)...);
  list.push_back(card.get());
  return card;
}

}  // namespace

CardCage::CardCage(Engine& engine, unsigned frames) : engine_(engine), by_address_(frames) {
  for (unsigned frame = 0; frame < frames; ++frame) FitFrame(frame);
}

void CardCage::FitFrame(unsigned frame) {
  // VideoPaths is a private base, so the conversion must happen here; std::make_unique could not
  // do it.
  const VideoPaths& paths = *this;
  for (const Shelf& shelf : SHELVES) {
    for (unsigned i = 0; i < shelf.cards; ++i) {
      switch (shelf.card_class) {
        case Card::INPUT:
          slots_.push_back(make_listed(inputs_));
          break;
        case Card::OUTPUT:
          // output_count() is taken before the new card joins the list, so it is the card's first
          // output, from 0: 0, 18, 36, and 576 for the first output card of a second frame.
          slots_.push_back(make_listed(outputs_, paths, static_cast<unsigned>(output_count())));
          break;
        case Card::CROSSPOINT:
          slots_.push_back(make_listed(crosspoints_, i));
          break;
        case Card::MONITOR:
          slots_.push_back(
              std::make_unique<Card>(Card::Identity{497, Card::MONITOR, 1, 1, 3, 0, 1, "Monitor"}));
          break;
      }
      by_address_[frame][shelf.first_address + i] = slots_.back().get();
    }
  }
}

std::optional<int> CardCage::InputAt(int output) const {
  // Its own slot, or that of a double-density card one frame lower.
  const size_t own = CardOf(output);
  // For an index below 32 the subtraction wraps round to a huge number, which the size check
  // drops. Output 577 has index 32 and also tries index 0.
  for (const size_t index : {own, own - SIGNALS_PER_FRAME / SIGNALS_PER_CARD}) {
    if (index >= outputs_.size()) continue;
    const std::optional<unsigned> channel = outputs_[index]->ChannelOf(static_cast<unsigned>(output - 1));
    if (!channel) continue;
    if (const std::optional<unsigned> input = outputs_[index]->InputAt(*channel)) return *input + 1;
  }
  return std::nullopt;
}

std::optional<unsigned> CardCage::InputOnPath(unsigned output, unsigned path) const {
  for (const CrosspointCard* card : crosspoints_) {
    const std::optional<unsigned> input = card->path() == path ? card->Carries(output) : std::nullopt;
    if (!input) continue;
    const size_t index = *input / SIGNALS_PER_CARD;
    // A source on an absent input card does not count, and the search goes on to the next
    // crosspoint card.
    if (index < inputs_.size() && inputs_[index]->fitted()) return input;
  }
  return std::nullopt;
}

Rate CardCage::RateOf(unsigned input) const {
  return inputs_[input / SIGNALS_PER_CARD]->rate(input % SIGNALS_PER_CARD);
}

void CardCage::PowerCycle() {
  for (const auto& card : slots_) {
    // An empty slot stays empty; without this check Insert would fill it.
    if (!card->fitted()) continue;
    card->Pull();
    card->Insert();
  }
  last_change_.reset();
}

bool CardCage::LoadedAndQuiet() const {
  const Time now = engine_.now();
  return last_change_ && now - *last_change_ >= QUIET && last_read_ &&
         now - *last_read_ <= LONGEST_POLL_GAP &&
         std::ranges::none_of(crosspoints_, &CrosspointCard::Switching);
}

void CardCage::OnRequest(FLinkBus& bus, const FLinkMessage& message) {
  const std::optional<CardRequest> request = parse_card_request(message);
  if (!request) {
    ++bad_packets_;
    return;
  }
  if (request->address == CardRequest::ALL_CARDS) return Broadcast(*request);

  Card* card =
      request->frame < by_address_.size() ? by_address_[request->frame].at(request->address) : nullptr;
  if (card == nullptr || !card->fitted()) return;
  if (const std::optional<FLinkMessage> reply = Answer(*card, *request)) bus.Reply(*reply);
}

std::optional<FLinkMessage> CardCage::Answer(Card& card, const CardRequest& request) {
  // A query is answered before the running check, as it is what sets the card running.
  if (request.kind == CardRequest::Kind::QUERY) return query_reply(request, card.Query());
  if (!card.running()) return std::nullopt;
  if (request.kind == CardRequest::Kind::WRITE) {
    card.Write(request.space, request.first, request.values);
    // Partner writes go on for as long as the cards are polled, so counting them would keep
    // LoadedAndQuiet false.
    if (request.space != SPACE_PARTNER) last_change_ = engine_.now();
    return std::nullopt;
  }
  last_read_ = engine_.now();
  std::vector<u16> values(request.count);
  for (u16 i = 0; i < request.count; ++i) values[i] = card.Read(request.space, request.first + i);
  return read_reply(request, values);
}

// Whichever frame it names, a broadcast is heard in both.
void CardCage::Broadcast(const CardRequest& request) {
  last_change_ = engine_.now();
  if (crosspoint_listener_) {
    for (const auto& [line, input] : request.crosspoints) crosspoint_listener_(line + 1, input + 1);
  }
  for (CrosspointCard* card : crosspoints_) {
    if (!card->running()) continue;
    for (const auto& [destination, source] : request.crosspoints) card->SetCrosspoint(destination, source);
  }
  u16 index = request.first;
  for (const u16 value : request.values) WriteToAll(request.space, index++, value);
}

void CardCage::WriteToAll(u8 space, u16 index, u16 value) {
  // Spaces below 64 wrap round to a large section and fail the range check. Space 65 with index 3
  // is section 1, so output 144 + 3 = 147, which the listener hears as 148.
  const unsigned section = space - SPACE_FIRST_REDUNDANCY;
  if (space == SPACE_NEXT_COUNT && index < REFERENCE_COUNT) {
    if (announcement_listener_) announcement_listener_(index, value);
    for (CrosspointCard* card : crosspoints_) card->Announce(index, value);
  } else if (section < REDUNDANCY_SPACES && index < OUTPUTS_PER_SPACE) {
    const unsigned output = section * OUTPUTS_PER_SPACE + index;
    if (redundancy_listener_) redundancy_listener_(static_cast<int>(output + 1), value);
    const auto tell = [&](auto* card) {
      if (card->running()) card->SetRedundancy(output, {value});
    };
    std::ranges::for_each(crosspoints_, tell);
    std::ranges::for_each(outputs_, tell);
  } else {
    ++bad_packets_;
  }
}

void CardCage::OnSwitchingPoint(unsigned reference, unsigned count) {
  for (CrosspointCard* card : crosspoints_) card->OnSwitchingPoint(reference, count);
}

}  // namespace sim
