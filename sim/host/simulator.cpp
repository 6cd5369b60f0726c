/*
 * Builds a frame on its state folder, joins it to the host's network and terminals, and steps it
 * until a signal or the bench's `quit`. A new folder is provisioned before the frame opens its
 * memories, and committed once the network and the control socket are in place. `Run` then powers
 * the frame on, lets it start at full speed, announces where it can be reached and changes to the
 * speed asked for.
 */
#include "sim/host/simulator.h"

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <random>

#include "sim/board/console_uart.h"
#include "sim/board/serial_line.h"
#include "sim/engine/image.h"
#include "sim/frame/cards/card.h"
#include "sim/frame/factory.h"
#include "sim/frame/ftp_login.h"
#include "sim/frame/sram_contents.h"
#include "sim/host/control_socket.h"
#include "sim/host/loopback_uplink.h"
#include "sim/host/state_folder.h"
#include "sim/host/tap_uplink.h"
#include "sim/host/terminal.h"

namespace sim {
namespace {

constexpr Time LONGEST_START = 120s;
constexpr Time UPGRADE_START = 10s;  // No controller takes control then; by this time its services run.
constexpr const char* SERIAL_LINES[] = {"S1", "S2", "S3", "S4", "S5", "T1", "T2", "T3", "T4"};

// The services below 1024, which the host has at other ports.
constexpr u16 FTP_PORT = 21;
constexpr u16 TELNET_PORT = 23;
constexpr u16 CORE_TALVEX_PORT = 25;
constexpr u16 SNMP_PORT = 161;

// Set by the signal handler, which does nothing else; `RunUntil` looks at it between steps, so a
// run ends in the ordinary way and destructors do their work.
volatile std::sig_atomic_t signalled;

// A variable that is set but empty counts as not set.
std::string variable_or(const char* name, const std::string& otherwise) {
  const char* const value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

std::string random_password() {
  // Leaves out l, o, 0 and 1, which are easily misread. The 32 characters divide the generator's
  // range evenly, so the remainder favours none of them.
  constexpr std::string_view LETTERS = "abcdefghijkmnpqrstuvwxyz23456789";
  std::random_device entropy;
  std::string password(16, ' ');
  for (char& letter : password) letter = LETTERS[entropy() % LETTERS.size()];
  return password;
}

// Returns what the user must be told about it: a password that was made up is not kept.
std::string provision(StateFolder& state, const SimulatorOptions& options) {
  const Files files = read_files(options.config);
  const std::string user = variable_or("ZMX_FTP_USER", "operator");
  const std::string made_up = random_password();
  const std::string password = variable_or("ZMX_FTP_PASSWORD", made_up);
  state.Provision([&](Slot slot) {
    Memories memories = factory_memories(slot, files);
    set_ftp_login(memories, user, password);
    write_commissioned_routes(memories.sram, SIGNALS_PER_FRAME * options.frame.frames);
    return memories;
  });
  return password == made_up ? "FTP login, shown only this once: " + user + ' ' + password + '\n' : "";
}

// A controller's serial console, on a pseudo-terminal and in a log.
class ConsolePort {
 public:
  ConsolePort(Poller& poller, ConsoleUart& uart, const std::filesystem::path& folder)
      : terminal_(poller, folder / "console", [&uart](std::string_view keys) { uart.Type(keys); }),
        log_(checked(open((folder / "console.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666),
                     folder / "console.log")) {
    // The callback holds `this`, so a port must stay at its address once it is made.
    uart.OnOutput([this](char byte) {
      terminal_.Write(byte);
      // Without the carriage returns the log has plain line ends. A failed write is ignored, so a
      // full disk does not stop the console.
      if (byte != '\r') std::ignore = write(log_.get(), &byte, 1);
    });
  }

 private:
  PseudoTerminal terminal_;
  Descriptor log_;
};

class Simulator {
 public:
  explicit Simulator(const SimulatorOptions& options)
      : options_(options),
        state_(options.state),
        login_notice_(state_.IsNew() ? provision(state_, options) : ""),
        frame_(
            options.frame, [this](Slot slot) { return state_.Open(slot); },
            [this](Slot) { return std::make_unique<SharedObjectImage>(options_.image); }) {}

  // Once the folder is in use, a password that was made up is shown, whatever ends the run.
  ~Simulator() {
    // A folder that is still new was never committed, so its password is of no use. After
    // `Announce` the notice is empty and is not shown twice.
    if (!state_.IsNew()) Say(login_notice_);
  }

  void Run() {
    JoinNetwork();
    const ControlServer control(poller_, state_.path(), bench_);
    // What a mistake of the user's can make fail is behind: a new folder is kept from here on.
    state_.Commit();
    // Must follow `Commit`: the console ports put their files into the slots' final folders, which
    // a new state folder does not have before that.
    JoinSerialPorts();
    if (!options_.headless) JoinTerminal();

    frame_.PowerOn();
    const bool upgrade = options_.frame.upgrade;
    const Time patience = upgrade ? UPGRADE_START : LONGEST_START;
    // False means a signal or `quit`; true means that the frame is ready or that the patience ran
    // out, which the next test tells apart.
    if (!RunUntil([&] { return frame_.Ready() || frame_.now() >= patience; })) return;
    if (!frame_.Ready() && !upgrade)
      Say("the frame has not started after 120 simulated seconds; see its console\n");
    // Nobody was listening to the tallies of the start.
    for (PseudoTerminal& port : serial_ports_) port.DiscardUnread();
    Announce();

    // Until here the pacer had no speed and ran as fast as the host could. Setting one takes new
    // origins, so the time of the start is not counted.
    pacer_.SetSpeed(options_.speed);
    RunUntil([] { return false; });
  }

 private:
  IpAddress AddressOnHost(Slot slot) const {
    return options_.tap.empty() ? options_.loopback + static_cast<u32>(slot) : controller_address(slot);
  }
  std::string PortOnHost(u16 port) const {
    return std::to_string(options_.tap.empty() ? host_port(port) : port);
  }

  void JoinNetwork() {
    Lan& rear = frame_.lan(BACKPLANE_B);
    if (!options_.tap.empty()) {
      tap_.emplace(poller_, rear, options_.tap);
      return;
    }
    loopback_.emplace(frame_.engine(), poller_, rear);
    for (const auto& card : frame_.controllers())
      loopback_->Publish(controller_address(card->slot()), AddressOnHost(card->slot()));
  }

  void JoinSerialPorts() {
    for (const auto& card : frame_.controllers())
      consoles_.emplace_back(poller_, card->console(), state_.Of(card->slot()));
    for (const char* name : SERIAL_LINES) {
      SerialLine& line = frame_.serial(name);
      PseudoTerminal& terminal = serial_ports_.emplace_back(
          poller_, state_.path() / "serial" / name, [&line](std::string_view bytes) { line.Send(bytes); });
      line.OnReceive([&terminal](u8 byte) { terminal.Write(static_cast<char>(byte)); });
    }
  }

  void JoinTerminal() {
    ConsoleUart& uart = frame_.top().console();
    keyboard_.emplace(poller_, [&uart](std::string_view keys) { uart.Type(keys); });
    uart.OnOutput([this](char byte) {
      std::putchar(byte);
      // A carriage return leaves the state as it was, so `\r\n` and `\n\r` both count as a
      // finished line.
      if (byte != '\r') in_mid_line_ = byte != '\n';
    });
  }

  // False when the run is to end.
  bool RunUntil(const std::function<bool()>& condition) {
    while (signalled == 0 && !bench_.quit) {
      if (condition()) return true;
      pacer_.Step();
      // Console output may stop in the middle of a line, such as at a prompt, and would otherwise
      // stay in the buffer.
      std::fflush(stdout);
    }
    return false;
  }

  void Announce() {
    const bool master = options_.frame.master_mode;
    for (const auto& card : frame_.controllers()) {
      Say(std::string(slot_name(card->slot())) + ": " + to_string(AddressOnHost(card->slot())) +
          "  Talvex 3737 3738" +
          (master ? ' ' + PortOnHost(CORE_TALVEX_PORT) + " 4000-4003, core menu 2000" : "") + ", telnet " +
          PortOnHost(TELNET_PORT) + ", FTP " + PortOnHost(FTP_PORT) + ", SNMP " + PortOnHost(SNMP_PORT) +
          '\n');
    }
    Say("consoles and serial ports: " + (state_.path() / "{top,bottom}/console").string() + ' ' +
        (state_.path() / "serial/*").string() + '\n');
    // Emptied as it is shown, so that the destructor does not repeat it.
    Say(std::exchange(login_notice_, ""));
    const std::string top = to_string(AddressOnHost(Slot::TOP));
    Say(options_.frame.upgrade ? "ready; try: telnet " + top + ' ' + PortOnHost(TELNET_PORT) + '\n'
                               : "ready; try: (printf '.SV12,5\\r'; sleep 1) | nc -q0 " + top + ' ' +
                                     (master ? "4000" : "3737") + " | tr '\\r' '\\n'\n");
  }

  // The simulator's own lines, which share the terminal with the top console.
  void Say(const std::string& lines) {
    if (std::exchange(in_mid_line_, false)) std::putchar('\n');
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
  }

  const SimulatorOptions& options_;
  StateFolder state_;
  std::string login_notice_;
  Frame frame_;
  // Declared before everything that registers with it, and so destroyed after it: a source takes
  // itself off the poller's list in its destructor.
  Poller poller_;
  Pacer pacer_{frame_.engine(), poller_, std::nullopt};
  Bench bench_{frame_, pacer_};
  std::optional<LoopbackUplink> loopback_;
  std::optional<TapUplink> tap_;
  // Deques, because their elements do not move as they grow, and the callbacks hold references to
  // them.
  std::deque<ConsolePort> consoles_;
  std::deque<PseudoTerminal> serial_ports_;
  std::optional<Keyboard> keyboard_;
  bool in_mid_line_ = false;
};

}  // namespace

void run_simulator(const SimulatorOptions& options) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, [](int) { signalled = 1; });
  // A write to a connection that the other side has closed then returns an error instead of ending
  // the process.
  std::signal(SIGPIPE, SIG_IGN);
  Simulator(options).Run();
}

}  // namespace sim
