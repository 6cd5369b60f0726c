/*
 * Models the bridge in two paths. Configuration cycles go through an address and a data register
 * to the function that Addressed() finds. Memory and I/O accesses arrive through Windows, and
 * Route() takes them through the processor windows, the outbound translation and each function's
 * BARs. Register writes rebuild the windows in Reconfigure() and drop the cached route, and an
 * access that finds no target goes to the chip's nothing().
 */
#include "sim/board/pci_bridge.h"

namespace sim {
namespace {

constexpr unsigned IDENTIFICATION = 0x00;
constexpr unsigned COMMAND = 0x04;
constexpr unsigned HEADER_TYPE = 0x0C;
constexpr unsigned FIRST_BAR = 0x10;
constexpr u32 COMMAND_IO = 0x1;
constexpr u32 COMMAND_MEMORY = 0x2;
constexpr u32 COMMAND_BITS = 0x357;

constexpr std::array<u32, 2> WINDOW_BASES = {0x101AC, 0x101B0};
constexpr std::array<u32, 2> WINDOW_MASKS = {0x101C4, 0x101C8};
constexpr u32 WINDOW_VALID = 0x1;
constexpr u32 WINDOW_ADDRESS_BITS = 0xFFFF8000;

constexpr u32 OUTBOUND = 0x10800;  // Three windows of three registers.
constexpr u32 OUTBOUND_STRIDE = 0x18;
constexpr u32 OUTBOUND_BASE = 0x08;
constexpr u32 OUTBOUND_CONTROL = 0x10;
constexpr u32 OUTBOUND_ENABLE = 1u << 31;
constexpr u32 OUTBOUND_IO = 1u << 30;
constexpr unsigned PAGE_SHIFT = 12;

constexpr u32 GENERAL_CONTROL = 0x10880;
constexpr u32 BUS_OUT_OF_RESET = 0x1;

constexpr u32 CONFIG_ADDRESS = 0x10900;
constexpr u32 CONFIG_DATA = 0x10904;
constexpr u32 CONFIG_ENABLE = 1u << 31;
constexpr u32 CONFIG_REGISTER_BITS = 0xFC;

constexpr u32 BUS_GRANULE = 1 << 20;

// The bus map works in units of 1 MB, so a smaller window still has to claim a whole one.
u32 whole_granules(u32 size) { return std::max(size, BUS_GRANULE); }

}  // namespace

PciFunction::PciFunction(u16 vendor, u16 device, u8 header_type) {
  Define(IDENTIFICATION, u32{device} << 16 | vendor, 0);
  Define(COMMAND, 0, COMMAND_BITS);
  Define(HEADER_TYPE, u32{header_type} << 16, 0);
}

void PciFunction::Define(unsigned offset, u32 value, u32 writable) {
  words_[offset / 4] = value;
  writable_[offset / 4] = writable;
}

void PciFunction::AddBar(unsigned index, u32 type, u32 size) {
  bar_sizes_.at(index) = size;
  // Only the address bits above the size can be written, which is how software finds the size: for
  // 0x1000, writing all ones reads back as 0xFFFFF000 plus the type bits. The size must be a power
  // of two.
  Define(FIRST_BAR + 4 * index, type, -size);
  // The upper half of a 64-bit address can be written and read back, but Decode() does not look at
  // it.
  if (type & BAR_64_BIT) Define(FIRST_BAR + 4 * index + 4, 0, ~0u);
}

void PciFunction::WriteConfiguration(unsigned offset, u32 value) {
  // Read-only bits keep their value whatever is written to them.
  const u32 writable = writable_[offset / 4];
  words_[offset / 4] = (words_[offset / 4] & ~writable) | (value & writable);
}

void PciFunction::Reset() {
  // Writable bits go to zero and the rest stay. This also clears the enable bits in COMMAND, so
  // the function decodes nothing until it is set up again.
  for (size_t i = 0; i < WORD_COUNT; ++i) words_[i] &= ~writable_[i];
}

std::optional<PciFunction::Hit> PciFunction::Decode(Space space, u32 address) const {
  const bool io = space == Space::IO;
  if ((words_[COMMAND / 4] & (io ? COMMAND_IO : COMMAND_MEMORY)) == 0) return std::nullopt;
  for (unsigned bar = 0; bar < bar_sizes_.size(); ++bar) {
    const u32 word = words_[FIRST_BAR / 4 + bar];
    // An address below the base wraps to a large offset, so the one comparison with the size
    // checks both ends. With a base of 0x80001000 and a size of 0x1000, address 0x80001010 gives
    // offset 0x10. An unused BAR has size 0 and can't match.
    const u32 offset = address - (word & -bar_sizes_[bar]);
    if (((word & BAR_IO) != 0) == io && offset < bar_sizes_[bar]) return Hit{bar, offset};
  }
  return std::nullopt;
}

PciBridge::PciBridge(Mpc8270& chip) : chip_(chip), own_function_(0x1057, 0x18C0) {
  Plug({.device = 0}, own_function_);
  chip.internal().Map(OUTBOUND, CONFIG_DATA + 4 - OUTBOUND, *this, 0);
  for (const auto& registers : {WINDOW_BASES, WINDOW_MASKS}) chip.internal().Map(registers[0], 8, *this, 0);
}

void PciBridge::Reset() {
  // The registers must be empty before Reconfigure() runs, so that it removes the old windows and
  // maps none.
  registers_.clear();
  Reconfigure();
  for (const auto& [place, function] : functions_) function->Reset();
}

u32 PciBridge::LittleEndian(u32 offset) const {
  const auto found = registers_.find(offset);
  // Registers are stored as the big-endian processor wrote them, so 0x00000080 in the map means
  // 0x80000000 here. One that was never written counts as 0.
  return found == registers_.end() ? 0 : __builtin_bswap32(found->second);
}

PciFunction* PciBridge::Addressed() const {
  const u32 address = LittleEndian(CONFIG_ADDRESS);
  if ((address & CONFIG_ENABLE) == 0 || (LittleEndian(GENERAL_CONTROL) & BUS_OUT_OF_RESET) == 0)
    return nullptr;
  // The fields are device, function and bus, in the order of Place. 0x80007004 selects device 14,
  // function 0 on bus 0, and its low bits select register 4.
  const auto found = functions_.find({address >> 11 & 0x1F, address >> 8 & 0x7, address >> 16 & 0xFF});
  return found == functions_.end() ? nullptr : found->second;
}

u32 PciBridge::Read(u32 offset, unsigned bytes) {
  // The registers accept only 32-bit accesses; others are refused as a bus error.
  if (bytes != 4) return chip_.nothing().Read(Mpc8270::INTERNAL_BASE + offset, bytes);
  if (offset != CONFIG_DATA) return registers_[offset];
  PciFunction* function = Addressed();
  if (function == nullptr) return ~0u;
  return __builtin_bswap32(function->ReadConfiguration(LittleEndian(CONFIG_ADDRESS) & CONFIG_REGISTER_BITS));
}

void PciBridge::Write(u32 offset, unsigned bytes, u32 value) {
  if (bytes != 4) return chip_.nothing().Write(Mpc8270::INTERNAL_BASE + offset, bytes, value);
  // A configuration write may move or disable a BAR and a register write may move a window, so the
  // kept route can't be relied on after either.
  route_.reset();
  if (offset != CONFIG_DATA) {
    registers_[offset] = value;
    // The configuration address has no part in the windows, and it is written for each new
    // configuration target, so it does not cause a remap.
    if (offset != CONFIG_ADDRESS) Reconfigure();
  } else if (PciFunction* function = Addressed()) {
    function->WriteConfiguration(LittleEndian(CONFIG_ADDRESS) & CONFIG_REGISTER_BITS,
                                 __builtin_bswap32(value));
  }
}

void PciBridge::Reconfigure() {
  route_.reset();
  // All old windows are unmapped before any new one is mapped. In a single loop, removing the old
  // second window could tear down a first window that had just moved to its place.
  for (const Range& window : processor_windows_) {
    if (window.size > 0) chip_.bus().Unmap(window.base & -BUS_GRANULE, whole_granules(window.size));
  }
  for (size_t i = 0; i < processor_windows_.size(); ++i) {
    const u32 base = registers_[WINDOW_BASES[i]];
    const u32 mask = registers_[WINDOW_MASKS[i]] & WINDOW_ADDRESS_BITS;
    Range& window = processor_windows_[i];
    // The size is the two's complement of the mask: 0xF8000000 gives 0x08000000, or 128 MB. These
    // registers are used as written, while the outbound ones below go through LittleEndian().
    window = {base & mask, (base & WINDOW_VALID) != 0 ? -mask : 0};
    if (window.size > 0)
      chip_.bus().Map(window.base & -BUS_GRANULE, whole_granules(window.size), windows_, 0);
  }
  for (u32 i = 0; i < outbound_.size(); ++i) {
    const u32 registers = OUTBOUND + i * OUTBOUND_STRIDE;
    const u32 control = LittleEndian(registers + OUTBOUND_CONTROL);
    // Base, translation and mask are held in 4 KB pages. The shift pushes the flag bits out of the
    // control word, so 0x800F8000 becomes 0xF8000000, a window of 128 MB.
    outbound_[i] = {
        .range = {LittleEndian(registers + OUTBOUND_BASE) << PAGE_SHIFT,
                  (control & OUTBOUND_ENABLE) != 0 ? -(control << PAGE_SHIFT) : 0},
        .translation = LittleEndian(registers) << PAGE_SHIFT,
        .space = (control & OUTBOUND_IO) != 0 ? PciFunction::Space::IO : PciFunction::Space::MEMORY};
  }
}

std::optional<PciBridge::Target> PciBridge::Route(u32 address) {
  if (route_ && address == routed_address_) return route_;
  // Needed although the bus map led here, because a window under 1 MB is mapped as a whole
  // megabyte and the rest of it must be refused.
  if (!processor_windows_[0].Contains(address) && !processor_windows_[1].Contains(address))
    return std::nullopt;

  // What no outbound window translates goes out as a memory cycle at its own address.
  auto space = PciFunction::Space::MEMORY;
  u32 pci_address = address;
  // There is no early exit, so where outbound windows overlap the last one decides.
  for (const Outbound& window : outbound_) {
    if (!window.range.Contains(address)) continue;
    space = window.space;
    pci_address = address - window.range.base + window.translation;
  }
  // Functions are tried in order of device, function and bus, and the first that decodes the
  // address gets it. Only a hit is kept; a miss is searched for again each time.
  for (const auto& [place, function] : functions_) {
    if (const auto hit = function->Decode(space, pci_address)) {
      routed_address_ = address;
      return route_ = Target{function, *hit};
    }
  }
  return std::nullopt;
}

u32 PciBridge::Windows::Read(u32 address, unsigned bytes) {
  const auto target = bridge_.Route(address);
  return target ? target->function->Read(target->hit, bytes) : bridge_.chip_.nothing().Read(address, bytes);
}

void PciBridge::Windows::Write(u32 address, unsigned bytes, u32 value) {
  const auto target = bridge_.Route(address);
  if (!target) return bridge_.chip_.nothing().Write(address, bytes, value);
  target->function->Write(target->hit, bytes, value);
}

}  // namespace sim
