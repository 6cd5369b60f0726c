/*
 * Models the card as a set of registers, a status byte and a one-sector buffer, all paced by a
 * single timer. Writing the command register calls BeBusy, and when the timer fires FinishStep
 * carries out the pending step and usually raises the interrupt. The host then moves the sector
 * through ReadData or WriteData, and its last word starts the next step. Sector data goes straight
 * between the buffer and the store, at the position held in sector_.
 */
#include "sim/board/compact_flash.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace sim {
namespace {

// One index can mean different registers for reading and writing: 1 is ERROR or FEATURES, 7 is
// STATUS or COMMAND. COUNT follows ERROR and so is 2.
enum RegisterIndex : unsigned {
  FEATURES = 1,
  ERROR = 1,
  COUNT,
  LBA_LOW,
  LBA_MID,
  LBA_HIGH,
  DEVICE,
  COMMAND,
  STATUS = 7
};

enum Command : u8 {
  READ_SECTORS = 0x20,
  WRITE_SECTORS = 0x30,
  IDLE = 0x97,
  IDENTIFY = 0xEC,
  SET_FEATURES = 0xEF,
};

constexpr u8 BSY = 0x80;
constexpr u8 READY = 0x50;
constexpr u8 DRQ = 0x08;
constexpr u8 ERR = 0x01;

constexpr u8 UNCORRECTABLE = 0x40;
constexpr u8 ID_NOT_FOUND = 0x10;
constexpr u8 ABORTED = 0x04;
constexpr u8 DIAGNOSTICS_PASSED = 0x01;

constexpr u8 CONTROL_RESET = 0x04;
constexpr u8 CONTROL_NO_INTERRUPT = 0x02;
constexpr u8 DEVICE_LBA = 0x40;
constexpr u8 DEVICE_LBA_TOP_BITS = 0x0F;  // Bits 24-27 of the sector's number.
constexpr u8 FEATURE_TRANSFER_MODE = 0x03;

constexpr u16 HEADS = 4;
constexpr u16 SECTORS_PER_TRACK = 32;
constexpr Time BUSY_TIME = 20us;

// Counts a switch down. True, once, when it has run out.
bool runs_out(std::optional<unsigned>& left) {
  // Set to 2, it gives false twice and true on the third call, then is unset. The value that wraps
  // below zero is discarded by the reset.
  if (!left || (*left)-- > 0) return false;
  left.reset();
  return true;
}

}  // namespace

CompactFlash::CompactFlash(Engine& engine, const Store& contents, std::function<void()> cut_power)
    : contents_(contents), cut_power_(std::move(cut_power)), busy_(engine, [this] { FinishStep(); }) {
  Reset();
}

void CompactFlash::SetBadSector(u32 sector, bool bad) {
  if (bad) {
    bad_sectors_.insert(sector);
  } else {
    bad_sectors_.erase(sector);
  }
}

// Only stops faults to come: an error already reported stays, and an interrupt withheld while
// stuck is not made up for.
void CompactFlash::Heal() {
  bad_sectors_.clear();
  writes_before_cut_.reset();
  writes_before_error_.reset();
  interrupts_to_lose_ = 0;
  stuck_ = refuses_features_ = false;
}

// Cancelling the timer drops the step in progress, so a sector still waiting to be written never
// reaches the store. Injected faults stay in force.
void CompactFlash::Reset() {
  busy_.Cancel();
  registers_ = {};
  // Together with zeros in the other address registers, this is the signature an ATA disk shows
  // after a reset.
  registers_[COUNT] = registers_[LBA_LOW] = 1;
  status_ = READY;
  error_ = DIAGNOSTICS_PASSED;
  in_reset_ = interrupt_disabled_ = false;
  transfer_mode_.reset();
  SetInterrupt(false);
}

u8 CompactFlash::AlternateStatus() const {
  if (!present()) return FLOATING_BUS;
  return stuck_ ? BSY : status_;
}

u8 CompactFlash::ReadRegister(unsigned index) {
  const u8 status = AlternateStatus();
  if (index == STATUS) SetInterrupt(false);
  // While the card is busy, or missing, every register reads as the status.
  if (index == STATUS || !present() || (status & BSY)) return status;
  return index == ERROR ? error_ : registers_.at(index);
}

void CompactFlash::WriteRegister(unsigned index, u8 value) {
  // This also covers an empty socket: FLOATING_BUS is 0x7F, which has the DRQ bit set, so nothing
  // is stored.
  if (AlternateStatus() & (BSY | DRQ)) return;
  registers_.at(index) = value;
  if (index != COMMAND) return;
  error_ = 0;
  SetInterrupt(false);
  BeBusy(Step::COMMAND);
}

void CompactFlash::WriteControl(u8 value) {
  const bool reset = (value & CONTROL_RESET) != 0;
  if (reset) {
    Reset();
    // Replaces the READY that Reset left. No timer runs while the bit is held; clearing it starts
    // the RESET step, which ends without an interrupt.
    status_ = BSY;
  } else if (in_reset_) {
    BeBusy(Step::RESET);
  }
  // Both flags are stored after Reset, which would otherwise clear them.
  in_reset_ = reset;
  interrupt_disabled_ = (value & CONTROL_NO_INTERRUPT) != 0;
  // Called even if interrupt_ has not changed, since the disable bit alone can change what
  // interrupt() returns.
  if (listener_) listener_();
}

u16 CompactFlash::ReadData() {
  // Out of turn, or during a write command, the bus reads 0xFF7F.
  if (!(status_ & DRQ) || registers_[COMMAND] == WRITE_SECTORS) return 0xFF00 | FLOATING_BUS;
  const auto word = static_cast<u16>(load_be(&buffer_[buffer_position_], 2));
  buffer_position_ += 2;
  if (buffer_position_ == SECTOR_SIZE) {
    status_ &= ~DRQ;
    ++sector_;
    // An error ends the transfer here, however many sectors are left. The count is lowered first
    // in either case.
    if (--sectors_left_ > 0 && !(status_ & ERR)) BeBusy(Step::READ_SECTOR);
  }
  return word;
}

void CompactFlash::WriteData(u16 value) {
  if (!(status_ & DRQ) || registers_[COMMAND] != WRITE_SECTORS) return;
  store_be(&buffer_[buffer_position_], 2, value);
  buffer_position_ += 2;
  if (buffer_position_ < SECTOR_SIZE) return;
  // The cut comes before the WRITE_SECTOR step, so the sector just received is lost and the store
  // keeps its old data.
  if (runs_out(writes_before_cut_)) return cut_power_();
  BeBusy(Step::WRITE_SECTOR);
}

void CompactFlash::BeBusy(Step step) {
  // Overwrites the whole status, which also removes DRQ and ERR.
  status_ = BSY;
  step_ = step;
  busy_.After(BUSY_TIME);
}

void CompactFlash::FinishStep() {
  // Set before the step runs, because the handlers only add DRQ or ERR to it.
  status_ = READY;
  switch (step_) {
    case Step::RESET:
      return;
    case Step::COMMAND:
      Execute();
      // A write asks for its first sector without an interrupt.
      if (registers_[COMMAND] == WRITE_SECTORS && (status_ & DRQ)) return;
      // A write that was refused has no DRQ and does get here, so the host is interrupted for the
      // error.
      break;
    case Step::READ_SECTOR:
      ReadSector();
      break;
    case Step::WRITE_SECTOR:
      WriteSector();
      break;
  }
  if (interrupts_to_lose_ > 0) {
    --interrupts_to_lose_;
  } else if (!stuck_) {
    SetInterrupt(true);
  }
}

void CompactFlash::Execute() {
  switch (registers_[COMMAND]) {
    case READ_SECTORS:
    case WRITE_SECTORS:
      return StartTransfer();
    case IDENTIFY:
      return Identify();
    case IDLE:
      return;
    case SET_FEATURES:
      if (refuses_features_ || registers_[FEATURES] != FEATURE_TRANSFER_MODE) return Fail(ABORTED);
      transfer_mode_ = registers_[COUNT];
      return;
    default:
      return Fail(ABORTED);
  }
}

void CompactFlash::StartTransfer() {
  if (!(registers_[DEVICE] & DEVICE_LBA)) return Fail(ABORTED);
  // Device 0x41 with high, mid and low bytes 2, 3 and 4 gives sector 0x01020304.
  sector_ = static_cast<u32>(registers_[DEVICE] & DEVICE_LBA_TOP_BITS) << 24 |
            u32{registers_[LBA_HIGH]} << 16 | u32{registers_[LBA_MID]} << 8 | registers_[LBA_LOW];
  // A count of zero stands for 256, the one length the register cannot hold.
  sectors_left_ = registers_[COUNT] != 0 ? registers_[COUNT] : 256;
  // The whole range is checked before any data moves: on a card of 1000 sectors, two from 999 are
  // refused. A 28-bit number plus 256 cannot overflow.
  if (sector_ + sectors_left_ > sector_count()) return Fail(ID_NOT_FOUND);
  return registers_[COMMAND] == READ_SECTORS ? ReadSector() : AwaitData();
}

void CompactFlash::ReadSector() {
  ++sectors_read_;
  std::ranges::copy(Sector(), buffer_.begin());
  AwaitData();
  if (!bad_sectors_.contains(sector_)) return;

  // As a real card does, it offers the flawed data, and takes no command until that has been read.
  buffer_.fill(0xBD);
  Fail(UNCORRECTABLE);
}

void CompactFlash::WriteSector() {
  // The countdown is evaluated first, so a write to a bad sector uses up one of its steps too.
  // Failing without AwaitData abandons the remaining sectors.
  if (runs_out(writes_before_error_) || bad_sectors_.contains(sector_)) return Fail(UNCORRECTABLE);
  ++sectors_written_;
  std::ranges::copy(buffer_, Sector().begin());
  ++sector_;
  if (--sectors_left_ > 0) AwaitData();
}

void CompactFlash::Identify() {
  std::array<u16, SECTOR_SIZE / 2> words{};
  // Packs two characters to a word, the first in the high byte, and pads with spaces: "1.0"
  // becomes 0x312E, 0x3020 and then blanks.
  const auto set_text = [&](size_t first, size_t count, std::string_view text) {
    const auto letter = [&](size_t i) { return i < text.size() ? text[i] : ' '; };
    for (size_t i = 0; i < count; ++i)
      words[first + i] = static_cast<u16>(letter(2 * i) << 8 | letter(2 * i + 1));
  };
  words[0] = 0x848A;  // A compact flash.
  // Cylinders for the older addressing, so 1000000 sectors give 7812. The limit does not affect
  // words 60 and 61, which hold the full count.
  words[1] = static_cast<u16>(std::clamp<u32>(sector_count() / (HEADS * SECTORS_PER_TRACK), 1, 16383));
  words[3] = HEADS;
  words[6] = SECTORS_PER_TRACK;
  set_text(10, 10, "            CF000001");
  set_text(23, 4, "1.0");
  set_text(27, 20, "ZMX SIMULATED CARD");
  words[47] = 0x8001;  // One sector for each interrupt.
  words[49] = 0x0200;  // LBA.
  words[53] = 0x0003;  // Words 54-58 and 64-70 are valid.
  words[60] = static_cast<u16>(sector_count());
  words[61] = static_cast<u16>(sector_count() >> 16);
  words[63] = 0x0007;                                   // Multiword DMA up to mode 2.
  words[64] = 0x0003;                                   // PIO modes 3 and 4.
  words[65] = words[66] = words[67] = words[68] = 120;  // Cycle times, in nanoseconds.

  // Identify words travel low byte first, while ReadData loads the high byte first, so 0x848A is
  // stored as 8A 84.
  for (size_t i = 0; i < words.size(); ++i) store_be(&buffer_[2 * i], 2, __builtin_bswap16(words[i]));
  // Makes ReadData stop after this buffer instead of going on to read a sector.
  sectors_left_ = 1;
  AwaitData();
}

void CompactFlash::AwaitData() {
  status_ |= DRQ;
  buffer_position_ = 0;
}

void CompactFlash::Fail(u8 error) {
  status_ |= ERR;
  error_ = error;
}

// Tells the listener only about real changes of level.
void CompactFlash::SetInterrupt(bool asserted) {
  if (std::exchange(interrupt_, asserted) != asserted && listener_) listener_();
}

}  // namespace sim
