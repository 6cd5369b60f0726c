#include "manage/snmp/status_vars.h"

#include "board/card_state.h"
#include "control/ports/protocol_tasks.h"
#include "control/redundancy/control_state.h"
#include "control/tlink/tlink_slave.h"
#include "manage/snmp/faults.h"
#include "net/netcfg.h"
#include "router/cards/product_name.h"
#include "router/cards/router_locks.h"
#include "router/cards/zmx_router.h"
#include "router/fans/zmx_fan_controller.h"
#include "router/take/entry_points.h"
#include "router/take/timing_planes.h"

namespace zmx {
namespace {

using Text = FcStatusVar::Text;

constexpr VarBounds ZERO_OR_ONE = {0, 1};

VarResult applied_if(bool done) { return done ? VAR_OK : VAR_NOT_APPLIED; }

// ---- The controller ----

Text description(u32 /*row*/) {
  char name[PRODUCT_NAME_SIZE];
  return Text(get_product_name(name, sizeof name) ? name : DEFAULT_PRODUCT_NAME);
}

VarResult set_description(u32 /*row*/, const snmp_value& value) {
  if (!set_product_name(value.octets.c_str())) return VAR_NOT_APPLIED;
  show_product_name();
  return VAR_OK;
}

s32 configured(u32 /*row*/) { return published_router() != nullptr && published_router()->IsConfigured(); }
s32 tlink_active(u32 /*row*/) { return tlink_slave_active(); }
s32 in_control(u32 /*row*/) { return fc_is_in_control(); }
s32 on_standby(u32 /*row*/) { return !fc_is_in_control(); }

template <PROT_ID PROTOCOL>
s32 framing_errors(u32 /*row*/) {
  return static_cast<s32>(prot_error_count(PROTOCOL));
}

// ---- Cards ----

struct CardType {
  u16 board_type;
  s32 type;
};
constexpr CardType CARD_TYPES[] = {{489, 0}, {495, 1}, {497, 2}, {492, 3},  {535, 6}, {536, 7},
                                   {540, 8}, {539, 9}, {548, 9}, {538, 10}, {541, 11}};
constexpr s32 TYPE_UNKNOWN = 4;
constexpr s32 TYPE_CONTROLLER = 5;

enum CardState : s32 { CARD_NEVER_SEEN, CARD_DEPARTED, CARD_FITTED };

bool is_controller(u32 row) { return row >= TOP_CONTROLLER_ROW; }
bool is_this_controller(u32 row) {
  return row == (fc_is_top_card() ? TOP_CONTROLLER_ROW : BOTTOM_CONTROLLER_ROW);
}

// Null for the controllers' rows too: the router has no card object for them.
const CZMXRouter* router_of(u32 row) { return is_controller(row) ? nullptr : published_router(); }

s32 card_type(u32 row) {
  const CZMXRouter* router = router_of(row);
  if (router == nullptr) return is_controller(row) ? TYPE_CONTROLLER : 0;
  const CardType* known = std::ranges::find(CARD_TYPES, router->GetCardType(row - 1), &CardType::board_type);
  return known != std::end(CARD_TYPES) ? known->type : TYPE_UNKNOWN;
}

// A card's is read from it, over the F-Link.
Text card_address(u32 row) {
  if (is_this_controller(row)) return Text(netcfg_format_ip(NETWORK_BACKPLANE_B).view());
  if (is_controller(row)) return Text(netcfg_get_remote_text().value_or(AddressText()).view());

  const CZMXRouter* router = router_of(row);
  const auto settings = router != nullptr ? router->GetCardNetSettings(row - 1) : std::nullopt;
  return settings ? Text(dotted_quad(load_be32(settings->ip.data())).view()) : Text("Card Missing");
}

s32 card_departures(u32 row) {
  const CZMXRouter* router = router_of(row);
  return router != nullptr ? router->GetCardDepartures(row - 1) : 0;
}

s32 card_state(u32 row) {
  if (is_controller(row))
    return is_this_controller(row) || fc_remote_available() ? CARD_FITTED : CARD_NEVER_SEEN;
  if (const CZMXRouter* router = router_of(row); router != nullptr && router->IsCardPresent(row - 1))
    return CARD_FITTED;
  return card_departures(row) > 0 ? CARD_DEPARTED : CARD_NEVER_SEEN;
}

Text card_product(u32 row) {
  const CZMXRouter* router = router_of(row);
  return Text(router != nullptr ? router->GetCardName(row - 1) : "");
}

// ---- Fans and timing planes ----

s32 fan_missing(u32 row) { return !CZMXFanController::Instance().GetFanPresence(row - 1); }
s32 fan_temperature(u32 row) { return CZMXFanController::Instance().GetFanTemperature(row - 1); }
s32 fan_speed(u32 row) { return static_cast<s32>(CZMXFanController::Instance().GetFanSpeed(row - 1)); }

template <auto FIELD>
s32 plane_field(u32 row) {
  return static_cast<s32>(timing_plane_get(row - 1).*FIELD);
}

// ---- Output redundancy ----

constexpr u16 MANUAL_TO_AUTOMATIC = MODE_AUTO_MAIN - MODE_MAN_MAIN;

std::optional<u16> mode_of(u32 row) {
  u16 mode = 0;
  if (!interrogate_xpt(static_cast<TSrcDest>(row - 1), LEVEL_BIT_REDUNDANCY, &mode)) return std::nullopt;
  return mode;
}

bool take_mode(u32 row, int mode) {
  u16 levels = LEVEL_BIT_REDUNDANCY;
  return update_xpt_done(
      update_xpt_SINGLE(static_cast<TSrcDest>(mode), static_cast<TSrcDest>(row - 1), &levels));
}

s32 on_redundant_path(u32 row) { return is_redundant_mode(mode_of(row).value_or(MODE_MAN_MAIN)); }
s32 is_automatic(u32 row) { return is_automatic_mode(mode_of(row).value_or(MODE_MAN_MAIN)); }

VarResult select_path(u32 row, const snmp_value& redundant) {
  const CZMXRouter* router = published_router();
  if (router == nullptr) return VAR_NOT_APPLIED;
  const XptLock hold;
  const std::optional<u16> mode = mode_of(row);
  if (!mode) return VAR_NOT_APPLIED;

  // The path is then the router's choice. Taking the same mode again tallies it to the control ports.
  if (is_automatic_mode(*mode) &&
      router->GetActiveConfig().redundantXpts == CZMXFrameConfig::REDUNDANT_XPTS_AUTO) {
    take_mode(row, *mode);
    return VAR_NOT_APPLIED;
  }
  return applied_if(take_mode(row, redundant.number != 0 ? MODE_MAN_RED : MODE_MAN_MAIN));
}

// The output stays on its path.
VarResult select_control(u32 row, const snmp_value& automatic) {
  if (published_router() == nullptr) return VAR_NOT_APPLIED;
  const XptLock hold;
  const std::optional<u16> mode = mode_of(row);
  if (!mode) return VAR_NOT_APPLIED;

  const int manual = is_automatic_mode(*mode) ? *mode - MANUAL_TO_AUTOMATIC : *mode;
  return applied_if(take_mode(row, automatic.number != 0 ? manual + MANUAL_TO_AUTOMATIC : manual));
}

// ---- Faults ----

s32 trap_enable(u32 row) { return static_cast<s32>(snmp_trap_enable_word(row)); }
s32 fault_present(u32 row) { return snmp_fault_present(row); }

VarResult set_trap_enable(u32 row, const snmp_value& value) {
  return applied_if(snmp_trap_enable_store(row, value.number));
}

constinit FcStatusVar variables[] = {
    FcStatusVar(description, set_description, {0, PRODUCT_NAME_SIZE - 1}),
    FcStatusVar(configured),
    FcStatusVar(tlink_active),
    FcStatusVar(in_control),
    FcStatusVar(on_standby),
    FcStatusVar(framing_errors<PROT_TLINK>),
    FcStatusVar(framing_errors<PROT_FLINK>),
    FcStatusVar(framing_errors<PROT_FLINK>),  // The two links are not counted apart.
    FcStatusVar(framing_errors<PROT_TALVEX>),
    FcStatusVar(card_type),
    FcStatusVar(card_address),
    FcStatusVar(card_state),
    FcStatusVar(card_departures),
    FcStatusVar(fan_missing),
    FcStatusVar(fan_temperature),
    FcStatusVar(fan_speed),
    FcStatusVar(plane_field<&TimingPlaneStatus::ref>),
    FcStatusVar(plane_field<&TimingPlaneStatus::switch_point>),
    FcStatusVar(plane_field<&TimingPlaneStatus::standard>),
    FcStatusVar(plane_field<&TimingPlaneStatus::offset>),
    FcStatusVar(plane_field<&TimingPlaneStatus::unique>),
    FcStatusVar(on_redundant_path, select_path, ZERO_OR_ONE),
    FcStatusVar(is_automatic, select_control, ZERO_OR_ONE),
    FcStatusVar(trap_enable, set_trap_enable, ZERO_OR_ONE),
    FcStatusVar(fault_present),
    FcStatusVar(card_product),
};

}  // namespace

VarResult FcStatusVar::Get(snmp_value& value, u32 instance) const {
  if (read_text_ != nullptr) {
    value.octets.Assign(read_text_(instance).view());
  } else {
    value.number = static_cast<u32>(read_integer_(instance));
  }
  return VAR_OK;
}

VarResult FcStatusVar::SetTest(const snmp_value& value, u32 instance) {
  if (write_ == nullptr) return VAR_REFUSED;
  const s32 bounded = read_text_ != nullptr ? static_cast<s32>(value.octets.size()) : value.integer();
  return bounds_.Contains(bounded) ? write_(instance, value) : VAR_OUT_OF_BOUNDS;
}

std::span<FcStatusVar, STATUS_VAR_COUNT> status_vars() { return variables; }

}  // namespace zmx
