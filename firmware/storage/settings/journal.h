// Keeps the settings cache in two flash blocks that take turns: records are appended to the active one, and
// when that is full the live ones are copied into the other. At every moment the flash holds either the old
// or the new value of each record. Used under the store's mutex.
#pragma once

#include "storage/settings/cache.h"

namespace zmx {

class SettingsJournal {
 public:
  constexpr explicit SettingsJournal(SettingsCache& cache) : cache_(cache) {}

  // Fills the empty cache from the two blocks at that flash offset.
  void Load(u32 area_start, u32 block_size);

  // Brings a dirty entry into the flash. When that fails the entry stays dirty.
  [[nodiscard]] bool WriteBack(nv_t& entry);

  void PrintState() const;

 private:
  SettingsBlock& active() { return blocks_[active_]; }
  SettingsBlock& next() { return blocks_[1 - active_]; }

  int ChooseActiveBlock() const;
  void ClassifyNextBlock();
  void LoadRecords();

  bool MakeActiveBlockWritable();
  bool Rotate();
  bool CopyToNextBlock();
  bool HandOver();

  SettingsCache& cache_;
  std::array<SettingsBlock, 2> blocks_{};
  u32 block_size_ = 0;
  int active_ = 0;
};

}  // namespace zmx
