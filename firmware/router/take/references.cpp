#include "router/take/references.h"

#include <iterator>

#include "board/address_map.h"
#include "kernel/print.h"
#include "kernel/trace.h"
#include "router/take/frame_counter.h"

namespace zmx {
namespace {

// Each of these bits is followed by that of the second input, and each register by its second.
constexpr Register<u32> REFERENCE_STATUS{0x1C40};
constexpr u32 INPUT_PRESENT = 1u << 0;
constexpr u32 INPUT_LOCKED = 1u << 2;
constexpr u32 INPUT_SUPPORTED = 1u << 4;
constexpr Register<u32> INPUT_STANDARD{0x1C44};
constexpr Register<u32> FRAME_COUNTER{0x1C4C};
constexpr Register<u32> TIMING_SOURCE{0x1C54};

constexpr u32 FRAME_COUNT_SHIFT = 1;  // Below it lies the field.
constexpr u32 FRAME_COUNT_MASK = 0x1F;

constexpr Register<u32> FRAME_SYNC_ROLE{0x1D00};
constexpr u32 ROLE_MASTER = 2;

constexpr const char* STANDARD_NAMES[] = {
    "PAL 50Hz Interlaced",
    "NTSC 59.94Hz Interlaced",
    "HD 1080 23.98Hz Progressive",
    "HD 1080 24Hz Progressive",
    "HD 1080 50Hz Interlaced",
    "HD 1080 59.94Hz Interlaced",
    "HD 1080 60Hz Interlaced",
    "HD 720 59.94Hz Progressive",
    "HD 720 60Hz Progressive",
    "HD 1080 47.96Hz Interlaced",
    "HD 1080 48Hz Interlaced",
    "HD 1080 25Hz Progressive",
    "HD 1080 29.97Hz Progressive",
    "HD 1080 30Hz Progressive",
    "HD 1035 59.94Hz Interlaced",
    "HD 1035 60Hz Interlaced",
    "HD 720 50Hz Progressive",
    "HD 720 24Hz Progressive",
    "HD 720 23.98Hz Progressive",
    "PAL 48Hz Interlaced",
    "PAL 47.95Hz Interlaced",
    "Unknown1",
    "Unknown2",
    "Unknown3",
    "Unknown4",
    "Unknown5",
    "Unknown6",
    "Unknown7",
    "Unknown8",
    "Unknown9",
    "Unknown10",
    "Unknown11",
};

constexpr const char* SOURCE_NAMES[] = {"Reference Input 1", "Reference Input 2", "Free Running 50Hz",
                                        "Free Running 60Hz"};

constinit FrameCounter counters[SWITCHING_REFS] = {FrameCounter(REFERENCE_50HZ),
                                                   FrameCounter(REFERENCE_60HZ)};

u32 read_nth(Register<u32> first, u32 n) { return fpga.Read(first + 4 * n); }

void adopt_count(FrameCounter& counter, u32 count, TraceCategory category, const char* name) {
  if (count == NO_FRAME_COUNT) return;
  counter.SetSoftwareCount(static_cast<u16>(count));
  if (count == counter.hardware_count()) return;
  trace_printf(category, "%s %d != %u [SRC=%s]\n", name, counter.hardware_count(), count,
               counter.CountsByItself() ? "SW" : "HW");
}

void print_input(u32 number) {
  const ReferenceInput input = reference_input(number);
  const char* name = reference_standard_name(input.standard);
  printf("    %u       ", number + 1);
  if (input.present && input.locked && name != nullptr) {
    printf("%s%-27s\n", input.supported ? "" : "Non-Supported Reference: ", name);
  } else {
    printf("No Lock (0x%x,0x%x)\n", fpga.Read(REFERENCE_STATUS), input.standard);
  }
}

void print_timing_source(u32 reference) {
  const u32 source = read_nth(TIMING_SOURCE, reference);
  printf("      %u       ", reference + 1);
  if (source < std::size(SOURCE_NAMES)) {
    puts(SOURCE_NAMES[source]);
  } else {
    printf("Error: 0x%x\n", source);
  }
}

}  // namespace

u16 get_ref_frame(TSwitchReference reference) { return counters[reference].count(); }

void count_reference_frame(TSwitchReference reference) {
  counters[reference].OnFrame(read_nth(FRAME_COUNTER, reference) >> FRAME_COUNT_SHIFT & FRAME_COUNT_MASK);
}

void check_reference_mismatch(u32 count_50, u32 count_60) {
  adopt_count(counters[REFERENCE_50HZ], count_50, TRACE_FRAME_SYNC_CHECK_50, "REF50");
  adopt_count(counters[REFERENCE_60HZ], count_60, TRACE_FRAME_SYNC_CHECK_60, "REF60");
}

void frame_sync_set_master(bool master) {
  fpga.Write(FRAME_SYNC_ROLE, master ? ROLE_MASTER : 0);
  trace_printf(TRACE_FC_REDUNDANCY, "Frame Sync Master = %s\n", master ? "true" : "false");
}

ReferenceInput reference_input(u32 input) {
  const u32 status = fpga.Read(REFERENCE_STATUS) >> input;
  return {
      .present = (status & INPUT_PRESENT) != 0,
      .locked = (status & INPUT_LOCKED) != 0,
      .supported = (status & INPUT_SUPPORTED) != 0,
      .standard = read_nth(INPUT_STANDARD, input),
  };
}

const char* reference_standard_name(u32 standard) {
  return standard < std::size(STANDARD_NAMES) ? STANDARD_NAMES[standard] : nullptr;
}

void print_references() {
  puts("Reference   Standard");
  for (u32 input = 0; input < REFERENCE_INPUTS; ++input) print_input(input);
  puts("\n\nTiming Plane   Reference");
  for (u32 reference = 0; reference < SWITCHING_REFS; ++reference) print_timing_source(reference);
}

}  // namespace zmx
