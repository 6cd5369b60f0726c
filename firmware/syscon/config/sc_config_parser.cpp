#include "syscon/config/sc_config_parser.h"

#include "kvml/parser.h"
#include "kvml/values.h"
#include "syscon/debug_flags.h"

namespace zmx {
namespace {

constexpr char FILE_NAME[] = "system00.kvml";

constexpr Named<TSystemMode> SYSTEM_MODES[] = {{"bridge", TSystemMode::BRIDGE}, {"sc", TSystemMode::SC}};

constexpr Named<TPortType> PORT_TYPES[] = {
    {"COM1", TPortType::COM1},     {"COM2", TPortType::COM2},     {"COM3", TPortType::COM3},
    {"COM4", TPortType::COM4},     {"COM5", TPortType::COM5},     {"COM6", TPortType::COM6},
    {"COM7", TPortType::COM7},     {"COM8", TPortType::COM8},     {"COM9", TPortType::COM9},
    {"COM10", TPortType::COM10},   {"TLINK1", TPortType::TLINK1}, {"TLINK2", TPortType::TLINK2},
    {"TLINK3", TPortType::TLINK3}, {"TLINK4", TPortType::TLINK4}, {"TCP", TPortType::TCP},
    {"UDP", TPortType::UDP},
};

constexpr Named<TProtocolType> PROTOCOL_TYPES[] = {
    {"TLINK_DUMB", TProtocolType::TLINK_DUMB},
    {"ITLINK_SLAVE", TProtocolType::ITLINK_SLAVE},
    {"TALVEX", TProtocolType::TALVEX},
    {"ROUTERLINK", TProtocolType::ROUTERLINK},
    {"ROUTERLINK_CLIENT", TProtocolType::ROUTERLINK_CLIENT},
    {"TLINK_TMC_ROUTER", TProtocolType::TLINK_TMC_ROUTER},
    {"TALVEX_ROUTER", TProtocolType::TALVEX_ROUTER},
    {"PROBEL2", TProtocolType::PROBEL2},
    {"PROBEL8", TProtocolType::PROBEL8},
    {"SMS7000", TProtocolType::SMS7000},
    {"JUPITER ASCII", TProtocolType::JUPITER_ASCII},
};

constexpr Named<TDeviceType> DEVICE_TYPES[] = {
    {"Controller", TDeviceType::CONTROLLER},
    {"Panel", TDeviceType::PANEL},
    {"Router", TDeviceType::ROUTER},
    {"Tmc", TDeviceType::TMC},
};

using V = KvmlValue;
using Port = TScPortConfig;
using Device = TScDeviceConfig;
using Crosspoint = TScSalvo::Crosspoint;

TLevel levels(V value) { return levels_from_letters(value.Text()); }

// In a salvo, 0 is the first source or destination just as 1 is.
TSrcDest salvo_number(V value) { return value.Flag() ? value.WordIndex() : 0; }

void set_system_mode(CScConfig& config, V value) {
  if (const auto* mode = find_row(SYSTEM_MODES, value.Text())) config.systemMode = mode->value;
}

void set_client_ip(Port& port, V value) {
  port.anyClient = false;
  ParseDottedIp(port.ClientIp, value.Text());
}

constexpr Named<u32> CUSTOM_OPTIONS[] = {{"panelstatus", Port::CUSTOM_PANEL_STATUS}};

constexpr KvmlKey<CScConfig> SYSTEM_KEYS[] = {
    {"systemMode", set_system_mode},
    {"targetZmxServer", [](CScConfig& c, V v) { c.targetZmxServer = v.Flag(); }},
};

constexpr KvmlKey<Port> PORT_KEYS[] = {
    {"Interface", [](Port& p, V v) { p.Interface = value_named(PORT_TYPES, v.Text()); }},
    {"Protocol", [](Port& p, V v) { p.Protocol = value_named(PROTOCOL_TYPES, v.Text()); }},
    {"Baudrate", [](Port& p, V v) { p.Baudrate = v.Number(); }},
    {"Parity", [](Port& p, V v) { p.Parity = *v.Text(); }},
    {"DataBits", [](Port& p, V v) { p.DataBits = v.Number(); }},
    {"StopBits", [](Port& p, V v) { p.StopBits = v.Number(); }},
    {"RS422Mode", [](Port& p, V v) { p.RS422Mode = v.Number(); }},
    {"TcpPort", [](Port& p, V v) { p.ipPort = v.Number(); }},
    {"UdpPort", [](Port& p, V v) { p.ipPort = v.Number(); }},
    {"ClientIp", set_client_ip},
    {"SourceOffset", [](Port& p, V v) { p.SourceOffset = v.Number(); }},
    {"DestinationOffset", [](Port& p, V v) { p.DestinationOffset = v.Number(); }},
    {"ControllingProtocol", [](Port& p, V v) { p.ControllingProtocol = v.Flag(); }},
    {"ControllingLevels", [](Port& p, V v) { p.ControllingLevels = levels(v); }},
    {"ValidDestStart", [](Port& p, V v) { p.ValidDestStart = v.Word(); }},
    {"ValidDestEnd", [](Port& p, V v) { p.ValidDestEnd = v.Word(); }},
    {"ValidLevels", [](Port& p, V v) { p.ValidLevels = levels(v); }},
    {"AllowUpdatesAsTakes", [](Port& p, V v) { p.AllowUpdatesAsTakes = v.Flag(); }},
    {"PeriodicRefresh",
     [](Port& p, V v) {
       p.PeriodicRefresh = {v.Flag(), v.Number()};
     }},
    {"PeriodicPoll",
     [](Port& p, V v) {
       p.PeriodicPoll = {v.Flag(), v.Number()};
     }},
    {"ProtocolCustom", [](Port& p, V v) { p.ProtocolCustom = value_named(CUSTOM_OPTIONS, v.Text()); }},
    {"RefreshOnConnection", [](Port& p, V v) { p.RefreshOnConnection = v.Flag(); }},
};

constexpr KvmlKey<Device> DEVICE_KEYS[] = {
    {"deviceType", [](Device& d, V v) { d.deviceType = value_named(DEVICE_TYPES, v.Text()); }},
    {"deviceTlink", [](Device& d, V v) { d.deviceTlink = v.Number(); }},
    {"deviceCode", [](Device& d, V v) { d.deviceCode = v.Number(); }},
    {"deviceConfig", [](Device& d, V v) { d.deviceConfig.Assign(v.Text()); }},
    {"deviceInterface", [](Device& d, V v) { d.deviceInterface = value_named(PORT_TYPES, v.Text()); }},
    {"deviceInterfaceId", [](Device& d, V v) { d.deviceInterfaceId = v.Number(); }},
    {"deviceProtocol", [](Device& d, V v) { d.deviceProtocol = value_named(PROTOCOL_TYPES, v.Text()); }},
    {"deviceIp", [](Device& d, V v) { ParseDottedIp(d.deviceIp, v.Text()); }},
    {"deviceLevels", [](Device& d, V v) { d.deviceLevels = levels(v); }},
    {"deviceOptions", [](Device& d, V v) { d.deviceOptions.Assign(v.Text()); }},
};

constexpr KvmlKey<Crosspoint> CROSSPOINT_KEYS[] = {
    {"salvoXptSrc", [](Crosspoint& x, V v) { x.source = salvo_number(v); }},
    {"salvoXptDest", [](Crosspoint& x, V v) { x.destination = salvo_number(v); }},
    {"salvoXptLevels", [](Crosspoint& x, V v) { x.levels = levels(v); }},
};

constexpr KvmlKey<TLevel> TRIGGER_KEYS[] = {{"TrigLev", [](TLevel& mask, V v) { mask = levels(v); }}};
constexpr KvmlKey<TLevel> UPDATE_KEYS[] = {{"UpdateLev", [](TLevel& mask, V v) { mask = levels(v); }}};

}  // namespace

bool CScConfigParser::Init(const char* directory, CScConfig& config) {
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Load file %s\n", FILE_NAME);
  file_.SetPath(directory, FILE_NAME);
  file_.Open('r');
  const ScopeGuard close([this] { file_.Close(); });
  return Init(file_, config);
}

bool CScConfigParser::Init(CStreamBuf& stream, CScConfig& config) {
  config_ = &config;
  selected_ = {};
  config.SetDefaults();
  parse_kvml(stream, *this);
  return true;
}

// A salvo has no keys of its own to select it.
void CScConfigParser::objectBegin() {
  if (objectType() == "Salvo") Select();
}

void CScConfigParser::attribute(const char* key, const char* /*eq*/, const char* value) {
  Select();
  const KvmlValue v(value);
  apply_key(SYSTEM_KEYS, key, config_, v);
  apply_key(PORT_KEYS, key, config_->GetPort(selected_.port), v);
  apply_key(DEVICE_KEYS, key, config_->GetDevice(selected_.device), v);
  apply_key(CROSSPOINT_KEYS, key, SelectedCrosspoint(), v);
  apply_key(TRIGGER_KEYS, key, entry_at(config_->TrigLev, selected_.external_level), v);
  apply_key(UPDATE_KEYS, key, entry_at(config_->UpdateLev, selected_.external_level), v);
}

void CScConfigParser::Select() {
  static constexpr Named<u32 Selection::*> OBJECTS[] = {
      {"Port", &Selection::port},
      {"Device", &Selection::device},
      {"Salvo", &Selection::salvo},
      {"SalvoXpt", &Selection::crosspoint},
      {"ExtScLev", &Selection::external_level},
  };
  const auto index = value_named(OBJECTS, objectType());
  if (index == nullptr) return;
  selected_.*index = KvmlValue(objectArgument()).Index();

  // The last crosspoint in the file sets the count, not the highest.
  if (index == &Selection::crosspoint && SelectedCrosspoint() != nullptr)
    config_->salvos[selected_.salvo].count = selected_.crosspoint + 1;
}

TScSalvo::Crosspoint* CScConfigParser::SelectedCrosspoint() {
  TScSalvo* salvo = config_->GetSalvo(selected_.salvo);
  return salvo != nullptr ? entry_at(salvo->crosspoints, selected_.crosspoint) : nullptr;
}

}  // namespace zmx
