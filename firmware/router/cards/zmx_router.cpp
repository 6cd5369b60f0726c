// The router's card table, what follows when a card comes or goes, and the activation of a configuration.
#include "router/cards/zmx_router.h"

#include "kernel/print.h"
#include "kernel/trace.h"
#include "net/netcfg.h"
#include "report/fault_events.h"
#include "report/logger.h"
#include "router/cards/router_locks.h"
#include "router/config/config_manager.h"
#include "router/take/take_notes.h"
#include "router/take/timing_planes.h"

namespace zmx {
namespace {

void log_card_event(const char* event, const CFLinkObject& card) {
  BoundedString<63> line;
  line.Format("Card %s @ frame %d slot %d (%x)\n", event, card.GetFrame() + 1, card.GetCardNumber() + 1,
              card.GetAddress());
  trace_printf(TRACE_FLINK, "%s", line.c_str());
  CLogger::Instance().Printf("%s", line.c_str());
}

bool has_redundant_route(const CZMXFrameConfig& config, u16 output) {
  return config.GetRouteXptCard(output, CZMXFrameConfig::ROUTE_REDUNDANT, 0) != 0 ||
         config.GetRouteXptCard(output, CZMXFrameConfig::ROUTE_REDUNDANT, 1) != 0;
}

}  // namespace

void CZMXRouter::InitialiseCardTable() {
  for (u8 frame = 0; frame < MAX_FRAMES; ++frame) {
    for (size_t number = 0; number < MAX_ZMX_CARDS; ++number)
      cards_[frame][number] = &CardObject(frame, CARD_PLACES[number]);
  }
  m_nMaxFLinkCard = MAX_ZMX_CARDS;
  m_nMaxFrames = MAX_FRAMES;
  CFLinkRouter::Initialise();
}

CFLinkObject& CZMXRouter::CardObject(u8 frame, CardPlace place) {
  if (place.kind == CardKind::OUTPUT) return output_cards_[frame][place.index];
  if (place.kind == CardKind::INPUT) return input_cards_[frame][place.index];
  if (place.kind == CardKind::CROSSPOINT) return xpt_cards_[frame][place.index];
  ZMX_ASSERT(place.kind == CardKind::MONITOR);
  return monitor_cards_[frame][place.index];
}

u8 CZMXRouter::GetFLinkAddress(u8 CardNumber) const {
  ZMX_ASSERT(CardNumber < sizeof(PHYSICAL_MAP));
  return PHYSICAL_MAP[CardNumber];
}

bool CZMXRouter::IdentifyCard(CFLinkObject& card) {
  if (card.HasValidCapability()) {
    trace_printf(TRACE_FLINK, "Card @ 0x%x has reported valid capability\n", card.GetCardNumber());
    return true;
  }
  const BoardType* type = find_board_type(card.GetBoardType());
  if (type == nullptr) {
    printf("Couldnt identify product. Board type = %d\n", card.GetBoardType());
    return false;
  }
  card.SetCapability(type->capability);
  card.SetName(type->name);
  return true;
}

// The other frame's own controllers configure its cards, and report them. A card that never left is loaded
// again all the same, but not announced: no departure came before it, and noise, which damages answers,
// would otherwise fill the log and the managers' traps.
void CZMXRouter::OnCardArrived(CFLinkObject& card) {
  const bool announced = card.IsNewArrival();
  if (announced) log_card_event("Arrived", card);
  card.Reset();
  if (card.GetFrame() == own_frame_) {
    if (IsConfigured()) {
      SendCardNetConfig(card);
      card.Configure();
    }
    if (announced) snmp_trap_card_presence(card.GetCardNumber() + 1U, true);
  }
  card.Service();
  if (GetActiveConfig().monitorCard) RefreshMonitorsOfCard(card);
}

void CZMXRouter::OnCardDeparted(CFLinkObject& card) {
  log_card_event("Departed", card);
  card_server_.ResetCard(card.GetFrame(), card.GetAddress());
  card.Reset();
  if (card.GetFrame() == own_frame_) snmp_trap_card_presence(card.GetCardNumber() + 1U, false);
}

void CZMXRouter::SendCardNetConfig(const CFLinkObject& card) const {
  const CZMXFrameConfig& config = GetActiveConfig();
  const u32 ip = config.cardIp[card.GetFrame()][card.GetAddress()];
  if (ip == 0) return;
  card.SendNetConfig(ip, netcfg_get_netmask(NETWORK_BACKPLANE_B), config.cardGateway,
                     netcfg_get_broadcast(NETWORK_BACKPLANE_B));
}

void CZMXRouter::RefreshInputXpts(u16 first_input, u16 last_input) {
  const XptLock hold;
  for (u16 destination = 0; destination < GetActiveConfig().OutputSize; ++destination) {
    u16 source = 0;
    if (!multimaster_.GetXpt(destination, LEVEL_BIT_VIDEO, &source)) continue;
    if (source < first_input || source > last_input) continue;
    multimaster_.RefreshXpt(destination, LEVEL_VIDEO);
    multimaster_.RefreshXpt(destination, LEVEL_REDUNDANCY);
  }
}

void CZMXRouter::ActivateConfig() {
  active_config_ ^= 1;
  CZMXConfigManager::GetInstance().ConfigActivated();

  const RouterLock hold;
  m_nMaxFrames = GetActiveConfig().subFrameCount;
  ZMX_ASSERT(m_nMaxFrames <= MAX_FRAMES);
  RequestCardReinit();
  ApplyRedundancyDefaults();
  timing_planes_write(GetActiveConfig());
  multimaster_.ApplySwitchingReferences();
  ConfigureCardServer();
}

void CZMXRouter::ApplyRedundancyDefaults() {
  const RouterLock hold;
  redundancy_defaults_deferred_ = !multimaster_.IsSynced();
  if (redundancy_defaults_deferred_) return;

  const CZMXFrameConfig& config = GetActiveConfig();
  const u16 wanted =
      config.redundantXpts == CZMXFrameConfig::REDUNDANT_XPTS_AUTO ? MODE_AUTO_MAIN : MODE_MAN_MAIN;
  for (u16 output = 0; output < MAX_ZMX_TOTAL_OUTPUTS; ++output) {
    u16 mode = 0;
    if (has_redundant_route(config, output) || !multimaster_.GetXpt(output, LEVEL_BIT_REDUNDANCY, &mode))
      continue;
    if (mode != wanted && multimaster_.MM_SetXpt_SINGLE(output, wanted, LEVEL_REDUNDANCY))
      note_own_mode_take(output, wanted);
  }
}

void CZMXRouter::ConfigureCardServer() {
  const CZMXFrameConfig& config = GetActiveConfig();
  card_server_.SetCardGateway(config.cardGateway);
  for (u32 frame = 0; frame < MAX_FRAMES; ++frame) {
    for (u32 address = 0; address < CZmxCardServer::MAX_CARD_ADDR; ++address)
      card_server_.SetCardAddress(frame, address, config.cardIp[frame][address]);
  }
}

}  // namespace zmx
