/*
 * Builds a simulated frame for a test and judges it when the test ends. The constructor gives a
 * slot the factory's memories, passes them through the setup's own change, attaches the consoles
 * and then switches on unless told not to. Hosts are made on demand and kept by address, and
 * Connect runs simulated time until a connection settles. The destructor searches the console
 * histories for a panic.
 */
#include "tests/support/frame.h"

#include <gtest/gtest.h>

#include <iostream>

#include "sim/engine/image.h"
#include "sim/peers/host.h"
#include "tests/support/paths.h"

namespace zmx::test {
namespace {

constexpr size_t SHOWN_ON_FAILURE = 4000;

sim::Memories memories_for(const Setup& setup, Slot slot) {
  sim::Memories memories = sim::factory_memories(slot, setup.files);
  if (setup.prepare) setup.prepare(slot, memories);
  return memories;
}

}  // namespace

sim::Files studio_files() { return sim::read_files(source_path("examples/studio")); }

void change_file(Setup& setup, const std::string& name, std::string_view from, std::string_view to) {
  std::string& text = setup.files.at(name);
  const size_t place = text.find(from);
  ASSERT_NE(place, std::string::npos) << from;
  text.replace(place, from.size(), to);
}

std::unique_ptr<sim::Image> Frame::LoadableImage(Slot /*slot*/) {
  return std::make_unique<sim::SharedObjectImage>(build_path("zmx-fc.so"));
}

Frame::Frame(const Setup& setup) : Frame(setup, LoadableImage) {}

Frame::Frame(const Setup& setup, const ImageSource& images)
    : sim::Frame(
          setup.options, [&](Slot slot) { return memories_for(setup, slot); }, images) {
  // Done before the power comes on, so that the consoles exist when the first output does.
  // console() may be called only for a slot that has a card.
  for (const auto& card : controllers())
    consoles_.at(static_cast<size_t>(card->slot())).emplace(engine(), *card);
  if (setup.power_on) PowerOn();
}

Frame::~Frame() {
  for (const auto& card : controllers()) {
    const std::string& history = console(card->slot()).history();
    // npos is the largest size, so the minimum is the earlier match, and is npos only when neither
    // text occurs.
    const size_t panic = std::min(history.find("panic["), history.find("panic: "));
    const bool panicked = panic != std::string::npos && !panic_expected_;
    if (panicked) ADD_FAILURE() << "the " << sim::slot_name(card->slot()) << " controller panicked";
    if (!testing::Test::HasFailure()) continue;
    // After a panic at 10000 in a long history this prints 7000 to 11000, so the lead-up shows as
    // well as the message.
    const size_t end = panicked ? std::min(panic + SHOWN_ON_FAILURE / 4, history.size()) : history.size();
    const size_t start = end - std::min(end, SHOWN_ON_FAILURE);
    std::cout << "--- " << sim::slot_name(card->slot()) << " console ---\n"
              << history.substr(start, end - start) << '\n';
  }
}

void Frame::RunUntilReady() {
  EXPECT_TRUE(engine().RunUntil([this] { return Ready(); }, 120s, 10ms)) << "the frame did not start";
}

sim::Host& Frame::host(u8 number, sim::Network network) {
  const sim::IpAddress address = sim::address_on(network, number);
  std::shared_ptr<sim::Host>& host = hosts_[address];
  if (!host) host = std::make_shared<sim::Host>(engine(), lan(network), address);
  return *host;
}

Client Frame::Connect(const sim::Controller& controller, u16 port, sim::Host& from) {
  // The third byte of the host's address is its network number, so the controller is called on the
  // host's own network.
  const auto network = static_cast<sim::Network>(from.address() >> 8 & 0xFF);
  const auto connection = from.Connect({sim::controller_address(controller.slot(), network), port});
  RunUntil([&] { return connection->established() || connection->was_reset(); }, 10s);
  EXPECT_TRUE(connection->established()) << "no connection to port " << port;
  return {engine(), connection};
}

}  // namespace zmx::test
