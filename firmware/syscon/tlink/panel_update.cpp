#include "syscon/tlink/panel_update.h"

namespace zmx {
namespace {

constexpr u32 FIRST_BUTTON_CODE = 1;
constexpr u32 FIRST_SUFFIX_CODE = 65;
constexpr u8 END_OF_ITEMS = 0;
constexpr u8 LAMP_ONLY[] = {0xFF};
constexpr s32 VALUE_BIAS = 128;
constexpr size_t PACKET_FULL = 210;  // No item is added beyond this.

}  // namespace

void PanelUpdate::Collect(CHostedPanel& panel, bool full) {
  count_ = first_of_packet_ = next_ = 0;
  for (u32 button = 0; button < PANEL_MAX_BUTTONS; ++button) CollectButton(panel, button, full);
}

void PanelUpdate::CollectButton(CHostedPanel& panel, u32 button, bool full) {
  CPanelItem& item = panel.item(button);
  CPanelItem& lit_item = panel.item(panel.LampIndex(button));
  if (!item.IsLegendChanged() && !item.IsValueChanged() && !lit_item.IsLampChanged()) return;
  const u32 code = FIRST_BUTTON_CODE + button;
  const u8 lamp = lit_item.TakeLamp();

  if (item.IsValueChanged()) {
    const auto value = static_cast<u8>(item.TakeValue() + VALUE_BIAS);
    return Add(button, code, lamp, {&value, 1});
  }
  const std::string_view legend = item.IsLegendChanged() ? item.TakeLegend() : "";
  if (!legend.empty() && !(full && item.IsLegendBlank())) {
    Add(button, code, lamp, bytes_of(legend).first(CPanelItem::MAIN_LENGTH));
  } else if (!(full && lit_item.IsLampOff())) {
    Add(button, code, lamp, LAMP_ONLY);
  }
  if (!legend.empty() && item.SuffixBlankChanged()) AddSuffix(button, item, legend);
}

// Its first character tells the panel whether there is one.
void PanelUpdate::AddSuffix(u32 button, const CPanelItem& item, std::string_view legend) {
  BoundedString<CPanelItem::MAIN_LENGTH> text(item.IsSuffixBlank() ? "0    " : "2    ");
  legend.remove_prefix(CPanelItem::MAIN_LENGTH);
  text.Append(legend);
  Add(button, FIRST_SUFFIX_CODE + button, 0, bytes_of(text.view()));
}

void PanelUpdate::Add(u32 button, u32 code, u8 lamp, std::span<const u8> content) {
  TPanelUpdateItem& item = items_[count_++];
  item.button = static_cast<u8>(button);
  item.size = static_cast<u8>(
      BigEndianWriter(item.bytes).U8(static_cast<u8>(code)).U8(lamp).Bytes(content).Position());
}

TlinkWire PanelUpdate::NextPacket(u8 id) {
  std::array<u8, TLINK_MAX_DATA> data;
  BigEndianWriter out(data);
  for (first_of_packet_ = next_; HasMore() && out.Position() <= PACKET_FULL; ++next_)
    out.Bytes(std::span(items_[next_].bytes).first(items_[next_].size));
  return TlinkWire::BuildData(HasMore() ? TTlinkCommand::PANEL_UPDATE_MORE : TTlinkCommand::PANEL_UPDATE_LAST,
                              id, out.U8(END_OF_ITEMS).Written());
}

void PanelUpdate::MarkPacketLost(CHostedPanel& panel) const {
  for (size_t n = first_of_packet_; n < next_; ++n) {
    panel.item(items_[n].button).MarkChanged();
    panel.item(panel.LampIndex(items_[n].button)).MarkChanged();
  }
}

}  // namespace zmx
