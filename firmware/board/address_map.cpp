#include "board/address_map.h"

#include <array>

#include "arch/mpc8270.h"

namespace zmx {
namespace {

constexpr u64 ADDRESS_RANGE = u64{1} << 32;
constexpr u64 IO_BASE = INTERNAL_BASE;
constexpr u64 INTERNAL_SIZE = 0x100000;
constexpr u64 DUAL_PORT_RAM_SIZE = 0x10000;
constexpr u64 CHIP_SELECT_SIZE = 0x1000000;

struct Area {
  const char* name;
  u32 offset;
  u32 size;
};

constexpr std::array<Area, 5> DUAL_PORT_AREAS = {{{"res1", 0x4000, 0x4000},
                                                  {"res2", 0xC000, 0x4000},
                                                  {"param", 0x8000, 0x1000},
                                                  {"smc1:param", 0x3800, 0x800},
                                                  {"smc1:data", 0x2000, 0x800}}};

Segment root_space;
Segment memory_space;
Segment internal_space;
Segment dual_port_space;
std::array<Segment, DUAL_PORT_AREAS.size()> dual_port_segments;
Segment main_segment;
Segment flash_segment;
Segment fpga_segment;
Segment sram_segment;
Segment rtc_segment;

void claim_space(Segment* space, const char* name, u64 base, u64 size, Segment* parent, const char* failure) {
  if (space_claim(space, name, base, size, parent) != 0) panic("%s", failure);
  space_init(space);
}

u32 place_chip_select(Segment* segment, const char* name) {
  space_alloc(segment, name, CHIP_SELECT_SIZE, CHIP_SELECT_SIZE, &io_space);
  return static_cast<u32>(space_base(segment));
}

}  // namespace

BoundedString<15> board_revision_text("1");
Segment io_space;
u32 flash_base;
u32 flash_window_size;
u32 sram_base;
u32 rtc_base;
RegisterBlock fpga;

void board_resource_map_init(u32 memory_size, u32 flash_size) {
  space_init_root(&root_space);
  claim_space(&memory_space, "mem", 0, IO_BASE, &root_space, "couldn't claim mem32");
  claim_space(&io_space, "io", IO_BASE, ADDRESS_RANGE - IO_BASE, &root_space, "couldn't claim io");
  space_claim(&main_segment, "main", 0, memory_size, &memory_space);

  claim_space(&internal_space, "internal", INTERNAL_BASE, INTERNAL_SIZE, &io_space,
              "couldn't claim internal space");
  claim_space(&dual_port_space, "dpram", INTERNAL_BASE, DUAL_PORT_RAM_SIZE, &internal_space,
              "couldn't claim dpram space");
  for (size_t i = 0; i < DUAL_PORT_AREAS.size(); ++i) {
    const Area& area = DUAL_PORT_AREAS[i];
    space_claim_at_offset(&dual_port_segments[i], area.name, area.offset, area.size, &dual_port_space);
  }

  flash_window_size = flash_size;
  flash_base = static_cast<u32>(ADDRESS_RANGE - flash_size);
  space_claim(&flash_segment, "flash", flash_base, flash_size, &io_space);
  fpga = RegisterBlock(place_chip_select(&fpga_segment, "fpga"));
  sram_base = place_chip_select(&sram_segment, "sram");
  rtc_base = place_chip_select(&rtc_segment, "rtc");
}

}  // namespace zmx
