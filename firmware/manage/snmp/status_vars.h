// The variables that hold nothing: they ask the router, the fans and the ports whenever they are read. They
// run in the thread "SNMP_AGNT", also while there is no router, as in an upgrade start.
#pragma once

#include "manage/snmp/var_proxy.h"

namespace zmx {

class FcStatusVar final : public VarProxy {
 public:
  using Text = BoundedString<50>;
  using ReadInteger = s32 (*)(u32 row);
  using ReadText = Text (*)(u32 row);
  using Write = VarResult (*)(u32 row, const snmp_value& value);

  // The bounds are those of an integer that is written, or of a text's length.
  constexpr explicit FcStatusVar(ReadInteger read, Write write = nullptr, VarBounds bounds = {})
      : read_integer_(read), write_(write), bounds_(bounds) {}
  constexpr explicit FcStatusVar(ReadText read, Write write = nullptr, VarBounds bounds = {})
      : read_text_(read), write_(write), bounds_(bounds) {}

  VarResult Get(snmp_value& value, u32 instance) const override;
  VarResult SetTest(const snmp_value& value, u32 instance) override;  // Applies it.

 private:
  ReadInteger read_integer_ = nullptr;
  ReadText read_text_ = nullptr;
  Write write_;
  VarBounds bounds_;
};

// In the order of MibVar, from `fcDesc` on.
inline constexpr size_t STATUS_VAR_COUNT =
    static_cast<size_t>(MibVar::cardProdStr) - static_cast<size_t>(MibVar::fcDesc) + 1;
std::span<FcStatusVar, STATUS_VAR_COUNT> status_vars();

}  // namespace zmx
