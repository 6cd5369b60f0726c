#include "net/mfe/fcc.h"

#include "base/bytes.h"
#include "board/parallel_port.h"
#include "kernel/cpm.h"

namespace zmx {
namespace {

constexpr Register<u32> CMXFCR{0x11B04};  // Routes clocks to all three channels.
constexpr std::array<u32, FCC_COUNT> CLOCK_ROUTES = {0x37000000, 0x00370000, 0x00002500};

constexpr u32 REGISTERS_BASE = 0x11300;
constexpr u32 REGISTERS_SIZE = 0x20;
constexpr Register<u32> GFMR{0x00};
constexpr Register<u32> FPSMR{0x04};
constexpr Register<u16> FDSR{0x0C};
constexpr Register<u16> FCCE{0x10};  // Writing 1 clears an event.
constexpr Register<u16> FCCM{0x14};

constexpr u32 GFMR_ETHERNET = 0x0C;
constexpr u32 GFMR_ENR = 0x20;
constexpr u32 GFMR_ENT = 0x10;
constexpr u32 FPSMR_FULL_DUPLEX_CRC32 = 0x16200080;
constexpr u16 FDSR_PREAMBLE = 0xD555;
constexpr u16 ALL_EVENTS = 0xFFFF;

constexpr u32 PARAMETERS_BASE = 0x8400;
constexpr u32 PARAMETERS_SIZE = 0x100;
constexpr Register<u16> RIPTR{0x00};
constexpr Register<u16> TIPTR{0x02};
constexpr Register<u16> MRBLR{0x06};
constexpr Register<u32> RSTATE{0x08};
constexpr Register<u32> RBASE{0x0C};
constexpr Register<u32> TSTATE{0x18};
constexpr Register<u32> TBASE{0x1C};
constexpr Register<u32> C_MASK{0x44};
constexpr Register<u32> C_PRES{0x48};
constexpr Register<u16> RET_LIM{0x58};
constexpr Register<u32> GADDR_H{0x60};
constexpr Register<u32> GADDR_L{0x64};
constexpr Register<u16> MFLR{0x70};
constexpr Register<u16> PADDR1_H{0x72};
constexpr Register<u16> PADDR1_M{0x74};
constexpr Register<u16> PADDR1_L{0x76};
constexpr Register<u16> MINFLR{0xA8};
constexpr Register<u16> PAD_PTR{0xB0};
constexpr Register<u16> MAXD1{0xB8};
constexpr Register<u16> MAXD2{0xBA};

constexpr u16 RECEIVE_BUFFER_LENGTH = 2048;  // More than a data area, but MAXD is the limit that counts.
constexpr u32 STATE_BIG_ENDIAN = 0x10000000;
constexpr u32 CRC32_RESIDUE = 0xDEBB20E3;
constexpr u32 CRC32_PRESET = 0xFFFFFFFF;
constexpr u16 RETRY_LIMIT = 15;
constexpr u16 LONGEST_FRAME = 1518;
constexpr u16 SHORTEST_FRAME = 64;

// In dual-port RAM: each channel has two scratch areas, and one from which it pads short frames.
constexpr u32 AREA_SIZE = 32;
constexpr u32 SCRATCH_AREAS = 0xB000;
constexpr u32 PAD_AREAS = 0xB600;

constexpr u32 FIRST_COMMAND_PAGE = 4;
constexpr u32 FIRST_COMMAND_SUB_BLOCK = 0x10;
constexpr u32 COMMAND_PROTOCOL_ETHERNET = 0x0C;

using enum ParallelPort::Direction;
using enum ParallelPort::Option;

struct PinGroup {
  u32 unit;
  const ParallelPort& port;
  u32 first;
  u32 last;
  ParallelPort::Direction direction;
  ParallelPort::Option option;
};

constexpr PinGroup PINS[] = {
    {0, port_a, 14, 17, IN, FIRST},    // Receive data.
    {0, port_a, 18, 21, OUT, FIRST},   // Transmit data.
    {0, port_a, 26, 27, IN, SECOND},   // Receive error and valid.
    {0, port_a, 28, 29, OUT, SECOND},  // Transmit enable and error.
    {0, port_a, 30, 31, IN, SECOND},   // Carrier and collision.
    {0, port_c, 20, 21, IN, FIRST},    // Clocks.
    {1, port_b, 18, 21, IN, FIRST},    // Receive data.
    {1, port_b, 22, 25, OUT, FIRST},   // Transmit data.
    {1, port_b, 26, 28, IN, FIRST},    // Carrier, collision and receive error.
    {1, port_b, 29, 29, OUT, SECOND},  // Transmit enable.
    {1, port_b, 30, 30, IN, FIRST},    // Receive valid.
    {1, port_b, 31, 31, OUT, FIRST},   // Transmit error.
    {1, port_c, 16, 17, IN, FIRST},    // Clocks.
    {2, port_b, 4, 7, OUT, FIRST},     // Transmit data.
    {2, port_b, 8, 11, IN, FIRST},     // Receive data.
    {2, port_b, 12, 13, IN, FIRST},    // Carrier and collision.
    {2, port_b, 14, 15, OUT, FIRST},   // Transmit enable and error.
    {2, port_b, 16, 17, IN, FIRST},    // Receive error and valid.
    {2, port_c, 18, 19, IN, FIRST},    // Clocks.
};

void clear(RegisterBlock block, u32 size) {
  for (u32 offset = 0; offset < size; offset += sizeof(u32)) block.Write(Register<u32>{offset}, 0);
}

}  // namespace

RegisterBlock Fcc::registers() const {
  return internal_registers.At(REGISTERS_BASE + REGISTERS_SIZE * unit_);
}
RegisterBlock Fcc::parameters() const { return dual_port_ram.At(PARAMETERS_BASE + PARAMETERS_SIZE * unit_); }

void Fcc::Configure(const MacAddress& mac, u32 receive_ring, u32 transmit_ring) const {
  ConnectPins();
  registers().Write(GFMR, GFMR_ETHERNET);
  registers().Write(FPSMR, FPSMR_FULL_DUPLEX_CRC32);
  registers().Write(FDSR, FDSR_PREAMBLE);
  registers().Write(FCCE, ALL_EVENTS);
  registers().Write(FCCM, FCC_EVENT_RXF | FCC_EVENT_TXB);
  ConfigureParameters(mac);
  parameters().Write(RBASE, receive_ring);
  parameters().Write(TBASE, transmit_ring);
}

void Fcc::ConnectPins() const {
  for (const PinGroup& group : PINS) {
    if (group.unit != unit_) continue;
    u32 pins = 0;
    for (u32 pin = group.first; pin <= group.last; ++pin) pins |= port_pin(pin);
    group.port.Dedicate(pins, group.direction, group.option);
  }
  // The boot loader may have left another routing in this unit's byte.
  internal_registers.Modify(CMXFCR, 0xFF000000 >> 8 * unit_, CLOCK_ROUTES[unit_]);
}

void Fcc::ConfigureParameters(const MacAddress& mac) const {
  const RegisterBlock ram = parameters();
  const u32 scratch = SCRATCH_AREAS + 2 * AREA_SIZE * unit_;
  const u32 pad = PAD_AREAS + AREA_SIZE * unit_;
  clear(ram, PARAMETERS_SIZE);  // The address filters and the counters begin at 0.
  clear(dual_port_ram.At(pad), AREA_SIZE);

  ram.Write(RIPTR, static_cast<u16>(scratch));
  ram.Write(TIPTR, static_cast<u16>(scratch + AREA_SIZE));
  ram.Write(PAD_PTR, static_cast<u16>(pad));
  ram.Write(MRBLR, RECEIVE_BUFFER_LENGTH);
  ram.Write(RSTATE, STATE_BIG_ENDIAN);
  ram.Write(TSTATE, STATE_BIG_ENDIAN);
  ram.Write(C_MASK, CRC32_RESIDUE);
  ram.Write(C_PRES, CRC32_PRESET);
  ram.Write(RET_LIM, RETRY_LIMIT);
  ram.Write(MFLR, LONGEST_FRAME);
  ram.Write(MINFLR, SHORTEST_FRAME);
  ram.Write(MAXD1, FCC_MAX_DMA_LENGTH);
  ram.Write(MAXD2, FCC_MAX_DMA_LENGTH);

  // The channel wants its address with the last byte first.
  ram.Write(PADDR1_H, load_le16(&mac[4]));
  ram.Write(PADDR1_M, load_le16(&mac[2]));
  ram.Write(PADDR1_L, load_le16(&mac[0]));
}

void Fcc::Enable() const {
  cpm_command(cpm_command_word(FIRST_COMMAND_PAGE + unit_, FIRST_COMMAND_SUB_BLOCK + unit_,
                               CPM_INIT_RX_AND_TX, COMMAND_PROTOCOL_ETHERNET));
  registers().SetBits(GFMR, GFMR_ENR | GFMR_ENT);
}

u16 Fcc::TakeEvents() const {
  const u16 events = registers().Read(FCCE);
  registers().Write(FCCE, events);
  return events;
}

void Fcc::SetGroupFilter(u64 filter) const {
  parameters().Write(GADDR_H, static_cast<u32>(filter >> 32));
  parameters().Write(GADDR_L, static_cast<u32>(filter));
}

}  // namespace zmx
