/*
 * Fills one button record from the keys and values of a panel file. KEYS leads from a key to its
 * setter; set_type stores the type in the record, and set_value and set_legend read it back to
 * decide which field to write and how. A key that comes before the type is therefore handled by
 * whatever type the record already holds.
 */
#include "syscon/config/panel_button_keys.h"

namespace zmx {
namespace {

// Two types have a second spelling: "Menu" is the primary menu, and "Take Key Clear" is the same
// as "Take Clear".
constexpr Named<PanelButtonType> BUTTON_TYPES[] = {
    {"Panel Lock", BUTTON_PANEL_LOCK},
    {"Last Menu", BUTTON_LAST_MENU},
    {"Secondary Menu", BUTTON_SECONDARY_MENU},
    {"Source", BUTTON_SOURCE},
    {"Destination", BUTTON_DESTINATION},
    {"Level", BUTTON_LEVEL},
    {"Locks", BUTTON_LOCKS},
    {"Primary Menu", BUTTON_PRIMARY_MENU},
    {"Menu", BUTTON_PRIMARY_MENU},
    {"System Salvo", BUTTON_SYSTEM_SALVO},
    {"Enable", BUTTON_ENABLE},
    {"Source Preset", BUTTON_SOURCE_PRESET},
    {"Append String", BUTTON_APPEND_STRING},
    {"Delete Last Character", BUTTON_DELETE_LAST_CHARACTER},
    {"Destination Mode", BUTTON_DESTINATION_MODE},
    {"Take", BUTTON_TAKE},
    {"Take Level Preset", BUTTON_TAKE_LEVEL_PRESET},
    {"Previous Destination", BUTTON_PREVIOUS_DESTINATION},
    {"Next Destination", BUTTON_NEXT_DESTINATION},
    {"Next Source Preset", BUTTON_NEXT_SOURCE_PRESET},
    {"Dst Scroll Up", BUTTON_DST_SCROLL_UP},
    {"Dst Scroll Down", BUTTON_DST_SCROLL_DOWN},
    {"Src Scroll Up", BUTTON_SRC_SCROLL_UP},
    {"Src Scroll Down", BUTTON_SRC_SCROLL_DOWN},
    {"Current Source Display", BUTTON_CURRENT_SOURCE_DISPLAY},
    {"Current Destination Display", BUTTON_CURRENT_DESTINATION_DISPLAY},
    {"Current Dst Src Display", BUTTON_CURRENT_DST_SRC_DISPLAY},
    {"Take Clear", BUTTON_TAKE_CLEAR},
    {"Take Key Clear", BUTTON_TAKE_CLEAR},
    {"Add String/Character", BUTTON_ADD_STRING_OR_CHARACTER},
    {"Add String", BUTTON_ADD_STRING},
    {"Clear + Add Category String or Add Character", BUTTON_CLEAR_ADD_CATEGORY_OR_CHARACTER},
    {"Clear + Add Category String", BUTTON_CLEAR_ADD_CATEGORY},
    {"Source Preset Display", BUTTON_SOURCE_PRESET_DISPLAY},
    {"Preset Clear", BUTTON_PRESET_CLEAR},
    {"Output Monitor 1", BUTTON_OUTPUT_MONITOR_1},
    {"Output Monitor 2", BUTTON_OUTPUT_MONITOR_2},
    {"Dest Src Display", BUTTON_DEST_SRC_DISPLAY},
    {"Prev Source Preset", BUTTON_PREV_SOURCE_PRESET},
};

// TEXT goes into valueText; the other two go into buttonValue, either as the plain number or as
// one that the file counts from 1.
enum class ValueForm { TEXT, AS_WRITTEN, FROM_ONE };

ValueForm value_form(const ButtonBeingRead& target) {
  switch (target.button.buttonType) {
    case BUTTON_ADD_STRING:
    case BUTTON_ADD_STRING_OR_CHARACTER:
    case BUTTON_APPEND_STRING:
    case BUTTON_CLEAR_ADD_CATEGORY:
    case BUTTON_CLEAR_ADD_CATEGORY_OR_CHARACTER:
      return ValueForm::TEXT;
    case BUTTON_PREVIOUS_DESTINATION:
    case BUTTON_NEXT_DESTINATION:
    case BUTTON_PREV_SOURCE_PRESET:
    case BUTTON_NEXT_SOURCE_PRESET:
      return ValueForm::AS_WRITTEN;
    case BUTTON_LOCKS:
    case BUTTON_SRC_SCROLL_DOWN:
    case BUTTON_DST_SCROLL_DOWN:
      // A Locks value, for example, counts from 1 in the configuration program's files and is kept
      // as written in others.
      return target.fromConfdesk ? ValueForm::FROM_ONE : ValueForm::AS_WRITTEN;
    // This also catches BUTTON_NONE, so a value read before any type is taken as counted from 1.
    default:
      return ValueForm::FROM_ONE;
  }
}

void set_type(ButtonBeingRead& target, KvmlValue value) {
  target.button.buttonType = value_named(BUTTON_TYPES, value.Text());
}

void set_value(ButtonBeingRead& target, KvmlValue value) {
  const ValueForm form = value_form(target);
  if (form == ValueForm::TEXT) {
    target.button.valueText.Assign(value.Text());
  } else {
    // Even a value counted from 1 goes through WordIndex only when its flag is set; otherwise Word
    // is stored, just as for AS_WRITTEN.
    target.button.buttonValue =
        form == ValueForm::FROM_ONE && value.Flag() ? value.WordIndex() : value.Word();
  }
}

void set_legend(ButtonBeingRead& target, KvmlValue value) {
  const PanelButtonType type = target.button.buttonType;
  if (type == BUTTON_ADD_STRING_OR_CHARACTER || type == BUTTON_CLEAR_ADD_CATEGORY_OR_CHARACTER) {
    // For these two types only the first character of the legend counts, and an empty one stores
    // the terminating 0. The buttonLegend field is left as it was.
    target.button.addChar = *value.Text();
  } else {
    target.button.buttonLegend.Assign(value.Text());
  }
}

void set_property(ButtonBeingRead& target, KvmlValue value) {
  // In a later menu the key is dropped without a message, and the property keeps the value it had.
  if (target.in_first_menu) target.button.buttonProperty = value.Word();
}

void set_subpanel(ButtonBeingRead& target, KvmlValue value) {
  target.button.sPI = static_cast<u32>(value.Number());
}

constexpr KvmlKey<ButtonBeingRead> KEYS[] = {
    {"buttonType", set_type},     {"bT", set_type},   {"buttonValue", set_value},       {"bV", set_value},
    {"buttonLegend", set_legend}, {"bL", set_legend}, {"buttonProperty", set_property}, {"bP", set_property},
    {"sPI", set_subpanel},
};

}  // namespace

// The target is passed by value, but its reference member still leads to the caller's record, so
// what the setters write there lasts.
void apply_button_key(std::string_view key, KvmlValue value, ButtonBeingRead target) {
  apply_key(KEYS, key, &target, value);
}

}  // namespace zmx
