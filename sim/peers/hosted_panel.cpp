#include "sim/peers/hosted_panel.h"

#include <algorithm>

namespace sim {
namespace {

constexpr u8 KEY_PANEL_TYPES[] = {24, 25, 26, 35};

// An item is its code, its lamp, and then one of: LAMP_ONLY, a value above VALUE_BASE, or a legend.
constexpr u8 END_OF_ITEMS = 0;
constexpr u8 LAMP_ONLY = 0xFF;
constexpr u8 VALUE_BASE = 128;
constexpr size_t SHORT_ITEM_SIZE = 3;
constexpr size_t LEGEND_SIZE = 10;
constexpr size_t LEGEND_ITEM_SIZE = 2 + LEGEND_SIZE;

// A suffix comes as the legend of another code: a mark, and the text in its second half.
constexpr u8 SUFFIX_BASE = 64;
constexpr u8 HAS_SUFFIX = '2';

std::string trimmed(ByteView characters) {
  std::string text(characters.begin(), characters.end());
  return text.erase(text.find_last_not_of(' ') + 1);
}

}  // namespace

Bytes HostedPanel::TakeNews() {
  if (!HasNews()) return {};
  if (movements_.empty()) return Report({});
  const Movement movement = movements_.front();
  movements_.pop_front();
  return Report(movement);
}

Bytes HostedPanel::Report(Movement movement) {
  told_joystick_ = joystick_;
  return {tlink::GENERAL_REPLY, address(), movement.action, movement.key, joystick_, 0};
}

Bytes HostedPanel::Serve(const Bytes& body) {
  const ByteView data = ByteView(body).subspan(2);
  switch (body[0]) {
    case tlink::PANEL_SETUP:
      if (data.size() != 1) return {tlink::NAK, address()};
      type_code_ = data[0];
      return {tlink::ACK, address()};
    case tlink::PANEL_CLEAR:
      items_.clear();
      return {tlink::ACK, address()};
    case tlink::PANEL_UPDATE_MORE:
    case tlink::PANEL_UPDATE_LAST:
      return Update(data);
    default:
      return {};
  }
}

Bytes HostedPanel::Update(ByteView items) {
  if (updates_to_drop_ > 0) {
    --updates_to_drop_;
    return {};
  }
  while (const size_t size = Show(items)) items = items.subspan(size);
  if (items.size() != 1 || items[0] != END_OF_ITEMS) ++malformed_updates_;
  return Report({});
}

// The size of the item; 0 when there is no whole one.
size_t HostedPanel::Show(ByteView item) {
  if (item.size() < SHORT_ITEM_SIZE || item[0] == END_OF_ITEMS) return 0;
  const u8 code = item[0];
  if (item[2] >= VALUE_BASE) {
    items_[code].lamp = item[1];
    if (item[2] != LAMP_ONLY) items_[code] = {.lamp = item[1], .value = item[2] - VALUE_BASE};
    return SHORT_ITEM_SIZE;
  }

  if (item.size() < LEGEND_ITEM_SIZE) return 0;
  const ByteView text = item.subspan(2, LEGEND_SIZE);
  if (HasSuffixes() && code > SUFFIX_BASE) {
    items_[code - SUFFIX_BASE].suffix = text[0] == HAS_SUFFIX ? trimmed(text.last(LEGEND_SIZE / 2)) : "";
  } else {
    items_[code] = {.legend = trimmed(text), .suffix = suffix(code), .lamp = item[1]};
  }
  return LEGEND_ITEM_SIZE;
}

bool HostedPanel::HasSuffixes() const {
  return type_code_ && std::ranges::count(KEY_PANEL_TYPES, *type_code_) != 0;
}

HostedPanel::Item HostedPanel::At(u8 item) const {
  const auto found = items_.find(item);
  return found != items_.end() ? found->second : Item{};
}

}  // namespace sim
