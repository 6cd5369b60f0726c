// The settings in the boot flash: the two blocks as the store finds them, and the records as their owners do.
#include "storage/settings/settings.h"

#include "board/card_state.h"
#include "sim/frame/flash_contents.h"
#include "sim/peers/packets.h"
#include "tests/fuzz/coverage.h"
#include "tests/fuzz/entry_point.h"
#include "tests/support/board.h"
#include "tests/support/storage.h"

namespace zmx::test::fuzz {
namespace {

constexpr u16 PROBE = 900;
constexpr std::string_view PROBE_TEXT = "written afterwards";
constexpr size_t MOST_RECORDS = 64;

std::span<u8> block(const sim::Store& flash, size_t index) {
  return flash.bytes().last(2 * NV_BLOCK_SIZE).subspan(index * NV_BLOCK_SIZE, NV_BLOCK_SIZE);
}

// The start of the first block, to its last byte that is not erased.
std::string written(const sim::Store& flash) {
  std::string text = sim::text_of(block(flash, 0));
  return text.erase(text.find_last_not_of('\xFF') + 1);
}

// The first records of all that the factory writes, and of their like.
std::map<u16, std::string> recall_some() {
  std::map<u16, std::string> records;
  for (const u16 id : {1, 2, 3, 23, 6000, 6001, 6002}) {
    std::string text(100, '\0');
    if (const int size = settings_read(text.data(), text.size(), id); size >= 0)
      records[id] = text.substr(0, size);
  }
  return records;
}

std::string record(u16 id, const std::string& data) {
  return std::string{static_cast<char>(id >> 8), static_cast<char>(id)} + data;
}

std::string words(std::initializer_list<u32> values) {
  sim::Bytes bytes;
  for (const u32 value : values) sim::append_be(bytes, 4, value);
  return sim::text_of(bytes);
}

std::string field(std::string text, size_t size) {
  text.resize(size);
  return text;
}

}  // namespace

// Two records, each the start of a block. However they look, the store must go on working: what it loaded
// and what is written to it must be there after the next start.
void run_settings_blocks(Input input) {
  static Board* const board = new Board;
  const sim::Store& flash = board->top().memories().flash;
  board->top().PowerOff();
  sim::erase_settings(flash);
  size_t index = 0;
  for (const Input start : records_of(input.substr(0, NV_BLOCK_SIZE), 2))
    std::ranges::copy(start, block(flash, index++).begin());
  board->top().PowerOn();

  std::map<u16, std::string> loaded;
  board->Run([&] {
    StartSettings();
    loaded = recall_some();
    EXPECT_EQ(settings_write(PROBE_TEXT.data(), PROBE_TEXT.size(), PROBE), 0);
    EXPECT_TRUE(settings_flush());
  });
  power_cycle_keeping_coverage(*board);
  board->Run([&] {
    StartSettings();
    EXPECT_EQ(recall_some(), loaded);
    std::string text(PROBE_TEXT.size(), '\0');
    settings_read(text.data(), text.size(), PROBE);
    EXPECT_EQ(text, PROBE_TEXT);
  });
}

Seeds settings_blocks_seeds() {
  const sim::Store flash(sim::Memories::FLASH_SIZE, 0xFF);
  for (const u16 id : {1, 2, 1, 3}) sim::write_setting(flash, id, sim::bytes_of("value"));
  const std::string active = written(flash);
  const std::string log = active.substr(1);
  return {joined({active}), joined({'\xF8' + log, active}), joined({active, '\xFB' + log.substr(0, 20)}),
          joined({'\xF8' + log, '\xFB' + log}), joined({active, active})};
}

// A record is an id, in two bytes, and its data. With them in its flash, the whole firmware must start.
void run_settings_records(Input input) {
  static Board* const board = new Board(Boot::FIRMWARE);
  const sim::Store& flash = board->top().memories().flash;
  board->top().PowerOff();
  sim::erase_settings(flash);
  for (Input data : records_of(input.substr(0, 0xFFFF), MOST_RECORDS)) {
    const auto id = static_cast<u16>(take_number(data, 2));
    sim::write_setting(flash, id, sim::bytes_of(data));
  }
  board->top().PowerOn();
  board->console().Clear();
  board->Run([] {});
  const unsigned boots = board->top().boots();
  EXPECT_TRUE(board->RunUntil(init_main_done, 60s)) << board->console().text();
  board->RunFor(1s);
  EXPECT_EQ(board->top().boots(), boots) << board->console().text();
}

Seeds settings_records_seeds() {
  constexpr u32 NETMASK = sim::NETMASK;
  const std::string name = field("", 16);
  Seeds records = {
      record(PRESET_SERIAL_PORT_BASE + 1, words({38400, 8, 0, 1, 0, 1})),
      record(PRESET_REMOTE_IP, field("10.10.1.202", 16)),
      record(PRESET_SYSLOG_ADDRESS, field("10.10.0.250", 16)),
      record(PRESET_MULTICAST_IP, field("239.1.2.3", 16)),
      record(PRESET_LOG_FILE_NAME, field("[cflash]/log.txt", 32)),
      record(PRESET_ROUTER_NAME, field("Studio", 32)),
      record(PRESET_SNMP_COMMUNITIES, field("read", 16) + field("write", 16)),
      record(PRESET_SNMP_TRAP_DESTINATIONS, words({sim::HOST_ADDRESS, 0, 0, 0, 0})),
      record(PRESET_ROUTE_BASE, words({0x0A140000, NETMASK, sim::HOST_ADDRESS, 0, 0})),
  };
  for (const sim::Network network : {sim::BACKPLANE_B, sim::BETWEEN_CONTROLLERS, sim::BACKPLANE_A}) {
    const u32 address = sim::controller_address(Slot::TOP, network);
    records.push_back(
        record(PRESET_NETWORK_BASE + u32{network}, name + words({address, NETMASK, 0, ~0u, 0})));
  }
  for (const u16 id :
       {PRESET_DEFAULT_NETWORK, PRESET_AUTO_FAILOVER, PRESET_LOG_FLAGS, PRESET_SYSLOG_PORT, PRESET_FAN_MODE,
        PRESET_FAN_SPEED, PRESET_FAN_TOLERANCE, PRESET_ALARM_ENABLES, PRESET_XPT_FAN_MODE,
        PRESET_XPT_FAN_SPEED, PRESET_XPT_TARGET_TEMP, PRESET_TRAP_ENABLES})
    records.push_back(record(id, words({1})));

  // Each start costs a great deal, so one seed has every record at its worst.
  Seeds extremes = records;
  for (std::string& extreme : extremes) std::fill(extreme.begin() + 2, extreme.end(), '\xFF');
  return {joined(records), joined(extremes)};
}

}  // namespace zmx::test::fuzz
