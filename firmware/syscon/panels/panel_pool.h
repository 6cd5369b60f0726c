// The panel objects, which all hosted-panel protocols share. Their threads borrow one for each panel on line.
#pragma once

#include "syscon/panels/display_panel.h"
#include "syscon/panels/key_panel.h"
#include "syscon/protocol/device_map.h"

namespace zmx {

PanelClass panel_class_of(int type_code);

class CPanelPool : Pinned {
 public:
  static constexpr size_t PANELS_OF_A_CLASS = 16;
  static constexpr size_t MAX_IDS = 128;

  // For each configuration. Every panel is then free.
  void Init(const CDeviceMapTable* device_map);

  // Null when none of the class is free, or when the id has one already, perhaps on another line.
  CHostedPanel* Acquire(u8 id, PanelClass panel_class);
  void Release(u8 id);

  const char* directory() const { return device_map_->GetBasePath(); }  // Of the panels' files.
  int in_use() const;

 private:
  template <typename Panel>
  CHostedPanel* FirstFree(std::array<Panel, PANELS_OF_A_CLASS>& panels) const;

  PlatformMutexType mutex_;
  const CDeviceMapTable* device_map_ = nullptr;
  std::array<CHostedKeyPanel, PANELS_OF_A_CLASS> key_panels_;
  std::array<CHostedDisplayPanel, PANELS_OF_A_CLASS> display_panels_;
  std::array<CHostedPanel*, MAX_IDS> lent_{};
};

}  // namespace zmx
