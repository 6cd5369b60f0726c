/*
 * Loads and stores the line settings of the four SCC ports, binds a device to each serial port,
 * and drives the registers that pick RS-232 or RS-422. `serPortSetStandard` records a choice in
 * two masks, `write_drivers` puts the masks on the hardware, and `serSetInControl` says whether it
 * may. The masks and `driving` are shared under `serial_mutex`, so a standard chosen while
 * standing by reaches the line when control arrives.
 */
#include "control/ports/serial_lines.h"

#include "base/assert.h"
#include "base/bytes.h"
#include "board/address_map.h"
#include "board/parallel_port.h"
#include "board/serial/serial_ports.h"
#include "kernel/mutex.h"
#include "kernel/print.h"
#include "kernel/trace.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

using SettingsRecord = std::array<u8, 6 * sizeof(u32)>;

constexpr Register<u32> OUTPUT_ENABLES = fpga_word(777);
constexpr u32 OUTPUTS_IN_CONTROL = 63;
constexpr u32 OUTPUTS_STANDING_BY = 20;

constexpr Register<u32> RS232_ENABLES = fpga_word(1793);  // A bit for each port.
constexpr u32 RS422_SELECTS = 0x3C0;                      // On port A, a pin for each port.
constexpr u32 SERIAL_HIGH_PIN = 0x20;                     // On port C; the board wants it driven high.

constexpr bool has_settings(u32 port) { return port >= 1 && port <= SCC_PORT_COUNT; }
constexpr u32 rs232_enable(u32 port) { return 1u << (port - 1); }
// Port 1 gives 0x40 and port 4 gives 0x200; the four together make up `RS422_SELECTS`, 0x3C0.
constexpr u32 rs422_select(u32 port) { return 0x40u << (port - 1); }
constexpr u16 record_id(u32 port) { return static_cast<u16>(PRESET_SERIAL_PORT_BASE + port); }

kthread_mutex serial_mutex;

// What the drivers are set to while in control.
u32 rs232_enables = 0;
u32 rs422_selects = 0;
bool driving = false;

// Callers hold `serial_mutex`. With false both registers get 0, while the masks keep the choice
// for the next time in control.
void write_drivers(bool enabled) {
  fpga.Write(RS232_ENABLES, enabled ? rs232_enables : 0);
  port_a.Write(RS422_SELECTS, enabled ? rs422_selects : 0);
}

}  // namespace

SerialSettings serial_settings_load(u32 port) {
  ZMX_ASSERT(has_settings(port));
  SettingsRecord record;
  if (settings_read(record.data(), record.size(), record_id(port)) != static_cast<int>(record.size()))
    return {};
  BigEndianReader in(record);
  // Braced initialisers are evaluated left to right, which keeps the six reads in the order in
  // which `serial_settings_save` writes the words.
  return {.line = {in.U32(), in.U32(), in.U32(), in.U32(), in.U32()}, .standard = in.U32()};
}

bool serial_settings_save(u32 port, const SerialSettings& settings) {
  ZMX_ASSERT(has_settings(port));
  const LineSettings& line = settings.line;
  SettingsRecord record;
  BigEndianWriter out(record);
  // The fifth word is stored as 0 whatever the settings say. It has to stay, for the standard is
  // read from the sixth.
  out.U32(line.baud).U32(line.data_bits).U32(line.parity).U32(line.stop_bits).U32(0).U32(settings.standard);
  return settings_write(record.data(), record.size(), record_id(port)) == 0;
}

void serHwInit() {
  for (u32 port = 1; port <= SCC_PORT_COUNT; ++port) serHwPortInit(port);
  port_c.MakeOutputs(SERIAL_HIGH_PIN);
  port_c.Set(SERIAL_HIGH_PIN);
  for (u32 port = SCC_PORT_COUNT + 1; port <= SERIAL_PORT_COUNT; ++port) serHwPortInit(port);
}

void serHwPortInit(u32 port) {
  ZMX_ASSERT(port);
  if (port > SERIAL_PORT_COUNT) return;
  LineSettings line;
  if (has_settings(port)) {
    port_a.Clear(rs422_select(port));  // The partner may be driving the line.
    // The level was set first, so the pin is already low when it turns into an output.
    port_a.MakeOutputs(rs422_select(port));
    const SerialSettings settings = serial_settings_load(port);
    const bool rs232 = settings.standard == 0;
    printf(rs232 ? "Port %d = 232\n" : "Port %d = 422\n", port);
    serPortSetStandard(port, rs232);
    line = settings.line;
  }
  serial_port_bind(port, line);
}

SerialDevice* serPortGet(u32 index) { return index < SERIAL_PORT_COUNT ? &serial_port(index + 1) : nullptr; }

// Once a port has been set, its bit is in exactly one of the masks. Port 2 on RS-422 loses 0x2 in
// `rs232_enables` and gains 0x80 in `rs422_selects`.
void serPortSetStandard(u32 port, bool rs232) {
  if (!has_settings(port)) return;
  const MutexLock hold(serial_mutex);
  if (rs232) {
    rs232_enables |= rs232_enable(port);
    rs422_selects &= ~rs422_select(port);
  } else {
    rs232_enables &= ~rs232_enable(port);
    rs422_selects |= rs422_select(port);
  }
  if (driving) write_drivers(true);
}

void serSetInControl(bool in_control) {
  const MutexLock hold(serial_mutex);
  trace_printf(TRACE_FC_REDUNDANCY, in_control ? "Now In Control\n" : "Now NOT In Control\n");
  fpga.Write(OUTPUT_ENABLES, in_control ? OUTPUTS_IN_CONTROL : OUTPUTS_STANDING_BY);
  write_drivers(in_control);
  // Changed under the same lock as the registers: a concurrent `serPortSetStandard` either comes
  // first and is in the masks, or comes after and writes the registers itself.
  driving = in_control;
}

}  // namespace zmx
