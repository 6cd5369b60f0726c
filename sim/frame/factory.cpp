#include "sim/frame/factory.h"

#include <stdexcept>

#include "sim/frame/addresses.h"

namespace sim {
namespace {

std::vector<std::string> boot_environment(Slot slot) {
  const std::string card = slot == Slot::TOP ? "1" : "2";
  std::vector<std::string> environment = {"PROD=ZMX-FC", "BRD=ZMX-FC", "BRDREV=F", "BRDBLD=1",
                                          "SN=SIM000" + card};
  for (unsigned unit = 0; unit < NETWORK_COUNT; ++unit) {
    const std::string number = std::to_string(unit);
    environment.push_back("MAC" + number + "=02:5A:4D:58:0" + card + ":0" + number);  // Locally administered.
  }
  return environment;
}

}  // namespace

Files read_files(const std::filesystem::path& folder) {
  if (!std::filesystem::is_directory(folder)) throw std::runtime_error(folder.string() + " is not a folder");
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const Store contents = Store::CopyOfFile(entry.path());
    files[entry.path().filename()].assign(contents.bytes().begin(), contents.bytes().end());
  }
  return files;
}

Memories factory_memories(Slot slot, const Files& /*files*/) {
  return {.flash = Store(Memories::FLASH_SIZE, 0xFF),
          .compact_flash = {},
          .sram = Store(Memories::SRAM_SIZE),
          .rtc = Store(Memories::RTC_SIZE),
          .environment = boot_environment(slot)};
}

}  // namespace sim
