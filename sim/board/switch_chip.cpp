/*
 * Plays the chip's side of an SPI link that firmware works by toggling port pins. OnPins follows
 * the select and clock lines, OnClock moves one bit per rising edge, OnByte sorts the bytes into
 * command, address and data, and OnDeselect carries out a write. A register read takes several
 * transactions: StartRead fetches the value on page_, then the status and data addresses deliver
 * it. Fetch works out link states and search results on demand and takes the rest from registers_.
 */
#include "sim/board/switch_chip.h"

#include <algorithm>
#include <utility>

namespace sim {
namespace {

constexpr u32 CLOCK_LINE = 0x8000;  // Port D, with the chip selects.
constexpr u32 FIRST_SELECT_LINE = 0x10000;
constexpr u32 LINE_TO_CHIP = 0x80000000;  // Port C.
constexpr u32 LINE_FROM_CHIP = 0x40000000;

constexpr u8 COMMAND_READ = 0x60;
constexpr u8 COMMAND_WRITE = 0x61;
constexpr unsigned HEADER_BYTES = 2;
constexpr unsigned MAX_DATA_BYTES = 8;

constexpr u8 SPI_DATA = 0xF0;
constexpr u8 SPI_STATUS = 0xFE;
constexpr u8 SPI_PAGE = 0xFF;
constexpr u8 STATUS_DATA_READY = 0x20;

constexpr size_t place(u8 page, u8 offset) { return size_t{page} << 8 | offset; }
// The extra bytes let an eight-byte access start at the very last register without leaving the
// array.
constexpr size_t REGISTER_SPACE = 0x10000 + MAX_DATA_BYTES;

constexpr size_t LINKS_UP = place(0x01, 0x10);
constexpr size_t AT_100_MBIT = place(0x01, 0x18);
constexpr size_t FULL_DUPLEX = place(0x01, 0x1C);
constexpr size_t SEARCH_CONTROL = place(0x05, 0x20);
constexpr size_t SEARCH_RESULT = place(0x05, 0x24);
constexpr u8 AGING_PAGE = 0x43;
constexpr size_t AGING_CONTROL = place(AGING_PAGE, 0x00);
constexpr u8 AGING_PORTS = 0x08;  // The ports whose addresses an aging forgets.
constexpr u8 VLAN_PAGE = 0x31;    // A word for each port.
constexpr u8 START = 0x80;        // Of a search, and of aging.
constexpr u64 RESULT_VALID = u64{1} << 63;

constexpr unsigned PORTS = 27;
constexpr u8 FIRST_OVERRIDE = 0xB8;
constexpr u8 OVERRIDE_WITH_LINK = 0x41;
constexpr u8 FIRST_PHY_PAGE = 0x10;
constexpr u64 PHY_100_MBIT = 0x2000;
constexpr u64 PHY_FULL_DUPLEX = 0x0100;

// The port ends up above the 48 address bits, and the first address byte is the highest of those.
u64 search_result(const MacAddress& address, unsigned port) {
  u64 result = port;
  for (const u8 byte : address) result = result << 8 | byte;
  return result | RESULT_VALID;
}

}  // namespace

SwitchChip::SwitchChip(Mpc8270& chip, unsigned index)
    : data_port_(chip.port('C')), select_line_(FIRST_SELECT_LINE << index), registers_(REGISTER_SPACE) {
  chip.port('D').Listen(CLOCK_LINE | select_line_, *this);
}

// Learnt addresses, the fault and the link callback outlast a reset. Clearing selected_ drops a
// transaction in progress, so its write is never stored.
void SwitchChip::Reset() {
  std::ranges::fill(registers_, 0);
  search_results_.clear();
  selected_ = data_ready_ = false;
  data_port_.Drive(LINE_FROM_CHIP, true);
}

// Values lie low byte first: 0x34 followed by 0x12 reads as 0x1234.
u64 SwitchChip::Register(u8 page, u8 offset, unsigned bytes) const {
  u64 value = 0;
  while (bytes-- > 0) value = value << 8 | registers_[place(page, offset) + bytes];
  return value;
}

void SwitchChip::SetRegister(u8 page, u8 offset, unsigned bytes, u64 value) {
  for (unsigned i = 0; i < bytes; ++i) registers_[place(page, offset) + i] = static_cast<u8>(value >> 8 * i);
}

u32 SwitchChip::Vlan(unsigned port) const {
  return static_cast<u32>(Register(VLAN_PAGE, static_cast<u8>(4 * port), 4));
}

void SwitchChip::OnPins(u32 levels, u32 changed) {
  // The select line is active low, and either edge starts with an empty transfer. The clock is
  // looked at only when select has not changed, so a high clock here means a rising edge.
  if ((changed & select_line_) != 0) {
    if (selected_) OnDeselect();
    selected_ = (levels & select_line_) == 0 && fault_ != Fault::DEAD;
    transfer_ = {};
  } else if (selected_ && (levels & CLOCK_LINE) != 0) {
    OnClock();
  }
}

// Both directions change on the rising edge: the top bit of a byte first, and the low byte of a value.
void SwitchChip::OnClock() {
  // The count before this bit gives its place: at 9 it is bit 6 of byte 1.
  const unsigned byte = transfer_.bits / 8;
  const unsigned bit = 7 - transfer_.bits++ % 8;
  // Further clocks are ignored, which keeps the shifts of the 64-bit data in range.
  if (byte >= HEADER_BYTES + MAX_DATA_BYTES) return;

  if (byte >= HEADER_BYTES && transfer_.command == COMMAND_READ)
    return data_port_.Drive(LINE_FROM_CHIP, (transfer_.data >> (8 * (byte - HEADER_BYTES) + bit) & 1) != 0);

  transfer_.shift =
      static_cast<u8>(transfer_.shift << 1 | ((data_port_.levels() & LINE_TO_CHIP) != 0 ? 1 : 0));
  if (bit == 0) OnByte(byte, transfer_.shift);
}

void SwitchChip::OnByte(unsigned number, u8 byte) {
  if (number == 0) {
    transfer_.command = byte;
  } else if (number == 1) {
    transfer_.address = byte;
    // The fetch cannot wait for the deselect, because the very next clock already puts out the
    // first data bit.
    if (transfer_.command == COMMAND_READ) transfer_.data = StartRead(byte);
  } else {
    transfer_.data |= u64{byte} << 8 * (number - HEADER_BYTES);
  }
}

void SwitchChip::OnDeselect() {
  data_port_.Drive(LINE_FROM_CHIP, true);
  // Only whole bytes count, so a write cut off within a byte loses that byte.
  const unsigned bytes = transfer_.bits / 8;
  if (transfer_.command != COMMAND_WRITE || bytes <= HEADER_BYTES) return;

  // This address selects the page for later transactions and is not stored as a register.
  if (transfer_.address == SPI_PAGE)
    page_ = static_cast<u8>(transfer_.data);
  else
    Store(transfer_.address, std::min(bytes - HEADER_BYTES, MAX_DATA_BYTES), transfer_.data);
}

// Reading a register only fetches it into the data register.
u64 SwitchChip::StartRead(u8 address) {
  if (address == SPI_STATUS) return data_ready_ ? STATUS_DATA_READY : 0;
  // Fetched data can be taken once; reading again gives 0 until another register read.
  if (address == SPI_DATA) return std::exchange(data_ready_, false) ? fetched_ : 0;

  fetched_ = Fetch(address);
  data_ready_ = fault_ != Fault::NEVER_READY;
  return 0;
}

u64 SwitchChip::Fetch(u8 offset) {
  const auto card_ports_with = [this](u64 phy_control_bit) {
    u32 ports = 0;
    for (unsigned port = 0; port < CARD_PORTS; ++port)
      if ((Register(static_cast<u8>(FIRST_PHY_PAGE + port), 0, 2) & phy_control_bit) != 0)
        ports |= 1u << port;
    return ports;
  };

  switch (place(page_, offset)) {
    case LINKS_UP:
      return Links();
    case AT_100_MBIT:
      return card_ports_with(PHY_100_MBIT);
    case FULL_DUPLEX:
      return card_ports_with(PHY_FULL_DUPLEX);
    case SEARCH_CONTROL:
      // The search appears to run until its last result has been read, which is how a reader knows
      // when to stop.
      return !search_results_.empty() || fault_ == Fault::ENDLESS_SEARCH ? START : 0;
    case SEARCH_RESULT:
      return NextSearchResult();
    default:
      // The width of the register is not known here, so eight bytes are fetched and the reader
      // clocks out as many as it wants.
      return Register(page_, offset, MAX_DATA_BYTES);
  }
}

void SwitchChip::Store(u8 offset, unsigned bytes, u64 value) {
  SetRegister(page_, offset, bytes, value);
  if ((value & START) == 0) return;

  if (place(page_, offset) == SEARCH_CONTROL) {
    search_results_.clear();
    // Takes a snapshot, so addresses learnt during a search appear only in the next one.
    for (const auto& [address, port] : learnt_) search_results_.push_back(search_result(address, port));
  } else if (place(page_, offset) == AGING_CONTROL) {
    const u64 ports = Register(AGING_PAGE, AGING_PORTS, 4);
    // A port mask of 5 forgets the addresses learnt on ports 0 and 2.
    std::erase_if(learnt_, [&](const auto& entry) { return (ports >> entry.second & 1) != 0; });
  }
}

u32 SwitchChip::Links() const {
  u32 links = 0;
  for (unsigned port = 0; port < CARD_PORTS; ++port)
    if (has_link_ && has_link_(port)) links |= 1u << port;
  // Ports 24 to 26 use registers 0xB8 to 0xBA of page 0, and both override bits must be set for a
  // link.
  for (unsigned port = CARD_PORTS; port < PORTS; ++port) {
    const u64 state = Register(0x00, static_cast<u8>(FIRST_OVERRIDE + port - CARD_PORTS), 1);
    if ((state & OVERRIDE_WITH_LINK) == OVERRIDE_WITH_LINK) links |= 1u << port;
  }
  return links;
}

u64 SwitchChip::NextSearchResult() {
  // Zero lacks RESULT_VALID, so it cannot be mistaken for an entry.
  if (search_results_.empty()) return 0;
  const u64 result = search_results_.back();
  search_results_.pop_back();
  return result;
}

}  // namespace sim
