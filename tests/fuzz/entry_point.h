// What the fuzzer can be pointed at. A run fails by ending the program: a sanitizer's report, a panic or an
// assertion of the firmware, a reset of the board, or any failed expectation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zmx::test::fuzz {

using Input = std::string_view;
using Seeds = std::vector<std::string>;

// Many inputs are a list of records: packets, replies or sectors. A mark parts them, and not a length, so
// that the fuzzer can lengthen one without spoiling all that follow. None is empty.
std::vector<Input> records_of(Input input, size_t most = 16);
std::string joined(const std::vector<std::string>& records);

// Takes an unsigned big-endian number off the front. Missing bytes count as 0.
unsigned take_number(Input& input, size_t bytes = 1);

// Each file says what its inputs mean.
void run_ethernet(Input input);
void run_rpc(Input input);
void run_snmp(Input input);
void run_talvex_slave(Input input);
void run_talvex_core(Input input);
void run_tlink_slave(Input input);
void run_tlink_core(Input input);
void run_flink(Input input);
void run_ftp(Input input);
void run_kvml(Input input);
void run_compressed_kvml(Input input);
void run_frame_config(Input input);
void run_fat(Input input);
void run_settings_blocks(Input input);
void run_settings_records(Input input);

Seeds ethernet_seeds();
Seeds rpc_seeds();
Seeds snmp_seeds();
Seeds talvex_slave_seeds();
Seeds talvex_core_seeds();
Seeds tlink_slave_seeds();
Seeds tlink_core_seeds();
Seeds flink_seeds();
Seeds ftp_seeds();
Seeds kvml_seeds();
Seeds compressed_kvml_seeds();
Seeds frame_config_seeds();
Seeds fat_seeds();
Seeds settings_blocks_seeds();
Seeds settings_records_seeds();

}  // namespace zmx::test::fuzz
