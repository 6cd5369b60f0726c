// The configuration's salvos, as the protocols read and edit them from their threads. Edits last until the
// configuration is loaded again. Salvos count from 0; one that does not exist has no count and takes no edit.
#pragma once

#include <optional>

#include "board/platform_services.h"
#include "syscon/config/sc_config.h"

namespace zmx {

class SalvoStore : Pinned {
 public:
  void Init(CScConfig* config) { config_ = config; }

  std::optional<u32> Count(int salvo);
  std::optional<TScSalvo::Crosspoint> At(int salvo, u32 index);
  bool Append(int salvo, TScSalvo::Crosspoint crosspoint);
  bool Clear(int salvo);

 private:
  TScSalvo* Find(int salvo) const { return config_->GetSalvo(static_cast<u32>(salvo)); }

  CScConfig* config_ = nullptr;
  PlatformMutexType mutex_;
};

}  // namespace zmx
