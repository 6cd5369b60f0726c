// The base of the objects that stand for the card slots: where the slot is, whether a card answers there and
// what it said of itself, and the requests by which the card classes talk to it.
//
// Polling and downloads belong to the F-Link thread. Other threads use the accessors, without a lock.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "base/assert.h"
#include "base/bounded_string.h"
#include "base/bytes.h"
#include "base/scope_guard.h"
#include "router/cards/card_capability.h"
#include "router/cards/frame_layout.h"

namespace zmx {

class CFLinkRouter;
class CFlinkRpcClient;
struct CZMXFrameConfig;

using time32_t = u32;  // Milliseconds of `tb_now_ms32`.

// The result of a poll.
enum CardStatus : u16 {
  STATUS_PRESENCE_CHANGED = 0x0001,
  STATUS_NO_VALID_ANSWER = 0x0002,
  STATUS_PASS_COMPLETED = 0x0004,  // Added by the router: that was the last card of a frame.
  STATUS_OVER_TEMPERATURE = 0x0100,
  STATUS_CARD_ABSENT = 0x0400,  // Only in the router's summary.
  STATUS_PRESENT = 0x4000,
};

// How requests reach the cards: over the F-Link, unless a relay is given.
struct CardLink {
  CFlinkRpcClient* relay = nullptr;
};

// Addresses with their most significant byte first.
struct CardNetSettings {
  std::array<u8, 4> ip{};
  std::array<u8, 4> mask{};
  std::array<u8, 4> gateway{};
  std::array<u8, 4> broadcast{};
  std::array<u8, 6> mac{};
};

struct TemperatureSample {
  static constexpr u16 NO_READING = 0;
  static constexpr u16 UNSAFE = 250;  // Too hot, or powered but not to be read: cool it at full speed.

  u16 value = NO_READING;
  time32_t time = 0;
};

// Register writes that wait to go over the relay in one call. The F-Link needs none: pass null.
using CardWriteBatch = BigEndianWriter;

class CFLinkObject : Pinned {
 public:
  static constexpr size_t NAME_LENGTH = 50;

  // Places the object, as an empty slot without a link.
  virtual void Init(u8 frame, u8 address, u8 card_number, CFLinkRouter* owner);
  void SetLink(CardLink link) { link_ = link; }

  // Looks for a card or takes its next reading. Returns `CardStatus` bits.
  u16 Poll();

  // A card that has arrived gets these three, in this order.
  virtual void Reset() = 0;      // Forgets what was read from the slot's last card.
  virtual bool Configure() = 0;  // Downloads the signal settings and timing planes.
  virtual void Service() {}      // Downloads the rest, and has the card's routes sent again.

  // In degrees Celsius. Only input and output cards have them.
  virtual u16 GetCardTemperature() const { return 0; }
  virtual u16 GetCardTemperatureMax() const { return 0; }
  virtual TemperatureSample GetCardTemperatureSample() const { return {}; }
  virtual void SetCardTemperatureMax(u16 /*maximum*/) {}

  u8 GetFrame() const { return frame_; }
  u8 GetAddress() const { return address_; }
  u8 GetCardNumber() const { return card_number_; }
  u8 GetIndex() const { return CARD_PLACES[card_number_].index; }  // Among the frame's cards of its kind.

  bool IsPresent() const { return present_; }
  // Whether the card that has just been found is news: its slot was seen empty, or it said it had restarted.
  // Otherwise it never left, and is loaded again only because a damaged answer may have hidden its restart.
  bool IsNewArrival() const { return new_arrival_; }
  bool HasValidCapability() const { return capability_valid_; }
  u16 GetBoardType() const { return identity_[0]; }
  const CardCapability& GetCapability() const { return capability_; }
  const char* GetName() const { return name_.c_str(); }
  u16 GetStatusWord() const { return status_word_; }

  void SetCapability(const CardCapability& capability) { capability_ = capability; }
  void SetName(const char* name);

  std::optional<u16> ReadReg(u8 space, u16 reg) const;
  bool ReadBlock(u8 space, u16 first, std::span<u16> values) const;  // A failure may leave any values.

  // Cards do not answer writes: true says only that the request was sent.
  bool WriteReg(u8 space, u16 reg, u16 value) const;
  bool WriteBlock(u8 space, u16 first, std::span<const u16> values) const;          // Not to an absent card.
  bool WriteRegOrQueue(u8 space, u16 reg, u16 value, CardWriteBatch* batch) const;  // Nor from standby.

  // Addresses as numbers: 10.0.0.1 is 0x0A000001.
  bool SendNetConfig(u32 ip, u32 mask, u32 gateway, u32 broadcast) const;
  bool SendTrapAddress(u32 address) const;
  bool ClearTrapAddress(u16 number) const;
  std::optional<CardNetSettings> GetNetSettings() const;

 protected:
  // `kind` is the class's short name in trace lines.
  explicit CFLinkObject(const char* kind) : kind_(kind) {}
  ~CFLinkObject() = default;

  // One step of the poll of an identified card. On success it publishes what it has read.
  virtual bool ReadPeriodic() = 0;
  virtual bool IsPolled() const { return true; }
  virtual bool IsOverTemperature() const { return false; }

  // For a class with two readings: true at the first poll after identification, and every second one.
  bool IsFirstReadingsTurn() const { return polls_since_found_ % 2 == 0; }

  // A card object does nothing for itself before the router has placed it.
  CFLinkRouter& owner() const {
    ZMX_ASSERT(owner_ != nullptr);
    return *owner_;
  }
  const CZMXFrameConfig& config() const;
  CFlinkRpcClient* relay() const { return link_.relay; }

  // One raw exchange. Only the F-Link can carry it.
  bool Send(std::span<const u8> request, std::span<u8> reply, u32 timeout_ms) const;

  // A block for another card of the same frame.
  bool WriteBlockTo(u8 address, u8 space, u16 first, std::span<const u16> values, u32 timeout_ms) const;

  // At most CARD_BLOCK_WORDS 16-bit words, each as its high and its low byte.
  bool WriteWords(u8 space, u16 first, std::span<const u16> words) const;

  // Downloads that several classes share.
  void WriteTimingPlanes() const;
  bool WriteTimingPlaneMaps(u16 output_count) const;
  bool WriteMonitorConfig() const;

 private:
  enum class Answer : u8 { NONE, KNOWN, RESTARTED };

  std::optional<Answer> Query() const;
  bool Discover();
  bool ReadWithRetries();
  bool SetPresent(bool present);
  bool ReadCapability();
  void ReadName();
  u16 GetStatus(bool ok);

  const char* kind_;
  CFLinkRouter* owner_ = nullptr;
  CardLink link_;
  u8 frame_ = 0;
  u8 address_ = 0;
  u8 card_number_ = 0;

  bool present_ = false;
  bool last_present_ = false;
  bool restart_unheard_ = false;  // A query's answer was damaged: the card may have restarted meanwhile.
  bool new_arrival_ = false;
  bool identified_ = false;
  u8 polls_since_found_ = 0;
  u8 retries_ = 0;
  u16 status_word_ = 0;

  bool capability_valid_ = false;
  CardCapability capability_;
  std::array<u16, 4> identity_{};  // The board type, and three words that only the card's maker reads.
  BoundedString<NAME_LENGTH> name_;
};

}  // namespace zmx
