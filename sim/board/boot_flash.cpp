/*
 * Simulates the pair of flash parts as a state machine driven by 32-bit writes. Write passes each
 * word to the handler chosen by expect_, and TakeCommand decides what reads will show and what the
 * next word means. Program and Erase both go through Operate, which checks the lock, sets the busy
 * deadline and applies injected faults. Contents change at once; only ready_at_, compared with the
 * engine's clock, makes an operation appear to take time. Place has to run before the first
 * access, because the out-of-range paths need base_.
 */
#include "sim/board/boot_flash.h"

#include <algorithm>
#include <utility>

namespace sim {
namespace {

constexpr u32 WINDOW = 0xF0000000;
constexpr u32 EARLY_WINDOW = 0xFE000000;

enum Command : u8 {
  LOCK = 0x01,
  SET_CONFIGURATION = 0x04,
  ERASE = 0x20,
  LOCK_DOWN = 0x2F,
  PROGRAM_WORD = 0x40,
  CLEAR_STATUS = 0x50,
  LOCK_SETUP = 0x60,
  READ_STATUS = 0x70,
  READ_IDENTIFIER = 0x90,
  READ_QUERY = 0x98,
  CONFIRM = 0xD0,
  PROGRAM_BUFFER = 0xE8,
  READ_ARRAY = 0xFF,
};
constexpr u8 NO_COMMAND = 0x00;

constexpr u8 READY = 0x80;
constexpr u8 ERASE_ERROR = 0x20;
constexpr u8 PROGRAM_ERROR = 0x10;
constexpr u8 BLOCK_LOCKED = 0x02;

constexpr unsigned BUFFER_EXPONENT = 5;  // Bytes in one part's buffer.
// Counts both parts together: 2 << 5 is 64 bytes on the bus, or 16 words.
constexpr u32 BUFFER_SIZE = 2 << BUFFER_EXPONENT;

// Shorter than in real parts: the firmware spins through them.
constexpr Time PROGRAM_TIME = 10us;
constexpr Time ERASE_TIME = 2ms;

constexpr unsigned ALL = 256;

// The index counts 32-bit words from the start of a block, so 'Q' at 0x10 is found at byte offset
// 0x40.
u16 query_byte(u32 index) {
  switch (index) {
    case 0x10:
      return 'Q';
    case 0x11:
      return 'R';
    case 0x12:
      return 'Y';
    case 0x2A:
      return BUFFER_EXPONENT;
    default:
      return 0;
  }
}

}  // namespace

BootFlash::BootFlash(Mpc8270& chip, const Store& contents, std::function<void()> cut_power)
    : chip_(chip), engine_(chip.engine()), contents_(contents), cut_power_(std::move(cut_power)) {
  words_.reserve(BUFFER_SIZE / 4);
  Reset();
}

void BootFlash::Place(bool early_board) {
  // The early window is nobody else's; the later one is where early boards have their registers at first.
  if (base_ == EARLY_WINDOW) chip_.bus().Unmap(EARLY_WINDOW, contents_.size());
  base_ = early_board ? EARLY_WINDOW : WINDOW;
  chip_.bus().Map(*base_, contents_.size(), *this);
  Reset();
}

// Contents, injected faults and counters survive. Clearing ready_at_ is what ends a NEVER_READY
// fault, and words_ may stay stale because each sequence refills it before use.
void BootFlash::Reset() {
  locks_.assign(contents_.size() / LOCK_GRANULE, Lock::LOCKED);
  output_ = Output::ARRAY;
  expect_ = Expect::COMMAND;
  errors_ = {};
  ready_at_ = {};
}

// Replaces any earlier fault. With `skipped` 2 and `count` 1, the third operation from now goes
// wrong; attempts on locked blocks do not count.
void BootFlash::Inject(Fault fault, unsigned skipped, unsigned count) {
  fault_ = fault;
  operations_before_fault_ = skipped;
  faults_left_ = count;
}

// The area of small blocks is exactly one large block long, so BlockStart can round down by the
// size on either side of it. For P3X, 0x50000 lies in the block at 0x40000, and 0x12000 in the one
// at 0x10000.
u32 BootFlash::BlockSize(u32 offset) const {
  const u32 large = parts_.family == Family::P3X ? 0x40000 : 0x20000;
  const u32 small = parts_.family == Family::P3X ? 0x10000 : 0x4000;
  return offset < large ? small : large;
}

// Swapped lanes exchange the two bytes within each half: 0x00890089 becomes 0x89008900. Doing it
// twice restores the word, so SeenByBoth uses it for the other direction.
u32 BootFlash::OnBus(u16 first, u16 second) const {
  const u32 word = u32{first} << 16 | second;
  return parts_.swapped_lanes ? (word & 0x00FF00FF) << 8 | (word >> 8 & 0x00FF00FF) : word;
}

// Gives nothing unless both parts were sent the same half. With swapped lanes 0x20002000 is seen
// as 0x0020.
std::optional<u16> BootFlash::SeenByBoth(u32 value) const {
  const auto half = static_cast<u16>(value);
  if (value >> 16 != half) return std::nullopt;
  return static_cast<u16>(OnBus(0, half));
}

u32 BootFlash::Read(u32 offset, unsigned bytes) {
  if (offset + bytes > contents_.size()) return chip_.nothing().Read(*base_ + offset, bytes);
  if (output_ == Output::ARRAY) return load_be(&contents_[offset], bytes);
  // The answer fills the first four bytes and the rest stay zero, so a four-byte read at offset %
  // 4 == 2 takes two bytes of answer and two zeros.
  std::array<u8, 8> word{};
  store_be(word.data(), 4, Answer(offset));
  return load_be(&word[offset % 4], bytes);
}

u32 BootFlash::Answer(u32 offset) const {
  const u32 index = (offset - BlockStart(offset)) / 4;
  if (output_ == Output::QUERY)
    return OnBus(query_byte(index), parts_.queries_differ ? 0 : query_byte(index));
  if (output_ == Output::IDENTIFIER) {
    // The index restarts in each block, so every block repeats the codes, and its third word tells
    // whether that block is locked.
    const std::array<u16, 3> codes = {parts_.maker, parts_.device, IsLocked(offset)};
    return index < codes.size() ? OnBus(codes[index], codes[index]) : 0;
  }
  // While busy the whole status is zero, which hides the error bits along with READY.
  return engine_.now() < ready_at_ ? 0 : OnBus(READY | errors_[0], READY | errors_[1]);
}

void BootFlash::Write(u32 offset, unsigned bytes, u32 value) {
  if (bytes != 4 || offset % 4 != 0 || offset >= contents_.size())
    return chip_.nothing().Write(*base_ + offset, bytes, value);
  // Everything written during an operation is dropped, even a request for another output.
  if (engine_.now() < ready_at_) return;

  const std::optional<u16> half = SeenByBoth(value);
  // Halves that differ become NO_COMMAND, which no handler accepts. Only the low byte of equal
  // halves counts.
  const auto command = static_cast<u8>(half.value_or(NO_COMMAND));
  // The state falls back to COMMAND before the handler runs, so a handler has to set expect_ again
  // to continue a sequence, and a refusal ends it.
  switch (std::exchange(expect_, Expect::COMMAND)) {
    case Expect::COMMAND:
      return TakeCommand(offset, command);
    case Expect::WORD:
      // Data is kept as it was on the bus, since the two parts may be given different halves.
      words_.assign(1, {offset, value});
      return Program();
    case Expect::ERASE_CONFIRM:
      return command == CONFIRM ? Erase(offset) : RefuseSequence();
    case Expect::LOCK_KIND:
      return ChangeLock(offset, command);
    case Expect::BUFFER_COUNT:
      return TakeBufferCount(half);
    case Expect::BUFFER_WORD:
      return TakeBufferWord(offset, value);
    case Expect::BUFFER_CONFIRM:
      return command == CONFIRM ? Program() : RefuseSequence();
  }
}

void BootFlash::TakeCommand(u32 offset, u8 command) {
  const bool p3x = parts_.family == Family::P3X;
  // Returns before output_ is touched, so clearing the errors does not change what reads show.
  if (command == CLEAR_STATUS) {
    errors_ = {};
    return;
  }
  output_ = Output::STATUS;
  if (command == READ_ARRAY) {
    output_ = Output::ARRAY;
  } else if (command == READ_IDENTIFIER) {
    output_ = Output::IDENTIFIER;
  } else if (command == READ_QUERY) {
    output_ = Output::QUERY;
  } else if (command == PROGRAM_WORD) {
    expect_ = Expect::WORD;
  } else if (command == ERASE) {
    expect_ = Expect::ERASE_CONFIRM;
  } else if (command == LOCK_SETUP) {
    expect_ = Expect::LOCK_KIND;
  } else if (command == PROGRAM_BUFFER && p3x) {
    expect_ = Expect::BUFFER_COUNT;
    // Rounds down to 64 bytes: an offset of 0x1278 gives a buffer at 0x1240.
    buffer_start_ = offset - offset % BUFFER_SIZE;
  } else if (command != READ_STATUS) {
    RefuseSequence();
  }
}

void BootFlash::TakeBufferCount(std::optional<u16> count) {
  // The count is sent as one less than the number of words, so 15 means 16 and 16 is refused.
  if (!count || *count >= BUFFER_SIZE / 4) return RefuseSequence();
  words_expected_ = *count + 1u;
  words_.clear();
  expect_ = Expect::BUFFER_WORD;
}

void BootFlash::TakeBufferWord(u32 offset, u32 value) {
  // The subtraction is unsigned, so an offset below the buffer wraps to a huge value and this one
  // test covers both ends.
  if (offset - buffer_start_ >= BUFFER_SIZE) return RefuseSequence();
  words_.push_back({offset, value});
  expect_ = words_.size() < words_expected_ ? Expect::BUFFER_WORD : Expect::BUFFER_CONFIRM;
}

void BootFlash::ChangeLock(u32 offset, u8 kind) {
  if (kind == SET_CONFIGURATION) return;
  if (kind != LOCK && kind != LOCK_DOWN && kind != CONFIRM) return RefuseSequence();
  // A large block uses only the entry of its first granule: for P3X, 0x50000 maps to entry 16.
  // IsLocked computes the same index.
  Lock& lock = locks_[BlockStart(offset) / LOCK_GRANULE];
  if (lock != Lock::DOWN) lock = kind == CONFIRM ? Lock::OPEN : kind == LOCK ? Lock::LOCKED : Lock::DOWN;
}

void BootFlash::RefuseSequence() {
  for (u8& bits : errors_) bits |= ERASE_ERROR | PROGRAM_ERROR;
}

template <typename Change>
void BootFlash::Operate(u32 offset, u8 error_bit, Time duration, Change change) {
  // Testing one offset is enough for a whole buffer, as its 64 aligned bytes never cross a block
  // boundary.
  if (IsLocked(offset)) {
    for (u8& bits : errors_) bits |= error_bit | BLOCK_LOCKED;
    return;
  }
  ++operations_;
  ready_at_ = engine_.now() + duration;
  if (faults_left_ == 0 || operations_before_fault_ > 0) {
    if (operations_before_fault_ > 0) --operations_before_fault_;
    return change(ALL);
  }

  if (faults_left_ != FOR_GOOD) --faults_left_;
  change(engine_.random().Below(ALL + 1));
  // The parts take turns, by the parity of the operation's number.
  if (fault_ == Fault::ERROR) errors_[operations_ % 2] |= error_bit;
  if (fault_ == Fault::NEVER_READY) ready_at_ = NEVER;
  // Comes last because the callback may reset this model, and nothing here should then overwrite
  // the fresh state.
  if (fault_ == Fault::POWER_CUT) cut_power_();
}

void BootFlash::Program() {
  Operate(words_.front().offset, PROGRAM_ERROR, PROGRAM_TIME, [&](unsigned share) {
    for (const Word& word : words_) {
      // Only bits picked by SomeBits can be cleared. Writing 0x0F over 0xFF with a pick of 0x3C
      // gives 0xFF & (0x0F | 0xC3), which is 0xCF.
      for (unsigned i = 0; i < 4; ++i)
        contents_[word.offset + i] &= static_cast<u8>(word.value >> (24 - 8 * i) | ~SomeBits(share));
    }
  });
}

void BootFlash::Erase(u32 offset) {
  Operate(offset, ERASE_ERROR, ERASE_TIME, [&](unsigned share) {
    ++erases_;
    const std::span<u8> block = contents_.bytes().subspan(BlockStart(offset), BlockSize(offset));
    if (share == ALL) return void(std::ranges::fill(block, 0xFF));
    for (u8& byte : block) {
      // An interrupted erase sets some of the missing bits: 0x0F with a pick of 0x30 becomes 0x3F.
      // Erased bytes are skipped and use up no random number.
      if (byte != 0xFF) byte |= SomeBits(share);
    }
  });
}

// Each of the eight bits compares its own byte of one random number with `share`, so a share of 64
// sets each bit about one time in four, and 0 sets none.
u8 BootFlash::SomeBits(unsigned share) {
  if (share == ALL) return 0xFF;
  u64 dice = engine_.random().Next();
  unsigned bits = 0;
  for (unsigned bit = 0; bit < 8; ++bit, dice >>= 8) bits = bits << 1 | ((dice & 0xFF) < share);
  return static_cast<u8>(bits);
}

}  // namespace sim
