/*
 * Sets up a panel of keys for the types in its table, keeps the keys' legends and lamps up to
 * date, and handles the presses that prepare and take a preset, leaving the others to the base
 * class. Initialising binds the panel, counts its keys, reads menus and colours and only then
 * marks it built, which Refresh waits for. A refresh works out a face for each key from the
 * panel's present state and writes it into the key's item.
 */
#include "syscon/panels/key_panel.h"

namespace zmx {
namespace {

constexpr u32 SALVO_LIT_MS = 1000;

struct Model {
  int type_code;
  u32 keys;
};

constexpr Model MODELS[] = {{24, 16}, {25, 32}, {35, 32}, {26, 48}};

// Zero marks a type that is not a key panel.
u32 key_count(int type_code) {
  const Model* const model = std::ranges::find(MODELS, type_code, &Model::type_code);
  return model != std::end(MODELS) ? model->keys : 0;
}

}  // namespace

bool CHostedKeyPanel::HasType(int type_code) { return key_count(type_code) != 0; }

bool CHostedKeyPanel::InitItems(const Binding& binding, const CPanelConfigParser& config) {
  if (!Bind(binding) || !HasType(binding.type_code)) return false;
  // This must follow Bind, which sets the count to 0 and every item to absent.
  button_count_ = key_count(binding.type_code);
  for (u32 index = 0; index < button_count_; ++index) items_[index].Init(CPanelItem::KEY);
  Build(config);
  return built_ = true;
}

void CHostedKeyPanel::Build(const CPanelConfigParser& config) {
  CHostedPanel::Build(config);
  for (u32 n = 0; n < colours_.size(); ++n) colours_[n] = static_cast<u8>(config.GetColour(n));
}

void CHostedKeyPanel::Refresh() {
  if (!built_) return;
  // Expired before the faces are worked out, as SalvoFace reads it.
  if (CPlatformServices::GetTicks() - salvo_time_ > SALVO_LIT_MS) salvo_button_.reset();
  for (u32 index = 0; index < button_count_; ++index) {
    const std::optional<Button> button = ButtonAt(index);
    const Face face = button ? FaceOf(*button) : Face{};
    CPanelItem& item = items_[index];
    face.value ? item.SetValue(*face.value) : item.SetLegend(face.legend.c_str());
    item.SetLampKind0(face.lamp);
  }
}

void CHostedKeyPanel::ButtonPress(const Button& button) {
  switch (button.type) {
    case BUTTON_SOURCE_PRESET:
      return TogglePreset(button);
    case BUTTON_TAKE:
    case BUTTON_TAKE_LEVEL_PRESET:
      return TakePreset(button);
    case BUTTON_TAKE_CLEAR:
      // The take reads the preset, so it must come before the clearing.
      TakePreset(button);
      button.subpanel.preset = SC_NONE;
      return;
    case BUTTON_PREV_SOURCE_PRESET:
    case BUTTON_NEXT_SOURCE_PRESET:
      return StepPreset(button, Count(NAME_SOURCE) - 1);
    default:
      return CHostedPanel::ButtonPress(button);
  }
}

void CHostedKeyPanel::TakePreset(const Button& button) {
  const Subpanel& subpanel = button.subpanel;
  if (!IsEnabled()) return;
  if (subpanel.locked || HasOwnLock(subpanel.dest)) return Refuse();
  // BUTTON_TAKE_LEVEL_PRESET takes its own level alone, selected or not: value 3 gives mask 8.
  const TLevel levels = button.type == BUTTON_TAKE_LEVEL_PRESET ? BitOf(button.value) : subpanel.levels;
  if (subpanel.preset < Count(NAME_SOURCE)) RemapXpt(subpanel.preset, subpanel.dest, levels);
}

}  // namespace zmx
