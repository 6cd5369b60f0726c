/*
 * Prints the bytes that pass a port as hex and characters, if that port's switch is on. The F-Link
 * hooks turn their link number into a port and join the common path at `dump_port_traffic`, which
 * checks the switch. `dump_bytes` then cuts the data into lines.
 */
#include "control/ports/traffic_dump.h"

#include <array>

#include "base/bounded_string.h"
#include "base/char_class.h"
#include "kernel/print.h"
#include "router/take/control_hooks.h"

namespace zmx {
namespace {

constexpr size_t BYTES_PER_LINE = 16;

std::array<bool, PORT_FT2> switches;

constexpr bool has_switch(u32 port) { return port >= PORT_S1 && port <= PORT_FT2; }

void dump_line(u32 offset, std::span<const u8> bytes) {
  // A full line takes 7 + 48 + 3 + 16 = 74 characters, which fits.
  BoundedString<80> line;
  line.Format("%06x:", offset);
  for (const u8 byte : bytes) line.AppendFormat(" %02x", byte);
  // Three blanks stand in for each missing byte, the width of " %02x", so the characters keep
  // their column.
  for (size_t missing = bytes.size(); missing < BYTES_PER_LINE; ++missing) line.Append("   ");
  line.Append("   ");
  for (const u8 byte : bytes) line.Append(isprint(byte) ? static_cast<char>(byte) : '.');
  puts(line.c_str());
}

}  // namespace

void dump_port_traffic_set(bool on, u32 port) {
  if (has_switch(port)) switches[port - PORT_S1] = on;
}

bool dump_port_traffic_get(u32 port) { return has_switch(port) && switches[port - PORT_S1]; }

void dump_port_traffic(Traffic direction, u32 port, std::span<const u8> data) {
  if (!dump_port_traffic_get(port)) return;
  printf("\ndir: %s   port: %s\n", direction == Traffic::IN ? "in" : "out", port_name(port));
  dump_bytes(data);
}

void dump_bytes(std::span<const u8> data) {
  // 20 bytes give a line of 16 at offset 000000 and one of 4 at 000010; empty data gives none.
  for (u32 offset = 0; offset < data.size(); offset += BYTES_PER_LINE)
    dump_line(offset, data.subspan(offset, std::min(BYTES_PER_LINE, data.size() - offset)));
}

void dump_flink_sent(u32 link, std::span<const u8> packet) {
  dump_port_traffic(Traffic::OUT, PORT_F1 + link, packet);
}

void dump_flink_received(u32 link, std::span<const u8> packet) {
  dump_port_traffic(Traffic::IN, PORT_F1 + link, packet);
}

}  // namespace zmx
