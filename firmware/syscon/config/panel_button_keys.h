// The keys of a panel file's `Button` object. What a value or a legend means depends on the button's type, so
// the file must give that first.
#pragma once

#include "kvml/values.h"
#include "syscon/config/panel_config.h"

namespace zmx {

struct ButtonBeingRead {
  TPanelButtonConfig& button;
  bool in_first_menu;
  bool fromConfdesk;  // The configuration program wrote the file, and counts three more types from 1.
};

// Any other key is ignored.
void apply_button_key(std::string_view key, KvmlValue value, ButtonBeingRead target);

}  // namespace zmx
