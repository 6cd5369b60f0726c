// The control ports and the protocols that run on them, by number and by name.
#pragma once

#include "arch/types.h"

namespace zmx {

// Up to FC-P these are also the numbers of the serial ports.
enum PORT_ID : u16 {
  PORT_NONE,
  PORT_S1,
  PORT_S2,
  PORT_S3,
  PORT_S4,
  PORT_S5,
  PORT_T1,
  PORT_T2,
  PORT_T3,
  PORT_T4,
  PORT_F1,
  PORT_F2,
  PORT_FT1,
  PORT_FT2,
  PORT_SC_PIPE,
  PORT_FC_PIPE,
  PORT_E1,
  PORT_E2,
  PORT_DISCARD,  // A TCP port without a protocol.
};
inline constexpr u16 PORT_COUNT = PORT_DISCARD;

constexpr bool is_port(u32 port) { return port >= PORT_S1 && port <= PORT_COUNT; }
constexpr bool is_serial_port(u32 port) { return port >= PORT_S1 && port <= PORT_FC_PIPE; }

enum PROT_ID : u16 { PROT_NONE, PROT_TALVEX, PROT_TLINK, PROT_FLINK };

// "UN" for a number that has no name.
const char* port_name(u32 port);
const char* protocol_name(u32 protocol);

}  // namespace zmx
