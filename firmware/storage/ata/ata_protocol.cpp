#include "storage/ata/ata_protocol.h"

#include <algorithm>
#include <utility>

#include "base/bytes.h"
#include "kernel/critical_section.h"
#include "kernel/print.h"
#include "kernel/time_base.h"
#include "kernel/timeout.h"

namespace zmx {
namespace {

constexpr Register<u16> DATA{0};  // The earlier byte of a sector is the high one.
constexpr Register<u8> ERROR{1};
constexpr Register<u8> FEATURES{1};
constexpr Register<u8> COUNT{2};
constexpr Register<u8> LBA_LOW{3};
constexpr Register<u8> LBA_MID{4};
constexpr Register<u8> LBA_HIGH{5};
constexpr Register<u8> DEVICE{6};
constexpr Register<u8> STATUS{7};  // Reading it withdraws the interrupt.
constexpr Register<u8> COMMAND{7};
constexpr Register<u8> DEVICE_CONTROL{2};  // In the control block.

constexpr u8 BSY = 0x80;
constexpr u8 DRQ = 0x08;
constexpr u8 ERR = 0x01;

constexpr u8 DEVICE_0_BY_LBA = 0x40;  // Bits 24-27 of the sector go below it.
constexpr u8 DEVICE_0_AS_OLD_DRIVES_SHOW_IT = 0xA0;
constexpr u8 RESET_WITHOUT_INTERRUPT = 0x06;

enum Opcode : u8 {
  READ_SECTORS = 0x20,
  WRITE_SECTORS = 0x30,
  IDLE = 0x97,
  IDENTIFY = 0xEC,
  SET_FEATURES = 0xEF
};

constexpr u8 FEATURE_TRANSFER_MODE = 3;
constexpr int FIRST_PIO_WITH_FLOW_CONTROL = 3;
constexpr int MODE_PIO_FLOW_CONTROL = 0x08;
constexpr int MODE_DMA = 0x20;
constexpr int MODE_ULTRA_DMA = 0x40;
constexpr u8 STANDBY_TIMER = 200;  // In units of 5 seconds.

constexpr size_t MOST_BYTES_PER_COMMAND = 256 * ATA_SECTOR_SIZE;

constexpr u32 US_PER_MS = 1000;
constexpr u32 COMMAND_LIMIT_MS = 10;
constexpr u32 DATA_LIMIT_MS = 500;
constexpr u32 RESET_LIMIT_MS = 32'000;
constexpr u32 LONGEST_PAUSE_US = 128;

// A wait for the status, named after the host's state in the ATA standard.
struct Phase {
  const char* name;
  u8 mask;
  u8 value;
  u32 limit_ms;
  u8 errors = ERR;
};

// ERR stays set until the next command, so before one it says nothing about that command.
constexpr Phase BEFORE_COMMAND{"HI1", BSY | DRQ, 0, COMMAND_LIMIT_MS, 0};
constexpr Phase AFTER_COMMAND{"HND1", BSY, 0, COMMAND_LIMIT_MS};
constexpr Phase AFTER_RESET{"HSR2", BSY, 0, RESET_LIMIT_MS};
constexpr Phase BEFORE_DATA_IN{"HPIOI1", BSY | DRQ, DRQ, DATA_LIMIT_MS};
constexpr Phase BEFORE_DATA_OUT{"HPIOO0", BSY | DRQ, DRQ, DATA_LIMIT_MS};
constexpr Phase AFTER_DATA_OUT{"HPIOO0", BSY | DRQ, 0, DATA_LIMIT_MS};

struct Command {
  Opcode opcode;
  u8 count = 0;
  u32 sector = 0;
  u8 features = 0;
};

void print_registers(const ata_softc& channel, const Phase& phase, u8 status) {
  const RegisterBlock& r = channel.command_block;
  printf("ata%u: %s: STATUS=%02x ERROR=%02x ADDR=%02x %02x %02x %02x COUNT=%02x\n", channel.number,
         phase.name, status, r.Read(ERROR), r.Read(DEVICE), r.Read(LBA_HIGH), r.Read(LBA_MID),
         r.Read(LBA_LOW), r.Read(COUNT));
}

// Spins: a device in order is ready at the first look or soon after.
AtaResult ata_wait_status(const ata_softc& channel, const Phase& phase) {
  const u32 deadline = tb_now_ms32() + phase.limit_ms;
  bool last_look = false;  // Decided before the look, so that being preempted is not held against the device.
  for (u32 pause_us = 1;; pause_us = std::min(2 * pause_us, LONGEST_PAUSE_US)) {
    const u8 status = channel.command_block.Read(STATUS);
    if ((status & BSY) == 0 && (status & phase.errors) != 0) {
      print_registers(channel, phase, status);
      return u32{channel.command_block.Read(ERROR)} << 8 | status;
    }
    if ((status & phase.mask) == phase.value) return ATA_OK;
    if (last_look) {
      printf("ata%u: %s: timeout %u us\n", channel.number, phase.name, phase.limit_ms * US_PER_MS);
      print_registers(channel, phase, status);
      return ATA_TIMED_OUT;
    }
    cpu::spin(pause_us * cpu::SPIN_TURNS_PER_US);
    last_look = is_past(deadline, tb_now_ms32());
  }
}

// Whoever finds it armed, the handler or the waiter, decides whether the interrupt counts.
bool disarm(ata_softc& channel) {
  const CriticalSection critical;
  return std::exchange(channel.interrupt_armed, false);
}

// A lost interrupt is no failure by itself: the status that is read next tells.
void ata_wait_interrupt(ata_softc& channel, u32 limit_ms) {
  channel.interrupt_armed = true;
  channel.port->UnmaskInterrupt();
  if (procure_within_ms(&channel.interrupted, limit_ms)) return;

  channel.port->MaskInterrupt();
  if (disarm(channel)) {
    printf("ata%u: timeout waiting for interrupt\n", channel.number);
  } else {
    procure(&channel.interrupted);
  }
}

AtaResult issue(const ata_softc& channel, const Command& command) {
  if (const AtaResult failure = ata_wait_status(channel, BEFORE_COMMAND)) return failure;
  const RegisterBlock& r = channel.command_block;
  r.Write(FEATURES, command.features);
  r.Write(COUNT, command.count);
  r.Write(LBA_LOW, static_cast<u8>(command.sector));
  r.Write(LBA_MID, static_cast<u8>(command.sector >> 8));
  r.Write(LBA_HIGH, static_cast<u8>(command.sector >> 16));
  r.Write(DEVICE, static_cast<u8>(DEVICE_0_BY_LBA | (command.sector >> 24 & 0x0F)));
  r.Write(COMMAND, command.opcode);
  cpu::spin(cpu::SPIN_TURNS_PER_US);  // For 400 ns the status may still be the previous command's.
  return ATA_OK;
}

AtaResult ata_nondata_command(ata_softc& channel, const Command& command) {
  if (const AtaResult failure = issue(channel, command)) return failure;
  ata_wait_interrupt(channel, COMMAND_LIMIT_MS);
  return ata_wait_status(channel, AFTER_COMMAND);
}

AtaResult ata_pio_data_in(ata_softc& channel, const Command& command, std::span<u8> data) {
  AtaResult result = issue(channel, command);
  for (; result == ATA_OK && !data.empty(); data = data.subspan(ATA_SECTOR_SIZE)) {
    ata_wait_interrupt(channel, DATA_LIMIT_MS);
    result = ata_wait_status(channel, BEFORE_DATA_IN);

    // A card offers even a flawed sector, and takes no other command until that has been read.
    if (result != ATA_OK && (result & DRQ) == 0) break;
    for (u32 i = 0; i < ATA_SECTOR_SIZE; i += sizeof(u16))
      store_be16(&data[i], channel.command_block.Read(DATA));
  }
  return result;
}

AtaResult ata_pio_data_out(ata_softc& channel, const Command& command, std::span<const u8> data) {
  if (const AtaResult failure = issue(channel, command)) return failure;
  for (; !data.empty(); data = data.subspan(ATA_SECTOR_SIZE)) {
    if (const AtaResult failure = ata_wait_status(channel, BEFORE_DATA_OUT)) return failure;
    for (u32 i = 0; i < ATA_SECTOR_SIZE; i += sizeof(u16))
      channel.command_block.Write(DATA, load_be16(&data[i]));
    ata_wait_interrupt(channel, DATA_LIMIT_MS);
  }
  return ata_wait_status(channel, AFTER_DATA_OUT);
}

// Splits a transfer into commands. The count register takes 256 as 0.
template <typename Byte>
AtaResult transfer(ata_softc& channel, Opcode opcode, u32 sector, std::span<Byte> data,
                   AtaResult (*move)(ata_softc&, const Command&, std::span<Byte>)) {
  ZMX_ASSERT(data.size() % ATA_SECTOR_SIZE == 0);
  while (!data.empty()) {
    const std::span<Byte> piece = data.first(std::min(data.size(), MOST_BYTES_PER_COMMAND));
    const auto count = static_cast<u32>(piece.size() / ATA_SECTOR_SIZE);
    if (const AtaResult failure = move(channel, {opcode, static_cast<u8>(count), sector}, piece))
      return failure;
    sector += count;
    data = data.subspan(piece.size());
  }
  return ATA_OK;
}

AtaResult identify(ata_softc& channel, AtaIdentity& identity) {
  std::array<u8, ATA_SECTOR_SIZE> answer;
  const AtaResult result = ata_pio_data_in(channel, {IDENTIFY}, answer);
  if (result == ATA_OK) identity = AtaIdentity(answer);
  return result;
}

bool set_transfer_mode(ata_softc& channel, int mode) {
  const Command command{
      .opcode = SET_FEATURES, .count = static_cast<u8>(mode), .features = FEATURE_TRANSFER_MODE};
  return ata_nondata_command(channel, command) == ATA_OK;
}

// A device that refuses stays at its default timing, which works too.
void tell_modes(ata_softc& channel, const AtaModes& modes) {
  const int pio = modes.pio | (modes.pio >= FIRST_PIO_WITH_FLOW_CONTROL ? MODE_PIO_FLOW_CONTROL : 0);
  if (pio > 0 && !set_transfer_mode(channel, pio)) return;
  if (modes.dma != AtaModes::NONE && !set_transfer_mode(channel, MODE_DMA | modes.dma)) return;
  if (modes.ultra_dma != AtaModes::NONE) set_transfer_mode(channel, MODE_ULTRA_DMA | modes.ultra_dma);
}

void select_modes(ata_softc& channel, const AtaModes& device_modes) {
  printf("ata%u: controller supports ", channel.number);
  print_modes(channel.controller_modes);
  printf("ata%u: target supports ", channel.number);
  print_modes(device_modes);

  const AtaModes modes = common_modes(channel.controller_modes, device_modes);
  channel.port->SetTiming(modes);
  tell_modes(channel, modes);
  printf("ata%u: using ", channel.number);
  print_modes(modes);
}

// Whether any register holds what a device puts there at reset. A floating bus holds none of it.
bool shows_signature(const RegisterBlock& r, u8 device) {
  return r.Read(COUNT) == 1 || r.Read(LBA_LOW) == 1 || r.Read(LBA_MID) == 0 || r.Read(LBA_HIGH) == 0 ||
         r.Read(DEVICE) == device;
}

}  // namespace

void ata_interrupt(ata_softc& channel) {
  channel.port->MaskInterrupt();
  if (disarm(channel)) sema_post(&channel.interrupted);
}

AtaResult ata_soft_reset(ata_softc& channel) {
  channel.control_block.Write(DEVICE_CONTROL, RESET_WITHOUT_INTERRUPT);
  sleep_ms(1);
  channel.control_block.Write(DEVICE_CONTROL, 0);
  sleep_ms(2);
  if (const AtaResult failure = ata_wait_status(channel, AFTER_RESET)) return failure;
  const bool present = shows_signature(channel.command_block, 0) ||
                       shows_signature(channel.command_block, DEVICE_0_AS_OLD_DRIVES_SHOW_IT);
  return present ? ATA_OK : ATA_NO_DEVICE;
}

AtaResult ata_identify_and_select_mode(ata_softc& channel) {
  channel.port->SetTiming({});
  if (const AtaResult failure = ata_soft_reset(channel)) return failure;

  AtaIdentity first;
  if (const AtaResult failure = identify(channel, first)) return failure;
  first.Print();
  select_modes(channel, first.modes());

  // The second answer also proves that the device can be read at the new timing.
  AtaResult result = identify(channel, channel.identity);
  if (result == ATA_OK) result = ata_nondata_command(channel, {IDLE, STANDBY_TIMER});
  if (result != ATA_OK) ata_soft_reset(channel);
  return result;
}

AtaResult ata_read_sectors(ata_softc& channel, u32 sector, std::span<u8> data) {
  return transfer(channel, READ_SECTORS, sector, data, ata_pio_data_in);
}

AtaResult ata_write_sectors(ata_softc& channel, u32 sector, std::span<const u8> data) {
  return transfer(channel, WRITE_SECTORS, sector, data, ata_pio_data_out);
}

}  // namespace zmx
