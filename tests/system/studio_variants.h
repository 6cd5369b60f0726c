// The example studio, with its frame configuration changed in a place or two.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/frame.h"

namespace zmx::test {

inline void change_frame_config(Setup& setup, std::string_view from, std::string_view to) {
  std::string& text = setup.files.at("FrameConfig.kvml");
  const size_t place = text.find(from);
  ASSERT_NE(place, std::string::npos) << from;
  text.replace(place, from.size(), to);
}

// The outputs count from 1.
inline void add_output_exception(Setup& setup, const std::string& type, int value, int first, int last) {
  const std::string opening = "obj KnownExceptions() {";
  change_frame_config(setup, opening,
                      opening + " obj Exception(9) { exceptionType = \"" + type + "\" exceptionValue = " +
                          std::to_string(value) + " exceptionOutputStart = " + std::to_string(first) +
                          " exceptionOutputStop = " + std::to_string(last) + " }");
}

// It starts in half the time.
inline Setup lone_controller() { return {.options = {.controllers = 1}}; }

}  // namespace zmx::test
