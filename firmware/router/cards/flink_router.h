// The abstract router: a table of card objects that is polled one card at a time, and the hand-over of a new
// frame configuration. What the cards are, and what follows when one comes or goes, is the subclass's.
//
// `Initialise` and `Service` belong to the F-Link thread. The queries are for any thread, without a lock.
#pragma once

#include "router/cards/flink_object.h"
#include "router/cards/xpt_card.h"

namespace zmx {

class CFLinkRouter : Pinned {
 public:
  void SetLink(CardLink link);

  // Takes up a pending configuration, then polls the next card. Returns its `CardStatus` bits.
  u16 Service();

  // Only the first of the two, for a controller on standby.
  void CheckNewConfig();

  // One raw exchange; without a reply buffer, it does not wait. Only the F-Link can carry it.
  bool Send(std::span<const u8> request, std::span<u8> reply = {}, u32 timeout_ms = 0) const;

  // For the configuration manager, under the configuration lock.
  void SetNewConfigPending() { new_config_pending_ = config_received_ = true; }
  void ClearNewConfigPending() { new_config_pending_ = false; }
  bool IsConfigured() const { return config_received_; }

  // Both take effect at the next service.
  void RequestCardReinit() { reinit_cards_ = true; }
  void RequestCardInfoReset() { clear_departures_ = true; }

  u8 GetFrameNumber() const { return own_frame_; }
  u8 GetFrameCount() const { return m_nMaxFrames; }
  u16 GetStatusSummary() const { return status_summary_; }

  // The cards of this controller's own frame. A number without a slot is answered as an empty one.
  bool IsCardPresent(u32 card_number) const { return PresentCard(card_number) != nullptr; }
  u16 GetCardDepartures(u32 card_number) const;
  u16 GetCardType(u32 card_number) const;
  const char* GetCardName(u32 card_number) const;
  std::optional<CardNetSettings> GetCardNetSettings(u32 card_number) const;
  bool SendCardTrapAddress(u32 card_number, u32 address) const;
  bool ClearCardTrapAddress(u32 card_number, u16 number) const;

  // What the card objects ask of their owner.
  virtual const CZMXFrameConfig& GetActiveConfig() const = 0;
  virtual bool IdentifyCard(CFLinkObject& card) = 0;
  virtual u16 GetMinDestination() const = 0;
  virtual u16 GetMaxDestination() const = 0;
  virtual void RefreshInputXpts(u16 first_input, u16 last_input) = 0;
  virtual void RefreshOutputXpts(u16 first_output, u16 last_output) = 0;
  virtual void SetOutputCapabilities(u16 nOutputCardStart, tOutputCapability capability) = 0;
  virtual u8 GetTemperatureTolerance() const = 0;
  virtual XptFanPresets GetXptFanPresets() const = 0;
  virtual CardNetSettings GetConfiguredNetSettings(u8 frame, u8 card_number) = 0;

 protected:
  CFLinkRouter() = default;
  ~CFLinkRouter() = default;

  virtual u8 GetFLinkAddress(u8 CardNumber) const = 0;
  virtual void ActivateConfig() = 0;  // Under the configuration lock.
  virtual void OnCardArrived(CFLinkObject& card) = 0;
  virtual void OnCardDeparted(CFLinkObject& card) = 0;

  // A whole pass has followed the first of a burst of arrivals.
  virtual void OnPollSettled() {}

  // Once the subclass has set the counts and filled the table.
  void Initialise();

  // False when no configuration was waiting.
  bool ActivatePendingConfig();

  // Null for a number without a slot.
  CFLinkObject* FindCard(u32 frame, u32 card_number) const;

  std::array<std::array<CFLinkObject*, MAX_FLINK_CARD>, MAX_FRAMES> cards_{};
  std::array<std::array<u16, MAX_FLINK_CARD>, MAX_FRAMES> departures_{};
  u8 m_nMaxFLinkCard = 0;
  u8 m_nMaxFrames = 0;
  u8 own_frame_ = 0;

 private:
  const CFLinkObject* PresentCard(u32 card_number) const;
  void InitCards();
  u16 PollNextCard();
  bool AdvanceCursor();
  void GetStatus();
  void CountDownToSettled(bool card_arrived);

  CardLink link_;
  u8 poll_frame_ = 0;
  u8 poll_card_ = 0;
  u16 status_summary_ = 0;
  u16 polls_until_settled_ = 0;
  bool new_config_pending_ = false;
  bool config_received_ = false;
  bool reinit_cards_ = false;
  bool clear_departures_ = false;
};

}  // namespace zmx
