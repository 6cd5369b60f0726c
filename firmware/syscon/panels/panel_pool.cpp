/*
 * Lends panels from a fixed set for each class by noting in one table which id holds which, so a
 * panel is free when no entry points to it.
 */
#include "syscon/panels/panel_pool.h"

namespace zmx {

PanelClass panel_class_of(int type_code) {
  if (CHostedKeyPanel::HasType(type_code)) return PanelClass::KEY;
  return CHostedDisplayPanel::HasType(type_code) ? PanelClass::DISPLAY : PanelClass::NONE;
}

void CPanelPool::Init(const CDeviceMapTable* device_map) {
  const MutexLock hold(mutex_);
  device_map_ = device_map;
  lent_.fill(nullptr);
}

template <typename Panel>
CHostedPanel* CPanelPool::FirstFree(std::array<Panel, PANELS_OF_A_CLASS>& panels) const {
  // The caller holds the mutex, or two threads could find the same panel free.
  for (CHostedPanel& panel : panels)
    if (std::ranges::count(lent_, &panel) == 0) return &panel;
  return nullptr;
}

CHostedPanel* CPanelPool::Acquire(u8 id, PanelClass panel_class) {
  const MutexLock hold(mutex_);
  if (lent_[id] != nullptr || panel_class == PanelClass::NONE) return nullptr;
  // When none is free this stores null, so the id stays without a panel and may ask again.
  return lent_[id] = panel_class == PanelClass::KEY ? FirstFree(key_panels_) : FirstFree(display_panels_);
}

void CPanelPool::Release(u8 id) {
  const MutexLock hold(mutex_);
  lent_[id] = nullptr;
}

int CPanelPool::in_use() const {
  return static_cast<int>(MAX_IDS) - static_cast<int>(std::ranges::count(lent_, nullptr));
}

}  // namespace zmx
