/*
 * Builds the initial contents of a controller's memories from its slot and a set of files. The
 * boot flash gets an FPGA image and the network settings, the environment gets the board's
 * identity, and the compact flash is made from the files alone. The two slots differ in their
 * addresses, serial number and MAC addresses, and each is told where its partner is.
 */
#include "sim/frame/factory.h"

#include <stdexcept>

#include "sim/board/battery_memory.h"
#include "sim/frame/addresses.h"
#include "sim/frame/flash_contents.h"

namespace sim {
namespace {

constexpr u16 FIRST_NETWORK_SETTING = 6000;
constexpr u16 PARTNER_ADDRESS_SETTING = 23;
constexpr size_t TEXT_FIELD_SIZE = 16;

// The card's digit goes into the serial number and, with the unit's, into each MAC address, so
// that no two ports of a frame share one.
std::vector<std::string> boot_environment(Slot slot) {
  const std::string card = slot == Slot::TOP ? "1" : "2";
  std::vector<std::string> environment = {"PROD=ZMX-FC", "BRD=ZMX-FC", "BRDREV=F", "BRDBLD=1",
                                          "SN=SIM000" + card};
  for (unsigned unit = 0; unit < NETWORK_COUNT; ++unit) {
    const std::string number = std::to_string(unit);
    std::string mac = "MAC" + number;
    mac += "=02:5A:4D:58:0" + card;  // Locally administered.
    mac += ":0" + number;
    environment.push_back(mac);
  }
  return environment;
}

// The record is 36 bytes: a name of 16 and then five big-endian words, in this order.
Bytes network_setting(IpAddress address) {
  constexpr IpAddress NO_GATEWAY = 0;
  constexpr IpAddress LIMITED_BROADCAST = 0xFFFFFFFF;
  constexpr u32 NO_FLAGS = 0;
  Bytes record(TEXT_FIELD_SIZE);  // Its name, which is empty.
  for (const u32 word : {address, NETMASK, NO_GATEWAY, LIMITED_BROADCAST, NO_FLAGS})
    append_be(record, 4, word);
  return record;
}

// Dotted decimal, filled up with zero bytes. The longest address takes 15 characters, so at least
// one zero ends the text.
Bytes address_text_setting(IpAddress address) {
  std::string text = std::to_string(address >> 24);
  for (const unsigned shift : {16, 8, 0}) text.append(".").append(std::to_string(address >> shift & 0xFF));
  text.resize(TEXT_FIELD_SIZE);
  return {text.begin(), text.end()};
}

Store programmed_flash(Slot slot) {
  // The flash has to start out erased, because write_setting takes 0xFF for free space and for a
  // block not yet in use.
  Store flash(Memories::FLASH_SIZE, 0xFF);
  write_image_file(flash, {{"fpga", run_length_code(fpga_bit_stream())}});
  for (const Network network : {BACKPLANE_B, BETWEEN_CONTROLLERS, BACKPLANE_A}) {
    // Each network has its own id, which is the first one plus the network's number.
    write_setting(flash, static_cast<u16>(FIRST_NETWORK_SETTING + network),
                  network_setting(controller_address(slot, network)));
  }
  // The setting holds the other controller's address on the network between the two, not this
  // one's.
  const Slot partner = slot == Slot::TOP ? Slot::BOTTOM : Slot::TOP;
  write_setting(flash, PARTNER_ADDRESS_SETTING,
                address_text_setting(controller_address(partner, BETWEEN_CONTROLLERS)));
  return flash;
}

// Always to the same day, so that a run can be repeated.
Store set_clock_chip() {
  Store chip(Memories::RTC_SIZE);
  ClockChip::SetTime(chip, std::chrono::sys_days(2026y / 1 / 1));
  return chip;
}

}  // namespace

Files read_files(const std::filesystem::path& folder) {
  if (!std::filesystem::is_directory(folder)) throw std::runtime_error(folder.string() + " is not a folder");
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const Store contents = Store::CopyOfFile(entry.path());
    // Keyed by the bare name, without the folder. Subfolders are passed over and not searched. The
    // bytes are copied because the store lasts only for this turn of the loop.
    files[entry.path().filename()].assign(contents.bytes().begin(), contents.bytes().end());
  }
  return files;
}

Memories factory_memories(Slot slot, const Files& files) {
  return {.flash = programmed_flash(slot),
          .compact_flash = make_card_image(files),
          .sram = Store(Memories::SRAM_SIZE),
          .rtc = set_clock_chip(),
          .environment = boot_environment(slot)};
}

}  // namespace sim
