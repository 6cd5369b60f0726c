#include "router/cards/flink_router.h"

#include "kernel/print.h"
#include "router/cards/router_locks.h"
#include "router/flink/link.h"

namespace zmx {

void CFLinkRouter::Initialise() {
  ZMX_ASSERT(m_nMaxFLinkCard < MAX_FLINK_CARD);
  ZMX_ASSERT(m_nMaxFrames <= MAX_FRAMES);
  InitCards();
}

// The slots of a frame that is not in use too: it may have been, and must keep no card.
void CFLinkRouter::InitCards() {
  poll_frame_ = 0;
  poll_card_ = 0;
  for (u8 frame = 0; frame < MAX_FRAMES; ++frame) {
    for (u8 number = 0; number < m_nMaxFLinkCard; ++number)
      cards_[frame][number]->Init(frame, GetFLinkAddress(number), number, this);
  }
  SetLink(link_);
}

void CFLinkRouter::SetLink(CardLink link) {
  link_ = link;
  for (const auto& frame : cards_) {
    for (CFLinkObject* card : std::span(frame).first(m_nMaxFLinkCard)) card->SetLink(link);
  }
}

bool CFLinkRouter::Send(std::span<const u8> request, std::span<u8> reply, u32 timeout_ms) const {
  if (link_.relay != nullptr) {
    puts("CFLinkRouter::Send not supported");
    return false;
  }
  return flink_transact(request, reply, timeout_ms, !reply.empty());
}

bool CFLinkRouter::ActivatePendingConfig() {
  // A load holds the lock for as long as it reads its file, and the poll must not wait for that.
  if (!new_config_pending_) return false;

  const ConfigLock hold;
  if (!new_config_pending_) return false;  // A new load has withdrawn it meanwhile.
  new_config_pending_ = false;
  ActivateConfig();
  return true;
}

void CFLinkRouter::CheckNewConfig() {
  if (ActivatePendingConfig()) puts("activated new config");
}

u16 CFLinkRouter::Service() {
  CheckNewConfig();
  if (reinit_cards_) {
    reinit_cards_ = false;
    InitCards();
    flink_clear_activity();
  }

  u16 status = PollNextCard();
  if (AdvanceCursor()) {
    status |= STATUS_PASS_COMPLETED;
    GetStatus();
  }

  if (clear_departures_) {
    clear_departures_ = false;
    departures_ = {};
  }
  CountDownToSettled((status & STATUS_PRESENCE_CHANGED) != 0 && (status & STATUS_PRESENT) != 0);
  return status;
}

u16 CFLinkRouter::PollNextCard() {
  CFLinkObject& card = *cards_[poll_frame_][poll_card_];
  const u16 status = card.Poll();
  if ((status & STATUS_PRESENCE_CHANGED) == 0) return status;

  if ((status & STATUS_PRESENT) != 0) {
    OnCardArrived(card);
  } else {
    OnCardDeparted(card);
    ++departures_[poll_frame_][poll_card_];
  }
  return status;
}

// True when it has left a frame.
bool CFLinkRouter::AdvanceCursor() {
  if (++poll_card_ < m_nMaxFLinkCard) return false;
  poll_card_ = 0;
  if (++poll_frame_ >= m_nMaxFrames) poll_frame_ = 0;
  return true;
}

void CFLinkRouter::GetStatus() {
  u16 summary = 0;
  for (const auto& frame : std::span(cards_).first(m_nMaxFrames)) {
    for (const CFLinkObject* card : std::span(frame).first(m_nMaxFLinkCard))
      summary |= card->IsPresent() ? card->GetStatusWord() : u16{STATUS_CARD_ABSENT};
  }
  const CardLock hold;
  status_summary_ = summary;
}

void CFLinkRouter::CountDownToSettled(bool card_arrived) {
  if (polls_until_settled_ != 0) {
    if (--polls_until_settled_ == 0) OnPollSettled();
  } else if (card_arrived) {
    polls_until_settled_ = m_nMaxFLinkCard * m_nMaxFrames;
  }
}

CFLinkObject* CFLinkRouter::FindCard(u32 frame, u32 card_number) const {
  return frame < MAX_FRAMES && card_number < m_nMaxFLinkCard ? cards_[frame][card_number] : nullptr;
}

const CFLinkObject* CFLinkRouter::PresentCard(u32 card_number) const {
  const CFLinkObject* card = FindCard(own_frame_, card_number);
  return card != nullptr && card->IsPresent() ? card : nullptr;
}

u16 CFLinkRouter::GetCardDepartures(u32 card_number) const {
  return FindCard(own_frame_, card_number) != nullptr ? departures_[own_frame_][card_number] : 0;
}

u16 CFLinkRouter::GetCardType(u32 card_number) const {
  const CFLinkObject* card = PresentCard(card_number);
  return card != nullptr ? card->GetBoardType() : 0;
}

const char* CFLinkRouter::GetCardName(u32 card_number) const {
  const CFLinkObject* card = PresentCard(card_number);
  return card != nullptr ? card->GetName() : "";
}

std::optional<CardNetSettings> CFLinkRouter::GetCardNetSettings(u32 card_number) const {
  const CFLinkObject* card = PresentCard(card_number);
  return card != nullptr ? card->GetNetSettings() : std::nullopt;
}

bool CFLinkRouter::SendCardTrapAddress(u32 card_number, u32 address) const {
  const CFLinkObject* card = PresentCard(card_number);
  return card != nullptr && card->SendTrapAddress(address);
}

bool CFLinkRouter::ClearCardTrapAddress(u32 card_number, u16 number) const {
  const CFLinkObject* card = PresentCard(card_number);
  return card != nullptr && card->ClearTrapAddress(number);
}

}  // namespace zmx
