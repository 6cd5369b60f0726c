/*
 * Configures the FPGA by clearing it with PROG, streaming a run-length coded file into it a byte
 * at a time, and then checking DONE and a ready word. The memory bank is switched to its
 * configuration timing before the first pin moves, and to normal operation once DONE is high,
 * since one address serves both purposes. Start-up repeats the load up to three times and records
 * success in a flag, which the later choice of master mode reads.
 */
#include "router/flink/fpga_loader.h"

#include <array>

#include "board/address_map.h"
#include "board/card_state.h"
#include "board/parallel_port.h"
#include "kernel/print.h"
#include "kernel/timeout.h"
#include "router/flink/fpga_chip_select.h"
#include "router/flink/fpga_interrupts.h"
#include "router/flink/run_length.h"
#include "router/flink/straps.h"
#include "storage/files/ufile.h"

namespace zmx {
namespace {

constexpr char BIT_FILE[] = "fpga";
constexpr int LOAD_ATTEMPTS = 3;

// On port C. PROG low clears the FPGA; INIT is low while it clears, and after an error in the bit stream.
constexpr u32 PIN_PROG = 0x80000;
constexpr u32 PIN_INIT = 0x20000;
constexpr u32 PIN_DONE = 0x4;
constexpr u32 PIN_SETTLE_MS = 10;
constexpr u32 START_UP_MS = 100;

// One register: the first until the FPGA is configured, the second from then on.
constexpr Register<u32> CONFIGURATION_PORT{0};
constexpr u32 CONFIGURATION_BYTE_SHIFT = 24;
constexpr Register<u32> READY{0};
constexpr u32 READY_WORD = 0xEB90;
constexpr int READY_RETRIES = 1000;
constexpr u32 READY_POLL_MS = 1;

// Set by fpga_start alone; a load run through fpga_load_test leaves it as it was.
bool fpga_runs = false;

bool expect_pin(u32 pin, bool high, const char* complaint) {
  if (port_c.IsHigh(pin) == high) return true;
  puts(complaint);
  return false;
}

void drive_program(bool high) {
  port_c.Set(PIN_PROG);  // So that even after a failed attempt the FPGA sees it fall.
  port_c.MakeOutputs(PIN_PROG);
  port_c.MakeInputs(PIN_INIT | PIN_DONE);
  port_c.Write(PIN_PROG, high ? PIN_PROG : 0);
  sleep_ms(PIN_SETTLE_MS);
}

// INIT must be seen to follow PROG both down and up, which shows that the FPGA responds. DONE must
// then be low, or an earlier configuration is still in place.
bool clear_configuration() {
  drive_program(false);
  if (!expect_pin(PIN_INIT, false, "FPGA init pin is hi, FPGA not responding to program")) return false;
  drive_program(true);
  return expect_pin(PIN_INIT, true, "FPGA init pin is low, FPGA not ready") &&
         expect_pin(PIN_DONE, false, "FPGA done pin is hi, FPGA not responding to program");
}

// INIT is checked before each byte written, because it falls on an error in the bit stream. A
// decoded count of 0 writes nothing; byte 0xAB with count 3 writes 0xAB000000 three times.
bool send_chunk(std::span<const u8> coded, RunLengthDecoder& decoder) {
  for (const u8 code : coded) {
    const auto [byte, count] = decoder.Feed(code);
    for (u32 i = 0; i < count; ++i) {
      if (!expect_pin(PIN_INIT, true, "FPGA init pin is low, FPGA programming failed")) return false;
      fpga.Write(CONFIGURATION_PORT, u32{byte} << CONFIGURATION_BYTE_SHIFT);
    }
  }
  return true;
}

// Returns how many bytes it read.
u32 send_bit_file(ufile& file) {
  // One decoder serves the whole file, so that its state carries over from one chunk to the next.
  RunLengthDecoder decoder;
  std::array<u8, 1024> chunk;
  for (u32 offset = 0;;) {
    const int count = ufile_read(&file, offset, chunk.data(), chunk.size());
    // The end of the file and a read error both stop here; the caller's check of DONE tells
    // whether enough arrived.
    if (count <= 0) return offset;
    offset += static_cast<u32>(count);
    if (!send_chunk(std::span(chunk).first(static_cast<size_t>(count)), decoder)) return offset;
  }
}

bool wait_until_ready() {
  for (int retries = 0; fpga.Read(READY) != READY_WORD; ++retries) {
    // Gives up after 1001 reads with 1000 sleeps of 1 ms between them, so after about a second.
    if (retries == READY_RETRIES) return false;
    sleep_ms(READY_POLL_MS);
  }
  return true;
}

const char* level_name(u32 pin) { return port_c.IsHigh(pin) ? "hi" : "lo"; }

}  // namespace

FpgaLoadResult fpga_load(const char* name) {
  printf("loading FPGA %s\n", name);
  fpga_select_for_configuration();
  if (!clear_configuration()) return FPGA_PIN_TEST_FAILED;

  ufile file;
  if (ufile_open(&file, name) != 0) {
    printf("unable to locate %s in the image file\n", name);
    return FPGA_ENTRY_NOT_FOUND;
  }
  const u32 size = send_bit_file(file);
  ufile_close(&file);
  printf("\nloaded %u bytes\n", size);

  sleep_ms(START_UP_MS);
  if (!expect_pin(PIN_DONE, true, "FPGA done pin is low, FPGA programming failed")) return FPGA_DONE_LOW;

  fpga_select_for_operation();
  if (!wait_until_ready()) {
    puts("Xilinx ready reg incorrect");
    return FPGA_NOT_READY;
  }
  fpga.Write(FPGA_INTERRUPT_ENABLE, 0);
  fpga.Write(FPGA_START_HOLD, 1);
  return FPGA_LOADED;
}

void fpga_start() {
  for (int attempt = 1; attempt <= LOAD_ATTEMPTS; ++attempt) {
    if (fpga_load(BIT_FILE) == FPGA_LOADED) {
      puts("FPGA load sucess");
      fpga_runs = true;
      return;
    }
    printf("FPGA load failure no. %d\n", attempt);
  }
  puts("Fatal Error, continuing in Slave mode");
}

// Has to follow fpga_start, because the flag is false until a load there has succeeded.
void decide_master_mode() { master_mode = fpga_runs && strapped_as_master(); }

void fpga_load_test() { puts(fpga_load(BIT_FILE) == FPGA_LOADED ? "pass" : "fail"); }

void fpga_drive_program(bool high) {
  puts(high ? "driving program hi" : "driving program low");
  drive_program(high);
  printf("init: %s\n", level_name(PIN_INIT));
  printf("done: %s\n", level_name(PIN_DONE));
  printf(" pgm: %s\n", level_name(PIN_PROG));
}

}  // namespace zmx
