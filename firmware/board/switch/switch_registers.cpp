/*
 * Reads and writes switch chip registers by toggling an SPI clock, two data lines and three
 * selects. A Transaction is one selected exchange; spi_read and spi_write wrap it, and the
 * switch_reg functions build a register access from several: set the page, then address the
 * offset. The page stays set in the chip between exchanges, so switch_mutex must cover the whole
 * sequence. switch_lines_init has to run before any of it.
 */
#include "board/switch/switch_registers.h"

#include <array>

#include "board/parallel_port.h"
#include "kernel/print.h"

namespace zmx {

kthread_mutex switch_mutex;

namespace {

// Port D. A chip is selected while its line is low.
constexpr u32 CLOCK = 0x8000;
constexpr std::array<u32, SWITCH_CHIP_COUNT> CHIP_SELECTS = {0x10000, 0x20000, 0x40000};

// Port C.
constexpr u32 DATA_OUT = 0x80000000;
constexpr u32 DATA_IN = 0x40000000;

constexpr u32 HALF_BIT_DELAY = 50;

enum class Command : u8 { READ = 0x60, WRITE = 0x61 };

constexpr u8 SPI_READ_DATA = 0xF0;
constexpr u8 SPI_STATUS = 0xFE;
constexpr u8 STATUS_BUSY = 0x80;
constexpr u8 STATUS_DATA_READY = 0x20;
constexpr u8 SPI_PAGE = 0xFF;

constexpr u32 MAX_STATUS_POLLS = 65535;
constexpr int READ_ATTEMPTS = 3;

// Keeps a chip selected for a scope. Bits go most significant first, bytes least significant first.
class Transaction : Pinned {
 public:
  Transaction(u32 chip, Command command, u8 address) : select_(CHIP_SELECTS[chip]) {
    // The clock is high before the select falls; each bit then begins with a falling edge.
    port_d.Set(CLOCK);
    port_d.Clear(select_);
    Send(static_cast<u8>(command), 1);
    Send(address, 1);
  }
  ~Transaction() { port_d.Set(select_); }

  void Send(u64 value, u32 bytes) {
    // Sending 0x2100 in 2 bytes puts 0x00 on the line, then 0x21.
    for (; bytes != 0; --bytes, value >>= 8) {
      for (int bit = 7; bit >= 0; --bit) {
        port_d.Clear(CLOCK);
        port_c.Write(DATA_OUT, (value >> bit & 1) != 0 ? DATA_OUT : 0);
        RaiseClock();
      }
    }
  }

  u64 Receive(u32 bytes) {
    u64 value = 0;
    for (u32 byte = 0; byte < bytes; ++byte) {
      for (int bit = 7; bit >= 0; --bit) {
        port_d.Clear(CLOCK);
        RaiseClock();
        // The u64 one lets bits above 31 be set. The bytes 78 56 34 12 in hex come back as
        // 0x12345678.
        if (port_c.IsHigh(DATA_IN)) value |= u64{1} << bit << 8 * byte;
      }
    }
    return value;
  }

 private:
  static void RaiseClock() {
    cpu::spin(HALF_BIT_DELAY);
    port_d.Set(CLOCK);
    cpu::spin(HALF_BIT_DELAY);
  }

  const u32 select_;
};

u64 spi_read(u32 chip, u8 address, u32 bytes) {
  // The temporary lives to the end of the statement, so the chip is deselected only after the last
  // bit is in.
  return Transaction(chip, Command::READ, address).Receive(bytes);
}

void spi_write(u32 chip, u8 address, u64 value, u32 bytes) {
  Transaction(chip, Command::WRITE, address).Send(value, bytes);
}

bool await_status(u32 chip, u8 mask, u8 wanted) {
  // Each poll is a whole exchange of 24 clocks, which is why giving up takes so long.
  for (u32 poll = 0; poll < MAX_STATUS_POLLS; ++poll)
    if ((spi_read(chip, SPI_STATUS, 1) & mask) == wanted) return true;
  return false;
}

}  // namespace

void switch_lines_init() {
  port_c.Set(DATA_OUT);
  port_c.MakeOutputs(DATA_OUT);
  port_c.MakeInputs(DATA_IN);

  u32 outputs = CLOCK;
  for (const u32 select : CHIP_SELECTS) outputs |= select;
  // High before they become outputs, so that no chip is selected by accident.
  port_d.Set(outputs);
  port_d.MakeOutputs(outputs);
}

void switch_reg_transfer(u32 chip, SwitchRegister reg, u64 value) {
  spi_read(chip, SPI_STATUS, 1);  // The chip expects it; a write need not wait for what it says.
  spi_write(chip, SPI_PAGE, reg.page, 1);
  spi_write(chip, reg.offset, value, reg.bytes);
}

void switch_reg_write_all(SwitchRegister reg, u64 value) {
  for (u32 chip = 0; chip < SWITCH_CHIP_COUNT; ++chip) switch_reg_transfer(chip, reg, value);
}

void switch_forget_addresses(u32 ports) {
  // The mask must be in place before the start command. The call returns without waiting for the
  // aging to end.
  switch_reg_write_all(switch_reg::AGING_PORTS, ports);
  switch_reg_write_all(switch_reg::AGING_CONTROL, switch_reg::AGING_START);
}

std::optional<u64> switch_reg_read(u32 chip, SwitchRegister reg, ReportFailure report) {
  // A chip that has let go of the data line reads as all ones: busy for ever, and with data that is ready.
  if (!await_status(chip, STATUS_BUSY, 0)) {
    if (report == ReportFailure::YES) printf("rb bcm_cmd_fail %d\n\r", chip + 1);
    return std::nullopt;
  }

  spi_write(chip, SPI_PAGE, reg.page, 1);
  spi_read(chip, reg.offset, 1);  // Only starts the fetch.
  if (!await_status(chip, STATUS_DATA_READY, STATUS_DATA_READY)) {
    // The leading blanks tell this failure, data never ready, from the busy one above.
    if (report == ReportFailure::YES) printf("   rb bcm_cmd_fail %d\n\r", chip + 1);
    return std::nullopt;
  }
  return spi_read(chip, SPI_READ_DATA, reg.bytes);
}

std::optional<u64> switch_reg_read_retrying(u32 chip, SwitchRegister reg) {
  for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt) {
    // Taken inside the loop so that other threads can get in between attempts; a caller already
    // holding it would defeat that.
    const MutexLock hold(switch_mutex);
    if (const std::optional<u64> value = switch_reg_read(chip, reg)) return value;
  }
  printf("F %d\n\r", chip + 1);
  return std::nullopt;
}

}  // namespace zmx
