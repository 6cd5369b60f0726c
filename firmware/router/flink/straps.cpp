/*
 * Reads the straps from FPGA registers, and keeps the controller address from the last
 * `read_controller_address` so that `controller_address` needs no register access.
 */
#include "router/flink/straps.h"

#include "board/address_map.h"

namespace zmx {
namespace {

constexpr Register<u32> STRAPS{0x1C08};
constexpr u32 STRAP_DIP_1_UP = 1u << 0;
constexpr u32 STRAP_SLAVE_MODE = 1u << 2;

constexpr Register<u32> CONTROLLER_ADDRESS{0x1C0C};

u8 known_address = CONTROLLER_ADDRESS_UNKNOWN;

}  // namespace

// A set bit means slave, so a register that reads 0 makes this controller a master.
bool strapped_as_master() { return (fpga.Read(STRAPS) & STRAP_SLAVE_MODE) == 0; }
bool router_enabled_by_dip_switch() { return (fpga.Read(STRAPS) & STRAP_DIP_1_UP) != 0; }

u32 fpga_controller_address_word() { return fpga.Read(CONTROLLER_ADDRESS); }
u8 fpga_get_controller_address() { return static_cast<u8>(fpga_controller_address_word()); }

u8 controller_address() { return known_address; }
u8 read_controller_address() { return known_address = fpga_get_controller_address(); }

}  // namespace zmx
