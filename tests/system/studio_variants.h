// The example studio, with its frame configuration changed in a place or two.
#pragma once

#include "tests/support/frame.h"

namespace zmx::test {

// The outputs count from 1.
inline void add_output_exception(Setup& setup, const std::string& type, int value, int first, int last) {
  const std::string opening = "obj KnownExceptions() {";
  change_file(setup, "FrameConfig.kvml", opening,
              opening + " obj Exception(9) { exceptionType = \"" + type + "\" exceptionValue = " +
                  std::to_string(value) + " exceptionOutputStart = " + std::to_string(first) +
                  " exceptionOutputStop = " + std::to_string(last) + " }");
}

}  // namespace zmx::test
