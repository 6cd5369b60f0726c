// A frame in master mode with Tlink peers, and a Talvex client to watch and disturb it from elsewhere.
#pragma once

#include <gmock/gmock.h>

#include "sim/peers/hosted_panel.h"
#include "sim/peers/tlink_master.h"
#include "sim/peers/tmc_router.h"
#include "tests/system/syscon/studio.h"

namespace zmx::test {

namespace tlink = sim::tlink;
using sim::Bytes;
using testing::ElementsAre;
using testing::IsEmpty;
using Fault = sim::TlinkDevice::Fault;

// The studio with nothing but one protocol on T1. Its salvo 1 takes source 11 to destinations 11 and 12.
inline Setup one_line(const std::string& port_settings, const std::string& mode = "bridge") {
  Setup setup = master_with_ports({"Interface = TLINK1 " + port_settings}, mode);
  setup.files.at("system00.kvml") += R"(
      obj Salvo(1) {
        obj SalvoXpt(1) { salvoXptSrc = 11 salvoXptDest = 11 salvoXptLevels = V }
        obj SalvoXpt(2) { salvoXptSrc = 11 salvoXptDest = 12 salvoXptLevels = V }
      })";
  return setup;
}

// Numbered in their order, from 1.
inline std::string objects(const std::string& type, const Lines& contents) {
  std::string text;
  for (size_t i = 0; i < contents.size(); ++i)
    text += "\nobj " + type + "(" + std::to_string(i + 1) + ") { " + contents[i] + " }";
  return text + "\n";
}

struct PanelFile {
  int type_code;
  std::string text;
};

// Panels at the addresses from 1 on.
inline Setup panel_line(const std::vector<PanelFile>& panels, const std::string& mode = "bridge") {
  Setup setup = one_line("Protocol = TLINK_DUMB", mode);
  Lines devices;
  for (const PanelFile& panel : panels) {
    const std::string address = std::to_string(devices.size() + 1);
    const std::string file = "panel" + address + ".kvml";
    setup.files[file] = "##########\n" + panel.text;
    std::string device = "deviceType = Panel deviceTlink = " + address;
    device += " deviceCode = " + std::to_string(panel.type_code);
    device += " deviceConfig = \"" + file;
    devices.push_back(device + '"');
  }
  setup.files.at("system00.kvml") += objects("Device", devices);
  return setup;
}

// Copies of the studio's key panel, each on a destination of its own or all on the same.
inline Setup key_panel_line(int count, bool shared_destination) {
  const std::string first_destination = "defDest = 1";
  std::vector<PanelFile> files;
  for (int n = 1; n <= count; ++n) {
    std::string text = studio_files().at("keypanel.kvml");
    text.replace(text.find(first_destination), first_destination.size(),
                 "defDest = " + std::to_string(shared_destination ? 1 : n));
    files.push_back({24, text});
  }
  return panel_line(files);
}

// What a key panel makes of the default colours.
enum KeyLamp : unsigned {
  DARK = 0,
  IDLE = 1,
  ROUTED = 2,  // On the first or the second level.
  THIRD_LEVEL = 3,
  NOT_ROUTED = 4,
  SELECTED = 5,
  ACTIVE = 6,  // A lock, a salvo, or a take that has a preset.
  PRESET = 7,
  BRIGHT = 8,  // The current menu, or a source that is routed on several levels.
};

class Plant : public Studio {
 public:
  static constexpr sim::Time SETTLING = 400ms;

  explicit Plant(const Setup& setup) : Studio(setup) { Watch(top()); }

  void Watch(const sim::Controller& controller) { client_ = Connect(controller, 25); }
  Client& client() { return *client_; }

  // What the client was told since the last time, once all is quiet.
  Lines Tallies() { return client_->ReadLines(SETTLING); }
  Lines Command(const std::string& line) {
    client_->SendLine(line);
    return Tallies();
  }

  bool IsOnLine(u8 address) {
    char question[32];
    std::snprintf(question, sizeof question, ".&DEVICESTATUS,%x", address);
    client_->ReadAll(10ms);
    return client_->Ask(question).ends_with(",ON");
  }

  [[nodiscard]] bool BecomesOnLine(u8 address, bool on_line = true, sim::Time limit = 5s) {
    for (const sim::Time end = now() + limit; now() < end; RunFor(50ms))
      if (IsOnLine(address) == on_line) return true;
    return false;
  }

  // Until the device has told all its news. Gives the tallies that came of it.
  Lines Hear(const auto& device) {
    EXPECT_TRUE(RunUntil([&] { return !device.HasNews(); }, 5s)) << "it is not polled";
    return Tallies();
  }

  Lines Tap(sim::HostedPanel& panel, const Bytes& keys) {
    for (const u8 key : keys) panel.Tap(key);
    return Hear(panel);
  }

 private:
  std::optional<Client> client_;
};

// With polled devices on T1.
class PolledPlant : public Plant {
 public:
  using Plant::Plant;
  ~PolledPlant() {
    for (const sim::HostedPanel& panel : panels_) EXPECT_EQ(panel.malformed_updates(), 0u);
  }

  sim::TlinkBus& bus() { return bus_; }

  // Plugs it in, and waits until it is on line and shows its layout.
  sim::HostedPanel& Panel(u8 address) {
    sim::HostedPanel& panel = panels_.emplace_back(bus_, address);
    EXPECT_TRUE(BecomesOnLine(address, true, 10s)) << "panel " << int{address};
    return panel;
  }

 private:
  sim::TlinkBus bus_{engine(), serial("T1")};
  std::deque<sim::HostedPanel> panels_;
};

}  // namespace zmx::test
