// What other threads ask the router about its cards, their signals and its configuration.
#include "board/panel/board_inputs.h"
#include "board/panel/reference_status.h"
#include "router/cards/router_locks.h"
#include "router/cards/signal_status.h"
#include "router/cards/zmx_router.h"
#include "router/take/entry_points.h"

namespace zmx {

u16 CZMXRouter::GetTemperature(u32 frame, u32 card_number) const {
  const CFLinkObject* card = FindCard(frame, card_number);
  return card != nullptr ? card->GetCardTemperature() : 0;
}

u16 CZMXRouter::GetTemperatureMax(u32 frame, u32 card_number) const {
  const CFLinkObject* card = FindCard(frame, card_number);
  return card != nullptr ? card->GetCardTemperatureMax() : 0;
}

TemperatureSample CZMXRouter::GetTemperatureSample(u32 frame, u32 card_number) const {
  const CFLinkObject* card = FindCard(frame, card_number);
  return card != nullptr ? card->GetCardTemperatureSample() : TemperatureSample{};
}

void CZMXRouter::SetMaxTemperature(u32 frame, u32 card_number, u16 maximum) {
  if (CFLinkObject* card = FindCard(frame, card_number)) card->SetCardTemperatureMax(maximum);
}

CFLinkZMXInput* CZMXRouter::FindInputCard(u16 input) {
  if (input >= MAX_ZMX_TOTAL_INPUTS) return nullptr;
  return &input_cards_[input / SIGNALS_PER_FRAME][input % SIGNALS_PER_FRAME / MAX_ZMXIO_INPUTS];
}

// Whichever frame serves an output, it is from the same place in it.
CFLinkZMXOutput* CZMXRouter::FindOutputCard(u16 output) {
  for (auto& frame : output_cards_) {
    CFLinkZMXOutput& card = frame[output % SIGNALS_PER_FRAME / MAX_ZMXIO_OUTPUTS];
    if (card.HasOutput(output)) return &card;
  }
  return nullptr;
}

CFLinkZMXOutput* CZMXRouter::FindDrivingOutputCard(u16 output) {
  const size_t frame = m_nMaxFrames > 1 && output >= SIGNALS_PER_FRAME ? 1 : 0;
  CFLinkZMXOutput& card = output_cards_[frame][output % SIGNALS_PER_FRAME / MAX_ZMXIO_OUTPUTS];
  return card.HasOutput(output) ? &card : nullptr;
}

bool CZMXRouter::IsOutputCardPresent(u16 output) {
  const CFLinkZMXOutput* card = FindDrivingOutputCard(output);
  return card != nullptr && card->IsPresent();
}

u16 CZMXRouter::GetOutputRateOf(u16 output) {
  const RouterLock hold;
  const CFLinkZMXOutput* card = FindDrivingOutputCard(output);
  return card != nullptr ? card->GetOutputRate(card->GetChannel(output)) : RATE_NO_CARD;
}

u16 CZMXRouter::GetInputRateOf(u16 input) {
  const RouterLock hold;
  const CFLinkZMXInput* card = FindInputCard(input);
  return card != nullptr ? card->GetInputRate(card->GetChannel(input)) : RATE_NO_CARD;
}

const char* active_system_name() {
  const CZMXRouter* router = published_router();
  return router != nullptr ? router->GetActiveConfig().systemName.c_str() : nullptr;
}

std::optional<u32> active_plane_reference(u32 plane) {
  const CZMXRouter* router = published_router();
  if (router == nullptr) return std::nullopt;
  return router->GetActiveConfig().GetTimingPlaneRef(plane);
}

}  // namespace zmx
