#include "tests/campaign/checks.h"

#include <algorithm>
#include <cstring>

#include "control/ports/packet_pool.h"
#include "kernel/memory.h"
#include "net/mbuf.h"
#include "net/socket.h"
#include "net/tcp/connection.h"
#include "net/tcp/pcb.h"
#include "sim/board/mpc8270.h"
#include "sim/frame/card_cage.h"
#include "syscon/sc_system.h"

namespace zmx::test::campaign {
namespace {

// A connection whose last packets were lost is closed by TCP's own timers.
constexpr Time POOL_LIMIT = 11min;
constexpr Time POOL_READING_PAUSE = 70ms;
constexpr int FIRST_POOL_READINGS = 15;

// In words of battery SRAM, by level.
constexpr size_t ROUTE_MEMORY[] = {32, 1776};

constexpr const char* TCP_STATE_NAMES[] = {"CLOSED",      "LISTEN",     "SYN_SENT",   "SYN_RECEIVED",
                                           "ESTABLISHED", "CLOSE_WAIT", "FIN_WAIT_1", "CLOSING",
                                           "LAST_ACK",    "FIN_WAIT_2", "TIME_WAIT"};
constexpr const char* TCP_TIMER_NAMES[] = {"retransmit", "persist", "keep", "2MSL"};

std::string endpoint_text(const sockaddr& end) {
  return text(end.address >> 24, '.', end.address >> 16 & 0xFF, '.', end.address >> 8 & 0xFF, '.',
              end.address & 0xFF, ':', end.port);
}

// A connection is known by its state and its ends; the rest of the line is what it waits for.
std::string connection_key(const inpcb& pcb) {
  return text(TCP_STATE_NAMES[static_cast<size_t>(pcb.tp->t_state)], ' ', endpoint_text(pcb.local), " to ",
              endpoint_text(pcb.foreign));
}

std::string connection_text(const inpcb& pcb) {
  std::string line = connection_key(pcb);
  for (size_t timer = 0; timer < TCPT_COUNT; ++timer) {
    if (pcb.tp->t_timer[timer] != 0) line += text(", ", TCP_TIMER_NAMES[timer], ' ', pcb.tp->t_timer[timer]);
  }
  return text(line, ", idle ", pcb.tp->t_idle, " ticks", pcb.so->Is(SS_NOFDREF) ? ", closed" : "");
}

}  // namespace

Checks::Checks(Rig& rig, Ledger& ledger, Reads& reads, Crew& crew, const Faults& faults)
    : rig_(rig), ledger_(ledger), crew_(crew), faults_(faults), tallies_(rig, ledger, reads, crew) {
  for (const Slot slot : SLOTS) panics_.emplace_back(rig.console(slot), "panic");
  rig.Add(*this);
}

void Checks::Poll() {
  for (const Slot slot : SLOTS) CheckRunning(slot);
  if (rig_.top().InControl() && rig_.bottom().InControl()) throw Violation("both controllers are in control");
  for (const int output : ledger_.guarded()) {
    if (const std::optional<int> input = rig_.InputAt(output))
      ledger_.CheckGuard("the cards", VIDEO, output, *input);
  }
  tallies_.Poll();
}

void Checks::CheckRunning(Slot slot) {
  if (panics_[static_cast<size_t>(slot)].Seen()) {
    rig_.RunFor(1s);  // For the rest of its message.
    throw Violation("the ", sim::slot_name(slot), " controller panicked");
  }
  if (rig_.controller(slot).boots() != 1 + faults_.power_cuts(slot))
    throw Violation("the ", sim::slot_name(slot), " controller restarted by itself");
}

Table Checks::CheckAll() {
  CheckControl();
  const Table table = CheckTables();
  if (!first_) ledger_.CheckOutcome(table);
  CheckCards(table);
  for (const Slot slot : SLOTS) {
    CheckRouteMemory(slot, table);
    CheckSettings(slot);
  }
  CheckPools();
  for (FileClerk& clerk : crew_.clerks) clerk.CheckFiles();
  first_ = false;
  return table;
}

void Checks::CheckControl() {
  if (!rig_.HasSteadyControl()) throw Violation("no controller is in control");
  for (SerialOperator& user : crew_.serial) {
    if (user.line().line().collisions() != 0) throw Violation("both controllers drove ", user.name());
  }
}

// Each controller has its router's table, and in master mode its core's too.
Table Checks::CheckTables() {
  std::map<std::string, Table> tables;
  for (const TalvexOperator* user : crew_.talvex)
    tables[text("the last tally on ", user->name())] = user->tallied();

  const Table table = crew_.tcp.front().ReadTable();
  std::set<std::pair<Slot, Server>> read = {{Slot::TOP, Server::ROUTER}};
  for (TcpOperator& user : crew_.tcp) {
    if (!read.emplace(user.slot(), user.server()).second) continue;
    CheckSame(text("the table behind ", user.name()), user.ReadTable(), table);
  }
  for (const auto& [holder, tallied] : tables) CheckSame(holder, tallied, table);
  for (TalvexOperator* user : crew_.talvex) user->Learn(table);
  tallies_.Begin(table);
  return table;
}

void Checks::CheckSame(std::string_view holder, const Table& found, const Table& table) const {
  for (const Level level : LEVELS) {
    for (int destination = 1; destination <= DESTINATIONS; ++destination) {
      const int value = found.at(level, destination);
      if (value == Table::UNKNOWN || value == table.at(level, destination)) continue;
      throw Violation(holder, " has ", LEVEL_NAMES[level], ' ', value, ", the top controller's table ",
                      table.at(level, destination), ledger_.History(destination));
    }
  }
}

// Only an operator's choice of the main path excuses an output for staying on one that has failed.
void Checks::CheckCards(const Table& table) {
  for (int output = 1; output <= OUTPUTS; ++output) {
    const int mode = table.at(MODE, output);
    const bool failed = faults_.failed_paths().contains(output);
    const int expected =
        failed && (mode == MANUAL_MAIN || mode == MANUAL_SHADOW) ? 0 : table.at(VIDEO, output);
    if (const int input = rig_.InputAt(output).value_or(0); input != expected) {
      throw Violation("the cards carry input ", input, " in place of ", expected, ", in redundancy mode ",
                      mode, failed ? " with a failed main path" : "", ledger_.History(output));
    }
  }
  if (rig_.cards().bad_packets() != 0) throw Violation("the cards were sent a packet that makes no sense");
}

void Checks::CheckRouteMemory(Slot slot, const Table& table) {
  const sim::Store& sram = rig_.controller(slot).memories().sram;
  Table stored;
  for (const Level level : {VIDEO, MODE}) {
    for (int destination = 1; destination <= DESTINATIONS; ++destination) {
      const size_t word = ROUTE_MEMORY[level] + static_cast<size_t>(destination - 1);
      stored.at(level, destination) = static_cast<u16>(sim::load_be(&sram[2 * word], 2) + 1);
    }
  }
  CheckSame(text("the ", sim::slot_name(slot), " controller's battery SRAM"), stored, table);
}

// Nobody changes a setting, so not a bit of the boot flash may change once the first start has filled it.
void Checks::CheckSettings(Slot slot) {
  const sim::ByteView flash = rig_.controller(slot).memories().flash.bytes();
  sim::Bytes& original = flash_[static_cast<size_t>(slot)];
  if (first_) original.assign(flash.begin(), flash.end());
  if (std::memcmp(flash.data(), original.data(), flash.size()) != 0)
    throw Violation("the ", sim::slot_name(slot), " controller's settings or image have changed");
}

Checks::Pools Checks::PoolsInUse() {
  Pools pools;
  rig_.Run([&] {
    pools = {{"packet buffers", zmx_m_in_use()},
             {"network buffers", m_in_use()},
             {"sockets", sockets_in_use()},
             {"TCP control blocks", in_pcbs().GetCount()},
             {"bytes of memory", sim::Mpc8270::MEMORY_SIZE - pmem_available()}};
    // Read here, where it costs no time of its own, so that the run is the same as without it.
    if (first_) {
      for (const inpcb& pcb : in_pcbs()) first_connections_.insert(connection_key(pcb));
    }
    if (!rig_.options().master_mode) return;
    pools["name tables"] = static_cast<size_t>(ScSystem().names.in_use());
    for (int n = 0; const CProtocol* protocol = ScSystem().protocols.GetProtocol(n); ++n)
      pools["queued updates"] += static_cast<size_t>(protocol->updates_queued());
  });
  return pools;
}

// The top controller's connections that were not there at the first check, a line each, with their timers in
// slow ticks.
std::string Checks::LeftoverConnections() {
  std::string lines;
  rig_.Run([&] {
    for (const inpcb& pcb : in_pcbs()) {
      if (!first_connections_.contains(connection_key(pcb))) lines += text("\n  ", connection_text(pcb));
    }
  });
  return lines.empty() ? "" : text(", the top controller's connections not there at first:", lines);
}

// A keep-alive or a status may be passing through, so the lowest of some readings counts.
void Checks::CheckPools() {
  if (first_) {
    pools_ = PoolsInUse();
    for (int reading = 0; reading < FIRST_POOL_READINGS; ++reading) {
      rig_.Pass(POOL_READING_PAUSE);
      for (const auto& [pool, count] : PoolsInUse()) pools_[pool] = std::min(pools_[pool], count);
    }
  }
  const Time deadline = rig_.now() + POOL_LIMIT;
  for (const auto& [pool, normal] : pools_) {
    for (size_t count = 0; (count = PoolsInUse()[pool]) > normal; rig_.Pass(POOL_READING_PAUSE)) {
      if (rig_.now() >= deadline)
        throw Violation(count, ' ', pool, " are in use in place of ", normal, LeftoverConnections());
    }
  }
}

}  // namespace zmx::test::campaign
