/*
 * Checks the device map and the table of managed devices from jobs run on a Board. The first test
 * puts a ten-byte file on the board's disk, waits until it is mounted, then sets up the table and
 * reads pieces back. The second lets two protocols report on one address and follows a reconfigure
 * request until it is taken.
 */
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "storage/ata/media.h"
#include "syscon/protocol/device_map.h"
#include "syscon/protocol/managed_devices.h"
#include "syscon/talvex/talvex_sc_protocol.h"
#include "tests/support/board.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

TEST(DeviceMap, ReadsOnlyWithinAFileThatItCanOpen) {
  auto setup = one_controller();
  setup.files["panel.bin"] = "0123456789";
  const auto table = std::make_unique<CDeviceMapTable>();
  Board board(setup);
  board.Run([&] {
    StartDisk();
    media_wait_mounted();
    table->Reset();
    table->SetBasePath("[cflash]/");
    const auto add = [&](const std::string& name, const char* options = "") {
      return table->AddDevice(1, TDeviceType::PANEL, 24, name.c_str(), options);
    };
    const auto read = [&](const DeviceMapEntry* entry, u32 offset) {
      std::array<u8, 4> buffer{};
      const int count = table->ReadDeviceFile(entry, buffer, offset);
      // A negative count is a refusal; zero is a good read that starts exactly at the end of the
      // file.
      return count < 0 ? "refused" : std::string(text_of(std::span(buffer).first(count)));
    };

    const DeviceMapEntry* const panel = add("panel.bin");
    EXPECT_EQ(panel->GetFileSize(), 10);
    // Of ten bytes, offset 8 leaves two and offset 10 none. Offset ~0u is refused although adding
    // the four bytes wanted would wrap it to 3.
    const std::pair<u32, const char*> pieces[] = {
        {0, "0123"}, {8, "89"}, {10, ""}, {11, "refused"}, {~0u, "refused"}};
    for (const auto& [offset, text] : pieces) EXPECT_EQ(read(panel, offset), text) << offset;

    EXPECT_EQ(add(""), nullptr);
    // Options alone are enough for an entry, and so is a name that cannot be opened; such entries
    // have size 0 and refuse even offset 0.
    for (const DeviceMapEntry* entry : {add("", "option"), add("missing.bin"), add(std::string(300, 'x'))}) {
      EXPECT_EQ(entry->GetFileSize(), 0);
      EXPECT_EQ(read(entry, 0), "refused");
    }
  });
}

TEST(ManagedDevices, BelongToTheProtocolThatLastSawThemComeOnLine) {
  const auto first = std::make_unique<CTalvexScProtocol>();
  const auto second = std::make_unique<CTalvexScProtocol>();
  CManagedDeviceTable devices;
  Board board;
  board.Run([&] {
    devices.Init();
    devices.SetConfigured(5);
    devices.SetStatus(5, true, first.get());
    // The first protocol still owns the device, so the second one's report of a loss changes
    // nothing.
    devices.SetStatus(5, false, second.get());
    EXPECT_TRUE(devices.GetStatus(5));
    devices.SetStatus(5, true, second.get());
    EXPECT_EQ(devices.GetOwner(5), second.get());
    devices.SetStatus(5, false, second.get());
    EXPECT_FALSE(devices.GetStatus(5));

    // Address 6 was not configured, and 261 would pass for 5 if it were cut to eight bits.
    for (const int address : {-1, 6, 256 + 5}) EXPECT_FALSE(devices.RequestReconfigure(address)) << address;
    EXPECT_TRUE(devices.RequestReconfigure(5));
    EXPECT_TRUE(devices.TakeReconfigureRequest(5));
    EXPECT_FALSE(devices.TakeReconfigureRequest(5));
  });
}

}  // namespace
}  // namespace zmx::test
