#include "router/config/config_parser.h"

#include "kernel/print.h"
#include "kvml/parser.h"
#include "kvml/values.h"

namespace zmx {
namespace {

// The innermost object, to which a key belongs.
struct Element {
  CZMXFrameConfig& config;
  SignalException& exception;
  u32 frame;
  u32 index;  // Its argument, from 0.
};

using Key = KvmlKey<Element>;
using V = KvmlValue;

// "main card, redundant card, main input, redundant input". An input of 0 leaves that path out.
void set_routes(Element& e, V value, u32 group) {
  std::string_view text = value.Text();
  std::array<u8, CZMXFrameConfig::ROUTE_LEVELS> cards{};
  for (u8& card : cards) card = static_cast<u8>(ParseDecimal(text));
  for (u32 level = 0; level < cards.size(); ++level)
    e.config.SetRoute(e.index, level, cards[level], static_cast<u16>(ParseDecimal(text)), group);
}

void set_all(InputAttribute& inputs, OutputAttribute& outputs, u8 value) {
  inputs.SetAll(value);
  outputs.SetAll(value);
}

constexpr Key SETTINGS_KEYS[] = {
    {"systemName", [](Element& e, V v) { e.config.SetSystemName(v.Text()); }},
};

constexpr Key ROUTER_KEYS[] = {
    {"InputSize", [](Element& e, V v) { e.config.SetInputSize(v.Word()); }},
    {"OutputSize", [](Element& e, V v) { e.config.SetOutputSize(v.Word()); }},
    {"redundantControl", [](Element& e, V v) { e.config.SetRedundantControl(v.Flag()); }},
    {"redundantXpts", [](Element& e, V v) { e.config.SetRedundantXpts(v.Byte()); }},
    {"psuBricks", [](Element& e, V v) { e.config.SetPsuBricks(v.Byte()); }},
    {"monitorCard", [](Element& e, V v) { e.config.SetMonitorCard(v.Flag()); }},
    {"monitorCardType", [](Element& e, V v) { e.config.SetMonitorCardType(v.Text()); }},
    {"subFrameCount", [](Element& e, V v) { e.config.SetSubFrameCount(v.Byte()); }},
};

// Files also give baseCardIp, cardSubnet, cardBroadcast and forceIpViaFlink. The cards get the controller's
// own subnet instead.
constexpr Key NETWORK_KEYS[] = {
    {"cardGateway", [](Element& e, V v) { e.config.SetCardGateway(v.Address()); }},
};

constexpr Key DEFAULTS_KEYS[] = {
    {"defTimingPlane", [](Element& e, V v) { e.config.SetDefaultTimingPlane(v.Byte()); }},
    {"inputEqualisation", [](Element& e, V v) { e.config.inputEqualisationOff.SetAll(!v.Flag()); }},
    {"outputReclocking",
     [](Element& e, V v) { set_all(e.config.inputReclocking, e.config.outputReclocking, v.Flag()); }},
    {"autoBypass",
     [](Element& e, V v) { set_all(e.config.inputAutoBypass, e.config.outputAutoBypass, v.Flag()); }},
    {"disable177",
     [](Element& e, V v) { set_all(e.config.inputDisable177, e.config.outputDisable177, v.Flag()); }},
    {"forceOutputStd",
     [](Element& e, V v) { set_all(e.config.inputForceStd, e.config.outputForceStd, v.Byte()); }},
    {"outputSlewRate",
     [](Element& e, V v) { set_all(e.config.inputSlewRate, e.config.outputSlewRate, v.Flag()); }},
};

constexpr Key TIMING_PLANE_KEYS[] = {
    {"ref", [](Element& e, V v) { e.config.SetTimingPlaneRef(e.index, v.Byte()); }},
    {"format", [](Element& e, V v) { e.config.SetTimingPlaneFormat(e.index, v.Byte()); }},
    {"switchPoint", [](Element& e, V v) { e.config.SetTimingPlaneSwitchPoint(e.index, v.Flag()); }},
    {"offset", [](Element& e, V v) { e.config.SetTimingPlaneOffset(e.index, v.Word()); }},
};

constexpr Key EXCEPTION_KEYS[] = {
    {"exceptionType", [](Element& e, V v) { e.exception.type = ExceptionTypeFromName(v.Text()); }},
    {"exceptionValue", [](Element& e, V v) { e.exception.value = v.Number(); }},
    {"exceptionInputStart", [](Element& e, V v) { e.exception.inputs.start = v.Number(); }},
    {"exceptionInputStop", [](Element& e, V v) { e.exception.inputs.stop = v.Number(); }},
    {"exceptionOutputStart", [](Element& e, V v) { e.exception.outputs.start = v.Number(); }},
    {"exceptionOutputStop", [](Element& e, V v) { e.exception.outputs.stop = v.Number(); }},
};

constexpr Key SUB_FRAME_KEYS[] = {
    {"SubFrameAddress", [](Element& e, V v) { e.config.SetSubFrameAddress(e.frame, v.Byte()); }},
};

constexpr Key NET_NODE_KEYS[] = {
    {"IpAddress", [](Element& e, V v) { e.config.SetCardIp(e.frame, e.index, v.Address()); }},
};

constexpr Key OUTPUT_CARD_KEYS[] = {
    {"Outputs", [](Element& e, V v) { e.config.SetOutputCardOutputs(e.frame, e.index, v.Byte()); }},
};

template <CZMXFrameConfig::XptCardField FIELD>
void set_xpt_card(Element& e, V v) {
  e.config.SetXptCardInfo(e.frame, e.index, v.Word(), FIELD);
}

constexpr Key XPT_CARD_KEYS[] = {
    {"Outputs", set_xpt_card<CZMXFrameConfig::XPT_CARD_OUTPUTS>},
    {"Inputs", set_xpt_card<CZMXFrameConfig::XPT_CARD_INPUTS>},
};

template <void (CZMXFrameConfig::*SET_DEST)(u16, u32)>
void set_monitor(Element& e, V v) {
  if (e.config.monitorCard) (e.config.*SET_DEST)(static_cast<u16>(v.Index()), e.index);
}

constexpr Key INPUT_MONITOR_KEYS[] = {{"monDst", set_monitor<&CZMXFrameConfig::SetInputMonitorDest>}};
constexpr Key OUTPUT_MONITOR_KEYS[] = {{"monDst", set_monitor<&CZMXFrameConfig::SetOutputMonitorDest>}};

constexpr Key DESTINATION_KEYS[] = {
    {"route", [](Element& e, V v) { set_routes(e, v, 0); }},
    {"routeEI", [](Element& e, V v) { set_routes(e, v, 1); }},
};

// The objects that have keys. The others (KnownFrames, ZMX, KnownRouteMap and so on) only group these.
constexpr Named<std::span<const Key>> ELEMENTS[] = {
    {"DST", DESTINATION_KEYS},
    {"ConfigSettings", SETTINGS_KEYS},
    {"Configsettings", SETTINGS_KEYS},
    {"RouterConfig", ROUTER_KEYS},
    {"NetworkSettings", NETWORK_KEYS},
    {"KnownDefaults", DEFAULTS_KEYS},
    {"TimingPlane", TIMING_PLANE_KEYS},
    {"Exception", EXCEPTION_KEYS},
    {"SubFrame", SUB_FRAME_KEYS},
    {"NetNode", NET_NODE_KEYS},
    {"OutputCard", OUTPUT_CARD_KEYS},
    {"XptCard", XPT_CARD_KEYS},
    {"InputMonitor", INPUT_MONITOR_KEYS},
    {"OutputMonitor", OUTPUT_MONITOR_KEYS},
};

}  // namespace

bool ConfigParser::Load(const char* path, CZMXFrameConfig* config) {
  Begin(config);
  return ParseFile(path);
}

bool ConfigParser::Load(CStreamBuf& stream, CZMXFrameConfig* config) {
  Begin(config);
  return parse_kvml(stream, *this) == Parser::PARSED;
}

void ConfigParser::Begin(CZMXFrameConfig* config) {
  record = config;
  record->SetDefaults();
  currentSubFrame = largestSubFrame = 0;
}

bool ConfigParser::ParseFile(const char* path) {
  file_.SetPath(path);
  if (file_.Open('r') == nullptr) {
    printf("ConfigParser:File %s not found\n", path);
    return false;
  }
  const ScopeGuard close([this] { file_.Close(); });
  return parse_kvml(file_, *this) == Parser::PARSED;
}

void ConfigParser::objectBegin() {
  if (objectType() == "Exception") pendingException = {};
  if (objectType() == "SubFrame") {
    currentSubFrame = KvmlValue(objectArgument()).Index();
    if (currentSubFrame < MAX_ZMX_FRAMES && currentSubFrame >= largestSubFrame) {
      largestSubFrame = currentSubFrame + 1;
      record->SetSubFrameCount(largestSubFrame);
    }
  }
}

void ConfigParser::objectEnd() {
  if (objectType() == "Exception") CommitElement(pendingException, *record);
}

void ConfigParser::attribute(const char* key, const char* /*eq*/, const char* value) {
  Element element{*record, pendingException, currentSubFrame, KvmlValue(objectArgument()).Index()};
  apply_key(value_named(ELEMENTS, objectType()), key, &element, KvmlValue(value));
}

}  // namespace zmx
