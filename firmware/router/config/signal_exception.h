// An exception in the frame configuration file: one setting that differs from the defaults, for a range of
// inputs, a range of outputs, or every signal.
#pragma once

#include <string_view>

#include "router/config/frame_config.h"

namespace zmx {

struct ExceptionType;

// Null for a name that is none.
const ExceptionType* ExceptionTypeFromName(std::string_view name);

struct SignalException {
  static constexpr s32 NOT_GIVEN = -1;

  // From 1, both ends included.
  struct Range {
    s32 start = NOT_GIVEN;
    s32 stop = NOT_GIVEN;

    bool IsWhole() const { return start != NOT_GIVEN && stop != NOT_GIVEN; }
    bool IsAbsent() const { return start == NOT_GIVEN && stop == NOT_GIVEN; }
  };

  const ExceptionType* type = nullptr;
  s32 value = NOT_GIVEN;
  Range inputs;
  Range outputs;
};

// Without a type or a value it does nothing. Half a range is none, but does not mean every signal either.
void CommitElement(const SignalException& exception, CZMXFrameConfig& record);

}  // namespace zmx
