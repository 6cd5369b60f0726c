#include "manage/snmp/var_proxy.h"

namespace zmx {

VarResult VarProxy::Set(const snmp_value& value, u32 instance) {
  const VarResult result = SetTest(value, instance);
  if (result == VAR_OK) SetCommit();
  return result;
}

void VarInt::Init(s32 value, VarBounds bounds) {
  bounds_ = bounds;
  Store(value);
}

VarResult VarInt::Get(snmp_value& value, u32 instance) const {
  if (instance != 0) return VAR_REFUSED;
  value.number = static_cast<u32>(value_);
  return VAR_OK;
}

VarResult VarInt::SetTest(const snmp_value& value, u32 instance) {
  return instance == 0 ? Store(value.integer()) : VAR_REFUSED;
}

VarResult VarInt::Store(s32 value) {
  if (!bounds_.Contains(value)) return VAR_OUT_OF_BOUNDS;
  value_ = value;
  return VAR_OK;
}

VarResult VarString::Get(snmp_value& value, u32 instance) const {
  if (instance != 0) return VAR_REFUSED;
  value.octets.Assign(value_.view());
  return VAR_OK;
}

VarResult VarString::SetTest(const snmp_value& value, u32 instance) {
  if (instance != 0) return VAR_REFUSED;
  staged_ = Kept(value.octets.view());
  return VAR_OK;
}

VarString::Text VarString::Kept(std::string_view text) {
  return Text({text.begin(), std::ranges::find(text, '\0')});
}

}  // namespace zmx
