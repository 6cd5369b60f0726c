// The agent and its traps on a board where nothing else runs.
#include "manage/snmp/agent.h"

#include <gmock/gmock.h>

#include "kernel/time_of_day.h"
#include "kernel/timeout.h"
#include "manage/snmp/faults.h"
#include "manage/snmp/snmp_settings.h"
#include "manage/snmp/traps.h"
#include "net/udp.h"
#include "report/fault_events.h"
#include "sim/frame/flash_contents.h"
#include "storage/settings/settings.h"
#include "tests/support/network.h"
#include "tests/support/snmp_manager.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

constexpr char DESCRIPTION[] = "1.3.6.1.2.1.1.1.0";
constexpr char UP_TIME[] = "1.3.6.1.2.1.1.3.0";
constexpr char SYSTEM_NAME[] = "1.3.6.1.2.1.1.5.0";
constexpr in_addr MANAGER = sim::HOST_ADDRESS;

std::string trap_enable(int fault) { return "E.50.58.4.1.1.2." + std::to_string(fault); }
std::string fault_present(int fault) { return "E.50.58.4.1.1.3." + std::to_string(fault); }

class Agent : public Board {
 public:
  using Prepare = std::function<void(sim::Memories&)>;

  explicit Agent(const Prepare& prepare = [](sim::Memories&) {})
      : Board(one_controller({.prepare = [&](Slot, sim::Memories& m) { prepare(m); }})) {
    Start();
  }

  void Start() {
    StartNetwork(*this);
    Run(snmp_start);
  }

  std::vector<long long> TrapsOf(const Job& job) {
    RunFor(10ms);
    manager.Traps();
    Run(job);
    RunFor(10ms);
    return manager.TrapCodes();
  }

  SnmpManager manager{*this};
};

void with_one_destination(sim::Memories& memories) { set_trap_destinations(memories, {250}); }

TEST(SnmpAgent, OnlyTheWriteCommunityMaySetAndRefusalsAreSilent) {
  Agent agent;
  SnmpManager& manager = agent.manager;
  EXPECT_EQ(manager.Get(DESCRIPTION, "wrcommx"), "ZMX-FC");
  for (const char* wrong : {"", "rdcom", "rdcommx", "RDCOMM", "trapcm"})
    EXPECT_EQ(manager.Get(DESCRIPTION, wrong), "silence") << wrong;
  EXPECT_EQ(manager.Get(DESCRIPTION, std::string("rdcomm\0", 7)), "silence");
  EXPECT_EQ(manager.Set(SYSTEM_NAME, ber::text("Studio"), "rdcomm"), "silence");

  const std::string request = SnmpRequest{.bindings = ber::binding(DESCRIPTION)}.Encode();
  const std::string oversized =
      SnmpRequest{SnmpRequest::SET, ber::binding(SYSTEM_NAME, ber::text(std::string(1100, 'x')))}.Encode();
  for (const std::string& bad : {std::string(), request.substr(0, request.size() - 1), oversized})
    EXPECT_EQ(manager.Exchange(bad), std::nullopt);
  EXPECT_EQ(manager.Get(SYSTEM_NAME), "ZMX-FC");
}

TEST(SnmpAgent, CommunitiesComeFromTheRecordOrElseTheEnvironment) {
  std::string record = "sixteen-letters!secret";
  for (const size_t size : {31, 32, 33}) {
    record.resize(size);
    Agent agent([&](sim::Memories& memories) {
      with_one_destination(memories);
      sim::write_setting(memories.flash, PRESET_SNMP_COMMUNITIES, sim::bytes_of(record));
      memories.SetVariable("SNMP_READ", "look");
      memories.SetVariable("SNMP_WRITE", "touch");
      memories.SetVariable("SNMP_TRAP", "a-long-trap-community");
    });
    const bool stored = size == 32;
    EXPECT_EQ(agent.manager.Get(DESCRIPTION, stored ? "sixteen-letters" : "look"), "ZMX-FC");
    EXPECT_EQ(agent.manager.Set(SYSTEM_NAME, ber::text("x"), stored ? "secret" : "touch"), "x");
    for (const char* wrong : {"rdcomm", "wrcommx", "sixteen-letters!", stored ? "touch" : "secret"})
      EXPECT_EQ(agent.manager.Get(DESCRIPTION, wrong), "silence") << size << ' ' << wrong;
    EXPECT_EQ(agent.manager.Traps().at(0).community, "a-long-trap-com");
  }
}

TEST(SnmpAgent, UpTimeIgnoresTheClockAndTextsAreCutAndForgotten) {
  Agent agent([](sim::Memories& memories) {
    memories.UnsetVariable("SN");
    memories.SetVariable("BRDBLD", "20000");
  });
  agent.Run([] {
    const timeval later = {.tv_sec = 1'800'000'000};
    settimeofday(&later);
  });
  agent.RunFor(90s);
  EXPECT_NEAR(std::stoi(agent.manager.Get(UP_TIME)), 9000, 5);
  EXPECT_EQ(agent.manager.Get("E.50.24.3.2.0"), "unknown");
  EXPECT_EQ(agent.manager.Get("E.50.24.3.5.0"), "0");

  const std::string name(40, 'n');
  EXPECT_EQ(agent.manager.Set(SYSTEM_NAME, ber::text(name)), name);
  EXPECT_EQ(agent.manager.Get(SYSTEM_NAME), name.substr(0, 32));
  agent.PowerCycle();
  agent.Start();
  EXPECT_EQ(agent.manager.Get(SYSTEM_NAME), "ZMX-FC");
}

// A stranger sends first fragments that it never completes, 400 a second. Meanwhile a manager asks 40
// questions at once, and then one in two fragments.
TEST(SnmpAgent, AnswersEveryRequestWhileAStrangerSendsFirstFragments) {
  constexpr u16 MANAGER_PORT = 5555;
  constexpr size_t REQUESTS = 40;
  Agent agent;
  const in_addr card = sim::controller_address(Slot::TOP);
  sim::Host& stranger = agent.host(60);
  sim::IpPacket first{.source = stranger.address(),
                      .destination = card,
                      .protocol = sim::PROTOCOL_UDP,
                      .fragment = 0x2000,
                      .payload = sim::Bytes(1000)};
  std::function<void()> send;
  sim::Timer flood(agent.engine(), [&] { send(); });
  send = [&] {
    ++first.id;
    stranger.SendIp(first);
    flood.After(2500us);
  };
  send();
  agent.RunFor(12s);  // Longer than any of them is kept.

  sim::Host& manager = agent.host();
  std::deque<sim::Datagram>& answers = manager.Inbox(MANAGER_PORT);
  const std::string get = SnmpRequest{.bindings = ber::binding(DESCRIPTION), .community = "rdcomm"}.Encode();
  for (size_t request = 0; request < REQUESTS; ++request)
    manager.SendUdp(MANAGER_PORT, {card, 161}, sim::bytes_of(get));
  agent.RunFor(1s);
  EXPECT_EQ(answers.size(), REQUESTS);

  answers.clear();
  const sim::IpPacket whole =
      sim::Datagram{{manager.address(), MANAGER_PORT}, {card, 161}, {get.begin(), get.end()}}.Encode();
  constexpr size_t SPLIT = 16;
  sim::IpPacket head = whole;
  head.fragment = 0x2000;  // More follow.
  head.payload.resize(SPLIT);
  sim::IpPacket tail = whole;
  tail.fragment = SPLIT / 8;
  tail.payload.erase(tail.payload.begin(), tail.payload.begin() + SPLIT);
  manager.SendIp(head);
  manager.SendIp(tail);
  agent.RunFor(100ms);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(SnmpResponse::Decode(sim::text_of(answers.front().payload)).value, "ZMX-FC");
}

TEST(SnmpAgent, SaysSoWhenItsPortIsTakenAndStillRecordsFaults) {
  Board board;
  StartNetwork(board);
  udp_endpoint squatter;
  board.Run([&] {
    udp_socket(&squatter);
    udp_bind(&squatter, {.port = 161});
    snmp_start();
    udp_close(&squatter);
    snmp_trap_fan_presence(1, false);
    EXPECT_TRUE(snmp_fault_present(76));
  });
  EXPECT_TRUE(board.console().WaitFor("  FAILED!!!!!"));
}

TEST(SnmpTraps, EachStoredDestinationHearsOfTheStartTwice) {
  Board board(one_controller({.prepare = [](Slot, sim::Memories& memories) {
    set_trap_destinations(memories, {0, 5, 0, 0, 9});
  }}));
  SnmpManager receivers[] = {SnmpManager(board, Slot::TOP, 5), SnmpManager(board, Slot::TOP, 9)};
  StartNetwork(board);
  board.Run(snmp_start);
  board.RunFor(10ms);

  EXPECT_TRUE(
      board.console().Contains("added trap destination 10.10.0.5\nadded trap destination 10.10.0.9\n"));
  const auto cold_start = [](auto stamp) {
    return FieldsAre("trapcm", "1.3.6.1.4.1.8072.3.2.255", sim::controller_address(Slot::TOP), 0, 0, stamp);
  };
  for (SnmpManager& receiver : receivers) {
    EXPECT_THAT(receiver.Traps(),
                ElementsAre(cold_start(testing::Lt(5)),
                            cold_start(testing::AllOf(testing::Ge(150), testing::Lt(155)))));
  }
}

TEST(SnmpTraps, EveryFaultHasItsRowAndItsTwoCodes) {
  const struct {
    void (*report)(bool present);
    int fault;
    int code;
  } cases[] = {
      {[](bool on) { snmp_trap_card_presence(1, !on); }, 4, 1006},
      {[](bool on) { snmp_trap_card_presence(72, !on); }, 75, 1148},
      {[](bool on) { snmp_trap_fan_presence(1, !on); }, 76, 1150},
      {[](bool on) { snmp_trap_fan_speed(10, !on); }, 95, 1188},
      {[](bool on) { snmp_trap_fan_temperature(1, !on); }, 96, 1190},
      {snmp_trap_redundant_xpt, 106, 1210},
      {[](bool on) { snmp_trap_input_card_status(0, on); }, 107, 1212},
      {[](bool on) { snmp_trap_input_card_status(31, on); }, 138, 1274},
  };
  Agent agent(with_one_destination);
  for (const auto& fault : cases) {
    for (const bool on : {true, true, false}) {
      EXPECT_THAT(agent.TrapsOf([&] { fault.report(on); }), ElementsAre(fault.code + !on));
      EXPECT_EQ(agent.manager.Get(fault_present(fault.fault)), on ? "1" : "0");
    }
  }
  EXPECT_THAT(agent.TrapsOf([] { snmp_trap_in_control(true); }), ElementsAre(1000, 1277));
  EXPECT_THAT(agent.TrapsOf([] { snmp_trap_in_control(false); }), ElementsAre(1001, 1276));

  const auto report_nonsense = [] {
    for (const u32 slot : {0, 73, 74}) snmp_trap_card_presence(slot, false);
    snmp_trap_fan_presence(11, false);
    snmp_trap_input_card_status(32, true);
    snmp_post_fault_event({2, 76, 1150});
  };
  EXPECT_THAT(agent.TrapsOf(report_nonsense), IsEmpty());
  EXPECT_EQ(agent.manager.Get(fault_present(76)), "0");
  EXPECT_TRUE(agent.console().WaitFor("*** snmp_internal_send_trap: error, invalid fault cat 2\n"));
}

TEST(SnmpTraps, ADisabledTrapStaysDisabledAndItsFaultStillShows) {
  Agent agent([](sim::Memories& memories) {
    with_one_destination(memories);
    sim::Bytes record;
    for (u32 fault = 1; fault <= FAULT_COUNT; ++fault) sim::append_be(record, 4, fault == 106 ? 7 : 1);
    sim::write_setting(memories.flash, PRESET_TRAP_ENABLES, record);
  });
  EXPECT_EQ(agent.manager.Set(trap_enable(139), ber::integer(2)), "badValue");
  EXPECT_EQ(agent.manager.Set(trap_enable(139), ber::integer(0)), "0");
  agent.RunFor(1s);
  agent.PowerCycle();
  agent.Start();

  EXPECT_EQ(agent.manager.Get(trap_enable(106)), "7");
  EXPECT_THAT(agent.TrapsOf([] { snmp_trap_redundant_xpt(true); }), IsEmpty());
  EXPECT_THAT(agent.TrapsOf([] { snmp_trap_in_control(false); }), ElementsAre(1001));
  EXPECT_EQ(agent.manager.Get(fault_present(139)), "1");
}

TEST(SnmpTraps, AFullSettingsStoreIsAnErrorAndChangesNothing) {
  Agent agent;
  agent.Run([] {
    const std::string filler(4096, 'f');
    u16 id = 20000;
    for (size_t size = filler.size(); size > 0; size /= 2) {
      while (settings_write(filler.data(), size, id) == 0) ++id;
    }
  });
  EXPECT_EQ(agent.manager.Set(trap_enable(4), ber::integer(0)), "genErr");
  EXPECT_EQ(agent.manager.Get(trap_enable(4)), "1");
  EXPECT_EQ(agent.manager.Set("E.50.58.3.1.0", ber::text("A longer name")), "genErr");
}

TEST(SnmpTraps, ABadDestinationSpoilsNoOther) {
  Agent agent(with_one_destination);
  agent.Run([] {
    const TrapTableLock hold;
    for (const char* bad : {"10.10.0.250", "0.0.0.0:c", "10.10.0:c"})
      EXPECT_EQ(snmp_trap_endpoint_add(bad, SNMP_VERSION_1), 1) << bad;
    EXPECT_EQ(snmp_trap_endpoint_add("10.10.0.250:c", 1), 0);
    for (size_t count = 2; count < MAX_TRAP_DESTS; ++count) EXPECT_EQ(snmp_add_trap_dest("10.10.0.250"), 0);
    EXPECT_EQ(snmp_add_trap_dest("10.10.0.250"), 1);
  });
  EXPECT_EQ(agent.TrapsOf(snmp_send_coldstart).size(), MAX_TRAP_DESTS - 1);
  EXPECT_TRUE(agent.console().WaitFor("Error generating trap packet -2\n"));
}

TEST(SnmpTraps, NoneIsLostWhileTheDestinationsAreReplaced) {
  constexpr size_t FAULTS = 300;
  Agent agent(with_one_destination);
  const auto replace_during_faults = [&] {
    const auto report_faults = [] {
      for (size_t fault = 0; fault < FAULTS; ++fault) {
        snmp_trap_fan_speed(1, false);
        sleep_us(1);
      }
    };
    const auto done = agent.Spawn(report_faults, Board::PRIORITY - 1);
    while (!*done) {
      const TrapTableLock hold;
      snmp_clear_trap_dests();
      sleep_us(1);
      snmp_add_trap_dest(dotted_quad(MANAGER).c_str());
    }
  };
  EXPECT_EQ(agent.TrapsOf(replace_during_faults).size(), FAULTS);
}

}  // namespace
}  // namespace zmx::test
