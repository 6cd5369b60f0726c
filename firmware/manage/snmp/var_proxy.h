// The variables behind the objects, and the two kinds that hold their own value. After start-up only the
// thread "SNMP_AGNT" touches them.
#pragma once

#include "manage/snmp/message.h"
#include "manage/snmp/mib.h"

namespace zmx {

enum VarResult : int { VAR_OK = 0, VAR_REFUSED = -1, VAR_OUT_OF_BOUNDS = -2, VAR_NOT_APPLIED = -3 };
enum VarAction : int { VAR_GET, VAR_SET_TEST, VAR_SET_COMMIT, VAR_SET_ABORT, VAR_SET };

// How the agent reaches a variable. The instance is a table's row, from 1, or 0 for a scalar.
using VarAccessFunction = VarResult (*)(snmp_value& value, VarAction action, MibVar variable, u32 instance);

struct VarBounds {
  constexpr bool Contains(s32 value) const { return value >= low && value <= high; }

  s32 low = 0;
  s32 high = 0;
};

// A value's syntax is its object's business: a variable only reads and writes the field of its own kind.
class VarProxy {
 public:
  virtual VarResult Get(snmp_value& value, u32 instance) const = 0;

  // Checks a new value, and either applies it or keeps it for `SetCommit`.
  virtual VarResult SetTest(const snmp_value& value, u32 instance) = 0;
  virtual void SetCommit() {}
  virtual void SetAbort() {}

  VarResult Set(const snmp_value& value, u32 instance);

 protected:
  constexpr VarProxy() = default;
  ~VarProxy() = default;
};

class VarInt final : public VarProxy {
 public:
  // A value outside the bounds is not taken, so the variable stays 0.
  void Init(s32 value, VarBounds bounds);

  VarResult Get(snmp_value& value, u32 instance) const override;
  VarResult SetTest(const snmp_value& value, u32 instance) override;

 private:
  VarResult Store(s32 value);

  s32 value_ = 0;
  VarBounds bounds_;
};

// It keeps a text up to its first zero byte, and cuts one that is too long.
class VarString final : public VarProxy {
 public:
  void Init(std::string_view text) { value_ = Kept(text); }

  VarResult Get(snmp_value& value, u32 instance) const override;
  VarResult SetTest(const snmp_value& value, u32 instance) override;
  void SetCommit() override { value_ = staged_; }

 private:
  using Text = BoundedString<32>;

  static Text Kept(std::string_view text);

  Text value_;
  Text staged_;
};

}  // namespace zmx
