/*
 * Writes the timing planes to FPGA registers and reads them back for status and print. No copy is
 * kept in RAM, so each status comes from the registers as they stand. The defaults and the
 * configuration both go through timing_plane_set. The standard and the uniqueness of a plane are
 * not stored but worked out at each read.
 */
#include "router/take/timing_planes.h"

#include "board/address_map.h"
#include "kernel/print.h"

namespace zmx {
namespace {

// Of the first plane; the others' follow.
constexpr Register<u32> PLANE_REF{0x1C80};
constexpr Register<u32> PLANE_FORMAT{0x1C90};
constexpr Register<u32> PLANE_OFFSET{0x1CA0};
constexpr Register<u32> PLANE_SWITCH_POINT{0x1CB0};

// The offsets are those of 625, 720p 50Hz, 525 and 720p 59.94Hz in STANDARDS, and all four planes
// switch at the frame.
constexpr TimingPlaneSetting DEFAULT_PLANES[MAX_ZMX_TIMING_PLANES] = {
    {0, 0, 352, 0},
    {0, 1, 172, 0},
    {1, 0, 413, 0},
    {1, 1, 145, 0},
};

struct Standard {
  u32 offset;
  const char* name;
};
// The index is the standard's number. A new row needs a higher TIMING_STANDARD_MANUAL, which is
// both the length of this table and the number for no match, and an offset that no other row has.
constexpr Standard STANDARDS[TIMING_STANDARD_MANUAL] = {
    {352, "625"},          {413, "525"},        {172, "720p 50Hz"},
    {145, "720p 59.94Hz"}, {227, "1080i 50Hz"}, {192, "1080i 59.94Hz"},
};

// Plane 3 has its offset at 0x1CA0 + 12 = 0x1CAC. Four planes fill the 16 bytes between two kinds
// of register, so a fifth would run into the next kind.
RegisterBlock plane_registers(u32 plane) { return fpga.At(4 * plane); }

TimingPlaneSetting read_plane(u32 plane) {
  const RegisterBlock registers = plane_registers(plane);
  return {registers.Read(PLANE_REF), registers.Read(PLANE_FORMAT), registers.Read(PLANE_OFFSET),
          registers.Read(PLANE_SWITCH_POINT)};
}

// 227 gives 4, and an offset that is not in the table, such as 200, gives TIMING_STANDARD_MANUAL.
u32 standard_of(u32 offset) {
  u32 standard = 0;
  while (standard < TIMING_STANDARD_MANUAL && STANDARDS[standard].offset != offset) ++standard;
  return standard;
}

const char* choose(u32 value, const char* for_0, const char* for_1, const char* otherwise) {
  if (value == 0) return for_0;
  return value == 1 ? for_1 : otherwise;
}

void print_plane(u32 plane) {
  const TimingPlaneStatus status = timing_plane_get(plane);
  printf("  %u  %s", plane + 1, status.unique ? " yes " : " no  ");
  printf("     %s   ", choose(status.ref, "625", "525", "---"));
  printf("   %s  ", choose(status.format, "Interlaced ", "Progressive", "-----------"));
  printf("  %s     ", choose(status.switch_point, "Frame", "Field", "-----"));
  // The manual standard has no row in STANDARDS, so it must be caught before the name is looked
  // up.
  if (status.standard == TIMING_STANDARD_MANUAL) {
    printf("  %u microseconds\n", status.offset);
  } else {
    printf("  %s\n", STANDARDS[status.standard].name);
  }
}

}  // namespace

void timing_planes_init() {
  for (u32 plane = 0; plane < MAX_ZMX_TIMING_PLANES; ++plane) timing_plane_set(plane, DEFAULT_PLANES[plane]);
}

void timing_plane_set(u32 plane, const TimingPlaneSetting& setting) {
  if (plane >= MAX_ZMX_TIMING_PLANES) return;
  const RegisterBlock registers = plane_registers(plane);
  registers.Write(PLANE_REF, setting.ref);
  registers.Write(PLANE_FORMAT, setting.format);
  registers.Write(PLANE_OFFSET, setting.offset);
  registers.Write(PLANE_SWITCH_POINT, setting.switch_point);
}

void timing_planes_write(const CZMXFrameConfig& config) {
  for (u32 plane = 0; plane < MAX_ZMX_TIMING_PLANES; ++plane) {
    // The order is that of the fields in TimingPlaneSetting: ref, format, offset, switch point.
    timing_plane_set(plane, {config.GetTimingPlaneRef(plane), config.GetTimingPlaneFormat(plane),
                             config.GetTimingPlaneOffset(plane), config.GetTimingPlaneSwitchPoint(plane)});
  }
}

TimingPlaneStatus timing_plane_get(u32 plane) {
  ZMX_ASSERT(plane < MAX_ZMX_TIMING_PLANES);
  const TimingPlaneSetting setting = read_plane(plane);
  bool unique = true;
  // Only earlier planes are compared, so the first of several equal ones still counts as unique:
  // if planes 0 and 2 are the same, only 2 is not.
  for (u32 earlier = 0; earlier < plane; ++earlier) unique = unique && read_plane(earlier) != setting;
  return {setting, standard_of(setting.offset), unique};
}

void print_timing_planes() {
  puts("Timing Plane Information\nPlane Active Reference     Format    Switch Point   Offset");
  for (u32 plane = 0; plane < MAX_ZMX_TIMING_PLANES; ++plane) print_plane(plane);
}

}  // namespace zmx
