#include "tests/fuzz/rig.h"

#include "sim/frame/sram_contents.h"
#include "tests/support/ftp_client.h"

namespace zmx::test::fuzz {
namespace {

constexpr unsigned INPUTS_BETWEEN_CHECKS = 500;

// Inputs leave locks, files and console output behind, and in time those would shut the fuzzer out.
constexpr unsigned INPUTS_IN_A_LIFE = 20'000;

constexpr sim::Time STEP = 200us;
constexpr sim::Time PATIENCE = 10s;
constexpr sim::Time BACKLOG_TIME = 90s;  // Handshakes that are never finished can fill a backlog for 75 s.
constexpr size_t CONSOLE_SHOWN = 2000;
constexpr u16 SECOND_TALVEX_PORT = 3738;
constexpr u8 WITNESS = 99;
constexpr unsigned OUTPUTS = 576;

// Never destroyed: the firmware that it runs is not made to be taken apart at exit.
Rig* the_rig;

// The two kinds of Tlink port that the example studio lacks.
constexpr char MORE_PORTS[] = R"(
obj KnownPorts() {
  obj Port(7) { Interface = TLINK2 Protocol = ITLINK_SLAVE }
  obj Port(8) { Interface = TLINK3 Protocol = TLINK_TMC_ROUTER }
}
obj KnownDevices() { obj Device(3) { deviceType = Tmc deviceInterface = TLINK3 deviceTlink = 3 } }
)";

// With automatic redundancy, what the cards report can move an output.
void commission(Slot /*slot*/, sim::Memories& memories) {
  FtpClient::Provision(memories);
  sim::write_commissioned_routes(memories.sram, OUTPUTS);
}

Setup setup_for(Rig::Mode mode) {
  Setup setup =
      one_controller({.options = {.master_mode = mode == Rig::Mode::MASTER}, .prepare = commission});
  setup.files.at("system00.kvml") += MORE_PORTS;
  return setup;
}

std::string_view end_of(std::string_view text) {
  return text.substr(text.size() - std::min(text.size(), CONSOLE_SHOWN));
}

}  // namespace

Rig::Rig(Mode mode) : Board(Boot::FIRMWARE, setup_for(mode)) { RunUntilReady(); }

Rig& Rig::Get(Mode mode) {
  if (the_rig != nullptr) {
    if (++the_rig->inputs_ % INPUTS_BETWEEN_CHECKS == 0) the_rig->ExpectAnAnswer();
    if (the_rig->inputs_ == INPUTS_IN_A_LIFE) Discard();
  }
  if (the_rig == nullptr) the_rig = new Rig(mode);
  return *the_rig;
}

void Rig::Discard() { delete std::exchange(the_rig, nullptr); }

void Rig::Pass(sim::Time duration) {
  RunFor(duration);
  EXPECT_EQ(top().boots(), 1u) << end_of(console().text());
}

bool Rig::Await(const std::function<bool()>& condition, sim::Time limit) {
  for (const sim::Time end = now() + limit; !condition(); Pass(STEP))
    if (now() >= end) return false;
  return true;
}

// One that is given up is reset. Left to itself it would go on asking, and a port that serves its newest
// client would give it the place of the one that the caller opened next, whose answers would then be lost.
sim::Host::Connection Rig::Open(u16 port, sim::Host& from) {
  const sim::Host::Connection connection = from.Connect({sim::controller_address(Slot::TOP), port});
  Await([&] { return connection->established() || connection->was_reset(); }, PATIENCE);
  if (connection->established()) return connection;
  connection->Abort();
  return nullptr;
}

// Finds what does not crash: a thread that is stuck, or a pool that has run dry.
void Rig::ExpectAnAnswer() {
  // A new host asks by ARP, and so corrects whatever the controller has been told about its address.
  sim::Host witness(engine(), lan(sim::BACKPLANE_B), sim::address_on(sim::BACKPLANE_B, WITNESS));
  sim::Host::Connection client;
  for (const sim::Time end = now() + BACKLOG_TIME; !client && now() < end;)
    client = Open(SECOND_TALVEX_PORT, witness);
  ASSERT_NE(client, nullptr) << end_of(console().text());
  client->Send(".#01\r");
  EXPECT_TRUE(Await([&] { return client->received().find(".A\r") != std::string::npos; }, PATIENCE))
      << end_of(console().text());
  client->Abort();
  Pass(1ms);
}

}  // namespace zmx::test::fuzz
