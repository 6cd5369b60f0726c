#include "syscon/config/panel_config_parser.h"

#include "kvml/parser.h"
#include "syscon/config/panel_button_keys.h"
#include "syscon/debug_flags.h"

namespace zmx {
namespace {

// Of a file whose name ends in "BIN" or "bin". Nothing in it is used.
constexpr u32 BINARY_HEADER_SIZE = 12;

// What a file's colour numbers stand for.
constexpr std::array<u8, 13> LAMP_CODES = {0, 1, 3, 51, 133, 164, 12, 204, 15, 141, 207, 255, 63};

constexpr std::array<u8, 20> FIRST_DEFAULT_COLOURS = {51,  255, 3,   207, 3,   63, 3,   204, 51,  51,
                                                      204, 51,  204, 3,   204, 3,  255, 51,  164, 51};
constexpr std::array<u8, 2> LATER_DEFAULT_COLOURS = {12, 51};  // In turn.

constexpr u8 default_colour(size_t n) {
  return n < FIRST_DEFAULT_COLOURS.size() ? FIRST_DEFAULT_COLOURS[n] : LATER_DEFAULT_COLOURS[n % 2];
}

using V = KvmlValue;

constexpr KvmlKey<TPanelMenuConfig> MENU_KEYS[] = {
    {"menuName", [](auto& menu, V v) { menu.menuName.Assign(v.Text()); }},
    {"secMenuName", [](auto& menu, V v) { menu.secMenuName.Assign(v.Text()); }},
};

constexpr KvmlKey<TSubpanelConfig> SUBPANEL_KEYS[] = {
    {"defDest", [](auto& subpanel, V v) { subpanel.defDest = v.Number(); }},
    {"defLvl", [](auto& subpanel, V v) { subpanel.defLvl = v.Number(); }},
};

constexpr KvmlKey<TPanelDisplayConfig> DISPLAY_KEYS[] = {
    {"disDest", [](auto& display, V v) { display.disDest = v.Number(); }},
    {"disLvl", [](auto& display, V v) { display.disLvl = v.Number(); }},
    {"disType", [](auto& display, V v) { display.disType = v.Number(); }},
};

constexpr KvmlKey<TJoystickMappingConfig> JOYSTICK_KEYS[] = {
    {"jsDest", [](auto& mapping, V v) { mapping.jsDest = v.WordIndex(); }},
    {"jsSrc", [](auto& mapping, V v) { mapping.jsSrc = v.WordIndex(); }},
    {"jsMode", [](auto& mapping, V v) { mapping.jsMode = v.Word(); }},
    {"jsLevel", [](auto& mapping, V v) { mapping.jsLevel = static_cast<u32>(v.Number()); }},
};

void set_colour(u8& colour, V value) {
  if (const u8* code = entry_at(LAMP_CODES, static_cast<u32>(value.Number()))) colour = *code;
}

constexpr KvmlKey<u8> COLOUR_KEYS[] = {{"cV", set_colour}};

}  // namespace

bool CPanelConfigParser::ReadFile(const char* directory, const char* file, CNameTable* table) {
  if (file == nullptr) return false;
  const std::string_view name = file;
  file_.SetPath(directory, name);
  file_.Open('r');
  const ScopeGuard close([this] { file_.Close(); });
  if (name.ends_with("BIN") || name.ends_with("bin")) file_.SetPosition(BINARY_HEADER_SIZE);
  return Read(file_, file, table);
}

bool CPanelConfigParser::Read(CStreamBuf& stream, const char* file, CNameTable* table) {
  names_ = {.table = table};
  namesPresent = false;
  // A compressed file begins with zeros, so the first byte tells them apart.
  if (!(stream.sgetc() == '#' ? ReadPlain(stream, file) : ReadCompressed(stream, file))) {
    sc_debug_printf(SC_DEBUG_CONFIGURATION, "ERROR: Invalid config file %s\n", file);
    return false;
  }
  CompleteMenuNames();
  return true;
}

bool CPanelConfigParser::ReadPlain(CStreamBuf& stream, const char* file) {
  if (!take_plain_text_marks(stream)) return false;
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Reading un-compressed KVML file %s\n", file);
  parse_kvml(stream, *this);
  return true;
}

bool CPanelConfigParser::ReadCompressed(CStreamBuf& stream, const char* file) {
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Reading compressed KVML file %s\n", file);
  huffman_.attach(&stream, 'r');
  lz_.attach(&huffman_, 'r');
  const ScopeGuard close([this] {
    lz_.close();
    huffman_.close();
  });
  // Where the text is only its mark, no parse starts and the records would still be the last panel's.
  return lz_.sbumpc() == '#' && parse_kvml(lz_, *this) != Parser::STREAM_NOT_OPEN;
}

u32 CPanelConfigParser::GetColour(u32 n) const {
  const u8* code = Within(colours, n, selected_.colour);
  return code != nullptr ? *code : 0;
}

// Everything goes, or a panel would inherit from the one before whatever its own file leaves out.
void CPanelConfigParser::reset() {
  Semantics::reset();
  selected_ = {};
  fromConfdesk = false;

  int number = 0;
  for (TPanelMenuConfig& menu : menus) {
    menu.menuName.Format("Menu %d", ++number);
    menu.secMenuName = menu.menuName;
    menu.buttons.fill({});
  }
  subpanels.fill({.defDest = 1});
  displays.fill({});
  jsMappings.fill({});
  for (size_t n = 0; n < colours.size(); ++n) colours[n] = default_colour(n);
  if (names_.table != nullptr) names_.table->Clear();
}

// A menu that the file gave an empty name is called after a button that leads to it.
void CPanelConfigParser::CompleteMenuNames() {
  for (u32 n = 0; GetMenu(n) != nullptr; ++n) {
    TPanelMenuConfig& menu = menus[n];
    if (menu.menuName.empty()) menu.menuName = LegendLeadingTo(n, BUTTON_PRIMARY_MENU);
    if (menu.secMenuName.empty()) menu.secMenuName = LegendLeadingTo(n, BUTTON_SECONDARY_MENU);
  }
}

ScName CPanelConfigParser::LegendLeadingTo(u32 menu, PanelButtonType type) const {
  for (u32 n = 0; GetMenu(n) != nullptr; ++n)
    for (const TPanelButtonConfig& button : menus[n].buttons)
      if (button.buttonType == type && button.buttonValue == menu && !button.buttonLegend.empty())
        return button.buttonLegend;
  return {};
}

// A menu need have no keys of its own to select it.
void CPanelConfigParser::objectBegin() {
  if (objectType() == "Menu") Select();
}

void CPanelConfigParser::attribute(const char* key, const char* /*eq*/, const char* value) {
  Select();
  const KvmlValue v(value);
  if (std::string_view(key) == "fromConfdesk") fromConfdesk = true;
  if (names_.Apply(key, v)) namesPresent = true;
  apply_key(SUBPANEL_KEYS, key, entry_at(subpanels, selected_.subpanel - 1), v);
  apply_key(DISPLAY_KEYS, key, entry_at(displays, selected_.display - 1), v);
  apply_key(JOYSTICK_KEYS, key, entry_at(jsMappings, selected_.mapping - 1), v);
  apply_key(COLOUR_KEYS, key, entry_at(colours, selected_.colour - 1), v);

  TPanelMenuConfig* menu = entry_at(menus, selected_.menu - 1);
  if (menu == nullptr) return;
  apply_key(MENU_KEYS, key, menu, v);
  if (TPanelButtonConfig* button = entry_at(menu->buttons, selected_.button - 1))
    apply_button_key(key, v, {*button, selected_.menu == 1, fromConfdesk});
}

void CPanelConfigParser::Select() {
  static constexpr Named<u32 Selection::*> OBJECTS[] = {
      {"Menu", &Selection::menu},       {"Button", &Selection::button},
      {"Btn", &Selection::button},      {"Subpanel", &Selection::subpanel},
      {"Display", &Selection::display}, {"jsMapping", &Selection::mapping},
      {"Clr", &Selection::colour},
  };
  const KvmlValue argument(objectArgument());
  if (const auto number = value_named(OBJECTS, objectType())) selected_.*number = argument.Count();
  names_.Select(objectType(), argument);
}

}  // namespace zmx
