// A card object's life: found by a query, identified, read at every poll, and lost after five failed reads.
#include "router/cards/flink_object.h"

#include "kernel/trace.h"
#include "router/cards/card_registers.h"
#include "router/cards/flink_router.h"

namespace zmx {
namespace {

constexpr u8 MAX_RETRIES = 4;
constexpr u16 STORED_STATUS_BITS = 0x3F00;
constexpr u16 UNKNOWN_IDENTITY_WORD = 255;

constexpr u16 BOARD_TYPE = 1;

enum CapabilityRegister : u16 {
  CLASS = 1,
  STANDARDS,
  INPUTS_HIGH,
  INPUTS_LOW,
  OUTPUTS_HIGH,
  OUTPUTS_LOW,
  OPTION,
  NAME,
  WIDTH = NAME + CFLinkObject::NAME_LENGTH,
};

}  // namespace

void CFLinkObject::Init(u8 frame, u8 address, u8 card_number, CFLinkRouter* owner) {
  frame_ = frame;
  address_ = address;
  card_number_ = card_number;
  owner_ = owner;
  link_ = {};
  last_present_ = false;
  restart_unheard_ = false;
  new_arrival_ = false;
  SetPresent(false);
  Reset();
}

const CZMXFrameConfig& CFLinkObject::config() const { return owner().GetActiveConfig(); }

void CFLinkObject::SetName(const char* name) {
  if (name != nullptr) name_.Assign(name);
}

u16 CFLinkObject::Poll() {
  if (!IsPolled()) return GetStatus(false);
  return GetStatus(identified_ ? ReadWithRetries() : Discover());
}

// A card whose board identity was lost on the link comes here again, or it would never be read.
bool CFLinkObject::Discover() {
  const std::optional<Answer> answer = Query();
  if (!answer) {
    // A card tells of a restart only once, and a damaged answer may have been the one.
    restart_unheard_ = true;
    return false;
  }
  if (answer == Answer::NONE) return SetPresent(false);

  trace_printf(TRACE_FLINK, "card found %d frame %d\n", card_number_, frame_);
  const bool seen_gone = !present_;
  if (!SetPresent(true)) return false;
  // It holds nothing of an earlier download, or may hold nothing: either way it is loaded again.
  if (answer == Answer::RESTARTED || restart_unheard_) last_present_ = false;
  new_arrival_ = seen_gone || answer == Answer::RESTARTED;
  restart_unheard_ = false;
  return true;
}

bool CFLinkObject::ReadWithRetries() {
  const bool ok = ReadPeriodic();
  ++polls_since_found_;
  if (ok) {
    retries_ = 0;
    return true;
  }
  if (retries_ == MAX_RETRIES) {
    SetPresent(false);
    return false;
  }
  ++retries_;
  trace_printf(TRACE_FLINK, "retry %s %d frame %d\n", kind_, card_number_, frame_);
  return true;
}

// False when a card that has answered turns out to be of no use.
bool CFLinkObject::SetPresent(bool present) {
  present_ = present;
  polls_since_found_ = 0;
  retries_ = 0;
  if (!present) {
    identified_ = false;
    identity_ = {0, UNKNOWN_IDENTITY_WORD, UNKNOWN_IDENTITY_WORD, UNKNOWN_IDENTITY_WORD};
    capability_valid_ = false;
    capability_ = {};
    name_.Clear();
    return true;
  }

  const bool capability_read = ReadCapability();
  decltype(identity_) identity{};
  identified_ = ReadBlock(REG_TYPE_BOARD, BOARD_TYPE, identity);
  if (identified_) identity_ = identity;
  if (capability_read || identified_) {
    ReadName();
    if (owner().IdentifyCard(*this)) return true;
  }
  SetPresent(false);
  return false;
}

bool CFLinkObject::ReadCapability() {
  std::array<u16, WIDTH + 1> registers{};
  if (!ReadBlock(REG_TYPE_CAPABILITY, CLASS, std::span(registers).subspan(CLASS))) return false;

  const auto byte = [&](CapabilityRegister number) { return static_cast<u8>(registers[number]); };
  capability_ = {
      .inputs = static_cast<u16>(byte(INPUTS_HIGH) << 8 | byte(INPUTS_LOW)),
      .outputs = static_cast<u16>(byte(OUTPUTS_HIGH) << 8 | byte(OUTPUTS_LOW)),
      .card_class = byte(CLASS),
      .standards = byte(STANDARDS),
      .option = byte(OPTION),
      .width = byte(WIDTH),
  };
  capability_valid_ = capability_.IsUsable();
  return true;
}

void CFLinkObject::ReadName() {
  std::array<u16, NAME_LENGTH> registers{};
  if (!ReadBlock(REG_TYPE_CAPABILITY, NAME, registers)) return;
  name_.Clear();
  for (const u16 value : registers) {
    const auto character = static_cast<char>(value);
    if (character == '\0') break;
    name_.Append(character);
  }
}

u16 CFLinkObject::GetStatus(bool ok) {
  u16 status = 0;
  if (!ok) status |= STATUS_NO_VALID_ANSWER;
  if (present_ != last_present_) status |= STATUS_PRESENCE_CHANGED;
  if (present_) status |= STATUS_PRESENT;
  if (IsOverTemperature()) status |= STATUS_OVER_TEMPERATURE;
  last_present_ = present_;
  status_word_ = status & STORED_STATUS_BITS;
  return status;
}

}  // namespace zmx
