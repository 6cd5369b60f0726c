// Collects what has changed on a hosted panel's model, and packs it into update packets. No I/O.
#pragma once

#include "syscon/panels/hosted_panel.h"
#include "syscon/tlink/tlink_packet.h"

namespace zmx {

class PanelUpdate {
 public:
  // A full update follows the clearing of the panel, and leaves out what is blank and unlit.
  void Collect(CHostedPanel& panel, bool full);

  bool HasMore() const { return next_ < count_; }
  TlinkWire NextPacket(u8 id);

  // What the last packet held is then collected again for the next update.
  void MarkPacketLost(CHostedPanel& panel) const;

 private:
  // As it goes on the wire: its code, the lamp, and a legend, a value or the mark for neither.
  struct TPanelUpdateItem {
    u8 button = 0;
    u8 size = 0;
    std::array<u8, 2 + CPanelItem::MAIN_LENGTH> bytes{};
  };

  void CollectButton(CHostedPanel& panel, u32 button, bool full);
  void AddSuffix(u32 button, const CPanelItem& item, std::string_view legend);
  void Add(u32 button, u32 code, u8 lamp, std::span<const u8> content);

  std::array<TPanelUpdateItem, 2 * PANEL_MAX_BUTTONS> items_;
  size_t count_ = 0;
  size_t first_of_packet_ = 0;
  size_t next_ = 0;
};

}  // namespace zmx
