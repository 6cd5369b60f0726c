/*
 * Drives SMC1 through buffer descriptors in dual-port RAM: a ring of four one-byte receive buffers
 * and a single transmit descriptor. Starting the port selects the area that all later calls use,
 * so it must come before any sending or receiving. Software and the communications processor pass
 * each descriptor back and forth through its status word. The receive index follows the ring in
 * step with the hardware.
 */
#include "kernel/console_uart.h"

#include "arch/cpu.h"
#include "arch/mpc8270.h"
#include "kernel/clocks.h"
#include "kernel/cpm.h"
#include "kernel/time_base.h"

namespace zmx {
namespace {

constexpr Register<u16> SMCMR{0x11A82};
constexpr u16 SMCMR_UART_8N1 = 0x4820;
constexpr u16 SMCMR_TRANSMIT_AND_RECEIVE = 0x0003;
constexpr Register<u8> SMCE{0x11A86};
constexpr u8 SMCE_ALL = 0xFF;
constexpr Register<u8> CMXSMR{0x11B0C};
constexpr u8 CMXSMR_SMC1_FROM_BRG7 = 0x10;
constexpr u32 GENERATOR = 7;
constexpr u32 CPM_PAGE = 7;
constexpr u32 CPM_SUB_BLOCK = 8;

constexpr Register<u16> PARAMETER_POINTER{0x87FC};
constexpr u16 PARAMETER_OFFSET = 0x3800;
constexpr RegisterBlock parameters = dual_port_ram.At(PARAMETER_OFFSET);
constexpr Register<u16> RBASE{0x00};
constexpr Register<u16> TBASE{0x02};
constexpr Register<u8> RFCR{0x04};
constexpr Register<u8> TFCR{0x05};
constexpr u8 FUNCTION_CODE = 0x30;  // Big-endian, snooped.
constexpr Register<u16> MRBLR{0x06};
constexpr Register<u16> MAX_IDL{0x28};
constexpr u16 MAXIMUM_IDLE = 500;
constexpr Register<u16> BRKLN{0x2C};
constexpr Register<u16> BRKEC{0x2E};

constexpr u16 BD_RECEIVE_ERRORS = 0x003B;
constexpr u8 DAMAGED_BYTE = 0xFF;

// Within an area.
constexpr u32 RECEIVE_DESCRIPTOR_COUNT = 4;
constexpr u16 TRANSMIT_DESCRIPTOR = 0x100;
constexpr u32 RECEIVE_BUFFERS = 0x300;
// The buffers lie at 0x300, 0x30A, 0x314 and 0x31E, which leaves the transmit buffer at 0x304 in
// the first gap.
constexpr u32 RECEIVE_BUFFER_SPACING = 10;
constexpr Register<u8> TRANSMIT_BUFFER{0x304};

constexpr u16 SMC_AREA = 0x1000;
constexpr u16 POLLED_AREA = 0x2000;

constexpr u32 PATIENCE_MS = 5000;
constexpr u32 POLL_PAUSE_TURNS = 8 * cpu::SPIN_TURNS_PER_US;  // A tenth of a byte's time.

RegisterBlock area;
u32 next_receive;

RegisterBlock receive_descriptor(u32 index) { return area.At(index * BD_SIZE); }
Register<u8> receive_buffer(u32 index) { return {RECEIVE_BUFFERS + index * RECEIVE_BUFFER_SPACING}; }

void set_up_descriptor(RegisterBlock descriptor, u16 status, Register<u8> buffer) {
  descriptor.Write(BD_LENGTH, 1);
  descriptor.Write(BD_BUFFER, area.base() + buffer.offset);
  // The status goes last, because it can hand the descriptor to the communications processor,
  // which must then find length and address in place.
  descriptor.Write(BD_STATUS, status);
}

void set_up_parameters(u16 area_offset) {
  dual_port_ram.Write(PARAMETER_POINTER, PARAMETER_OFFSET);
  // The table bases are offsets into dual-port RAM, whereas the descriptors hold full buffer
  // addresses.
  parameters.Write(RBASE, area_offset);
  parameters.Write(TBASE, area_offset + TRANSMIT_DESCRIPTOR);
  parameters.Write(RFCR, FUNCTION_CODE);
  parameters.Write(TFCR, FUNCTION_CODE);
  // One byte per receive buffer, so each byte closes its descriptor and polling sees it at once.
  parameters.Write(MRBLR, 1);
  parameters.Write(MAX_IDL, MAXIMUM_IDLE);
  parameters.Write(BRKLN, 0);
  parameters.Write(BRKEC, 0);
}

void start(u16 area_offset, u32 baud) {
  area = dual_port_ram.At(area_offset);
  next_receive = 0;
  for (u32 i = 0; i < RECEIVE_DESCRIPTOR_COUNT; ++i)
    set_up_descriptor(receive_descriptor(i), BD_EMPTY | (i + 1 == RECEIVE_DESCRIPTOR_COUNT ? BD_WRAP : 0),
                      receive_buffer(i));
  set_up_descriptor(area.At(TRANSMIT_DESCRIPTOR), BD_WRAP, TRANSMIT_BUFFER);

  u32 generator_word = 0;
  brg_divisor_default(baud, &generator_word);
  internal_registers.Write(brg_register(GENERATOR), BRG_ENABLE | generator_word);
  internal_registers.Write(CMXSMR, CMXSMR_SMC1_FROM_BRG7);

  set_up_parameters(area_offset);
  // Writing ones clears events left from earlier use.
  internal_registers.Write(SMCE, SMCE_ALL);
  // The command makes the processor load its state from the parameters, so descriptors and
  // parameters must be complete by now. The channel is enabled last, after its mode has been set.
  cpm_command(cpm_command_word(CPM_PAGE, CPM_SUB_BLOCK, CPM_INIT_RX_AND_TX));
  internal_registers.Write(SMCMR, SMCMR_UART_8N1);
  internal_registers.Write(SMCMR, SMCMR_UART_8N1 | SMCMR_TRANSMIT_AND_RECEIVE);
}

bool wait_until_sent(RegisterBlock descriptor) {
  const u32 deadline = tb_now_ms32() + PATIENCE_MS;
  while ((descriptor.Read(BD_STATUS) & BD_READY) != 0) {
    if (is_past(deadline, tb_now_ms32())) return false;
    // Ten bits at 115200 baud take about 87 microseconds, so a pause of 8 costs little delay and
    // keeps the loop from hammering dual-port RAM.
    cpu::spin(POLL_PAUSE_TURNS);
  }
  return true;
}

}  // namespace

void cn_smc_init(u32 baud) { start(SMC_AREA, baud); }
void condev_init(u32 baud) { start(POLLED_AREA, baud); }

bool condev_putc_raw(u8 byte) {
  const RegisterBlock descriptor = area.At(TRANSMIT_DESCRIPTOR);
  // The buffer may still belong to an earlier byte that timed out. The second wait, after the
  // hand-over, makes output synchronous and gives the result.
  wait_until_sent(descriptor);
  area.Write(TRANSMIT_BUFFER, byte);
  descriptor.Write(BD_LENGTH, 1);
  descriptor.Write(BD_STATUS, BD_READY | BD_WRAP);
  return wait_until_sent(descriptor);
}

bool console_uart_has_byte() { return (receive_descriptor(next_receive).Read(BD_STATUS) & BD_EMPTY) == 0; }

u8 console_uart_take_byte() {
  const RegisterBlock descriptor = receive_descriptor(next_receive);
  const u16 status = descriptor.Read(BD_STATUS);
  // The byte must be read before the descriptor is given back, or the next one received could
  // overwrite it.
  const u8 byte = (status & BD_RECEIVE_ERRORS) != 0 ? DAMAGED_BYTE : area.Read(receive_buffer(next_receive));
  // Only the wrap bit is kept: losing it would break the ring, and old error bits would spoil the
  // next byte.
  descriptor.Write(BD_STATUS, (status & BD_WRAP) | BD_EMPTY);
  next_receive = (next_receive + 1) % RECEIVE_DESCRIPTOR_COUNT;
  return byte;
}

}  // namespace zmx
