// Reads "system00.kvml" into the core's record. A key is applied to the port, device, salvo crosspoint or
// external level that was selected last, in whichever object it stands. Too large for a stack.
#pragma once

#include "kvml/file_stream_buf.h"
#include "kvml/semantics.h"
#include "syscon/config/sc_config.h"

namespace zmx {

class CScConfigParser final : public Semantics {
 public:
  // Always true: a missing file leaves the defaults, and a syntax error what came before it.
  bool Init(const char* directory, CScConfig& config);
  bool Init(CStreamBuf& stream, CScConfig& config);

 private:
  struct Selection {
    u32 port = 0;
    u32 device = 0;
    u32 salvo = 0;
    u32 crosspoint = 0;
    u32 external_level = 0;
  };

  void objectBegin() override;
  void attribute(const char* key, const char* eq, const char* value) override;
  void Select();
  TScSalvo::Crosspoint* SelectedCrosspoint();

  CScConfig* config_ = nullptr;
  Selection selected_;
  CFileStreamBuf file_;
};

}  // namespace zmx
