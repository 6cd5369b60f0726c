// zmx-fuzz --entry=NAME [--seeds=FOLDER] [libFuzzer's options and folders, or inputs to replay]
//
// With --seeds it first writes the entry point's seeds into that folder.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>

#include "tests/fuzz/entry_point.h"
#include "tests/support/linked_firmware.h"

namespace zmx::test::fuzz {
namespace {

struct EntryPoint {
  std::string_view name;
  void (*run)(Input input);
  Seeds (*seeds)();
};

constexpr EntryPoint ENTRY_POINTS[] = {
    {"ethernet", run_ethernet, ethernet_seeds},
    {"rpc", run_rpc, rpc_seeds},
    {"snmp", run_snmp, snmp_seeds},
    {"talvex-slave", run_talvex_slave, talvex_slave_seeds},
    {"talvex-core", run_talvex_core, talvex_core_seeds},
    {"tlink-slave", run_tlink_slave, tlink_slave_seeds},
    {"tlink-core", run_tlink_core, tlink_core_seeds},
    {"flink", run_flink, flink_seeds},
    {"ftp", run_ftp, ftp_seeds},
    {"kvml", run_kvml, kvml_seeds},
    {"kvml-compressed", run_compressed_kvml, compressed_kvml_seeds},
    {"frame-config", run_frame_config, frame_config_seeds},
    {"fat", run_fat, fat_seeds},
    {"settings-blocks", run_settings_blocks, settings_blocks_seeds},
    {"settings-records", run_settings_records, settings_records_seeds},
};

const EntryPoint* chosen;

// The fixtures report through GoogleTest, and libFuzzer heeds only a crash.
class CrashOnFailure : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.failed()) std::abort();
  }
};

// libFuzzer passes over options that begin with two dashes.
std::string_view option(std::span<char*> arguments, std::string_view prefix) {
  for (const std::string_view argument : arguments)
    if (argument.starts_with(prefix)) return argument.substr(prefix.size());
  return {};
}

const EntryPoint& entry_point_named(std::string_view name) {
  for (const EntryPoint& entry : ENTRY_POINTS)
    if (entry.name == name) return entry;
  std::cerr << "Give --entry= one of:";
  for (const EntryPoint& entry : ENTRY_POINTS) std::cerr << ' ' << entry.name;
  std::cerr << '\n';
  std::exit(2);
}

void write_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  int number = 0;
  for (const std::string& seed : chosen->seeds())
    std::ofstream(folder / ("seed-" + std::to_string(++number)), std::ios::binary) << seed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(const int* argc, char*** argv) {
  reset_linked_firmware();
  testing::UnitTest::GetInstance()->listeners().Append(new CrashOnFailure);
  const std::span arguments(*argv, static_cast<size_t>(*argc));
  chosen = &entry_point_named(option(arguments, "--entry="));
  if (const std::string_view folder = option(arguments, "--seeds="); !folder.empty()) write_seeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const char* data, size_t size) {
  chosen->run({data, size});
  return 0;
}

// A power cut abandons threads, and with them whatever the harness held on their stacks.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer chose the name.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

}  // namespace zmx::test::fuzz
