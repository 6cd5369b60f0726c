// The SNMP agent against net-snmp's programs, and the route log against a receiver on the host.
#include <gmock/gmock.h>

#include <fstream>

#include "report/logger.h"
#include "sim/frame/flash_contents.h"
#include "storage/settings/settings.h"
#include "tests/interop/simulator.h"
#include "tests/support/paths.h"
#include "tests/support/snmp_manager.h"

namespace zmx::test {
namespace {

using namespace std::string_literals;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// With our MIB and nothing of the machine's own configuration. `await TEXT FILE` waits for a line.
ShellResult run(const Simulator& simulator, const std::string& script) {
  // READ and WRITE are used without quotes in the scripts, so that each splits into several
  // arguments. await gives up after 300 turns of 0.1 s, about half a minute, and then fails.
  return simulator.Shell("export MIBDIRS='" + source_path("docs").string() + R"(' MIBS=ZMX-FC-MIB
    export SNMPCONFPATH=$PWD SNMP_PERSISTENT_DIR=$PWD/snmp; mkdir -p snmp/cert_indexes
    READ="-v1 -c rdcomm $TOP:10161" WRITE="-v1 -c wrcommx $TOP:10161"
    await() { for _ in {1..300}; do grep -qa -- "$1" $2 && return; sleep 0.1; done; return 1; }
  )" + script);
}

// A program that listens on a port of the host for as long as this lives, and writes to the file "heard".
class Listener {
 public:
  Listener(const Simulator& simulator, const std::string& command, const std::string& port)
      : simulator_(simulator) {
    // The program's output goes to a file, since holding on to the shell's pipe would keep shell()
    // reading. The loop returns once the UDP port is open, so nothing sent afterwards comes too
    // early; if it never opens, the shell's time limit fails the check below.
    const ShellResult started =
        run(simulator, "timeout 120 " + command + " >heard 2>&1 & echo $! >listener.pid\n" +
                           "until ss -Hlun | grep -q :" + port + "; do sleep 0.05; done");
    EXPECT_EQ(started.status, 0) << started.output;
  }
  // The saved number is that of timeout, which passes the signal on to the program it runs.
  ~Listener() { simulator_.Shell("kill $(<listener.pid)"); }

  // All that it has heard, once that has the text or half a minute has passed.
  std::string Await(const std::string& text) const {
    // The semicolon shows what was heard even when the text never came, so a failed test can print
    // it.
    return run(simulator_, "await '" + text + "' heard; cat heard").output;
  }

 private:
  // The destructor still uses the simulator and its folder, so a Listener must be declared after
  // its Simulator.
  const Simulator& simulator_;
};

// Changes settings as if they had been stored before the power came on. The flash file is touched
// after Kill(), when no simulator is using it, and the card finds the change as it starts. The
// options must be passed again, because Start() does not remember those of the constructor.
void restart_with(Simulator& simulator, const std::function<void(sim::Memories&)>& change,
                  const std::string& options) {
  simulator.Kill();
  sim::Memories memories;
  memories.flash = sim::Store::MapFile(simulator.folder() / "frame-state/top/flash.bin");
  change(memories);
  simulator.Start(options);
}

// snmpwalk itself complains of a name that does not increase, and of a type that differs from the MIB's.
void expect_whole_tree(const Simulator& simulator) {
  const ShellResult walk = run(simulator, "snmpwalk $READ .1");
  EXPECT_EQ(walk.status, 0);
  // Each variable is printed with an equals sign, so an object or a row more or less shifts this
  // count. An upgrade start must give the same number.
  EXPECT_EQ(std::ranges::count(walk.output, '='), 2679);
  EXPECT_THAT(walk.output, Not(ContainsRegex("Wrong Type|Error")));
  EXPECT_THAT(walk.output, ContainsRegex("::fltPres.139 = [^\n]*\nEnd of MIB\n$"));
}

// The script builds two lists and compares them. "described" comes from the MIB file; "served"
// comes from a walk, in which the first instance of each object is also set, and the answer
// noSuchName marks it as not writable. So fcDesc.0 becomes "fcDesc W STRING" in both. The tables
// follow as their first and last index.
TEST(NetSnmp, TheMibFileLoadsAndAgreesWithTheAgent) {
  const Simulator simulator("--controllers 1 --speed max");
  expect_whole_tree(simulator);

  // Each side lists every object with its access and its type, and every table with its rows.
  const ShellResult comparison = run(simulator, R"END(
    snmptranslate -Pw -Tp 2>&1 >tree
    sed -nE 's/.*-R(W|-)- +(\w+) +(\w+)\(.*/\3 \1 \2/p' tree | sed 's/EnumVal/INTEGER/; s/String/STRING/' >described
    grep -A1 'Index(1)' tree | sed -nE 's/.*Range: //p' >>described

    snmpwalk -Ose $READ zmx | sed '/^End of MIB/d; s/= ""/= STRING: ""/' >walk
    awk -F. '!seen[$1]++' walk | while read -r name _ type _; do
      value=$([ $type = STRING: ] && echo 's x' || echo 'i 0')
      snmpset -Ir $WRITE $name $value 2>&1 | grep -q noSuchName && access=- || access=W
      echo ${name%.*} $access ${type%:}
    done >served
    awk -F'[. ]' '/Index/ && !seen[$1]++ { if (last) print first ".." last; first = $2 } /Index/ { last = $2 }
                  END { print first ".." last }' walk >>served
    diff described served && wc -l <served)END");
  // wc runs only if diff finds nothing, so a bare count means that the lists agree; otherwise the
  // differences stand here.
  EXPECT_EQ(comparison.output, "47\n");
}

TEST(NetSnmp, SetsWhatIsWritableAndGetsNoAnswerToWhatIsRefused) {
  const Simulator simulator("--controllers 1 --speed 10");
  // The output of snmpset is thrown away and the wait lets the change take effect, so that what
  // comes back is the value the agent then reports.
  const auto set_and_get = [&](const std::string& name, const std::string& value) {
    return run(simulator, "snmpset $WRITE " + name + ' ' + value + " >/dev/null && zmx-sim ctl wait 1 &&" +
                              "snmpget -Oqv $READ " + name)
        .output;
  };
  // snmpset prints a line of its own first, hence the comparison with the end of the output.
  for (const char* name : {".1.3.6.1.2.1.1.4.0", ".1.3.6.1.2.1.1.5.0", ".1.3.6.1.2.1.1.6.0", "fcDesc.0"})
    EXPECT_THAT(run(simulator, "snmpset $WRITE "s + name + " s MCR && snmpget -Oqv $READ " + name).output,
                testing::EndsWith("\n\"MCR\"\n"));
  EXPECT_EQ(set_and_get("fltTx.4", "i 0"), "disabled\n");
  EXPECT_EQ(set_and_get("redXptCtl.12", "i 0"), "manual\n");
  // Set while redXptCtl.12 reads manual; the next step hands it back to automatic.
  EXPECT_EQ(set_and_get("xptInUse.12", "i 1"), "redundant\n");
  EXPECT_EQ(set_and_get("redXptCtl.12", "i 1"), "automatic\n");

  // A wrong community, version 2c and a set with the reading community each get a single try of
  // 0.3 s and must time out. The raw bytes sent by nc must not stop the agent: the last get still
  // answers, and "MCR" shows that the refused set changed nothing.
  const ShellResult refused = run(simulator, R"(
    snmpget -t 0.3 -r 0 -v1 -c public $TOP:10161 fcDesc.0
    snmpget -t 0.3 -r 0 -v2c -c rdcomm $TOP:10161 fcDesc.0
    snmpset -t 0.3 -r 0 $READ fcDesc.0 s x
    printf '\x30\x80\x02\x01\x00\x04\x06rdcomm\xa0\x7f' | nc -u -w1 $TOP 10161
    snmpget -Oqv $READ fcDesc.0)");
  EXPECT_THAT(refused.output, testing::MatchesRegex("(Timeout: No Response[^\n]*\n){3}\"MCR\"\n"));
}

TEST(NetSnmp, WalksAnUpgradeStart) {
  const Simulator simulator("--controllers 1 --upgrade --speed max");
  expect_whole_tree(simulator);
  // The same object that can be set on a normal start is refused here with an error, not with
  // silence.
  EXPECT_THAT(run(simulator, "snmpset $WRITE xptInUse.1 i 1").output, HasSubstr("genError"));
}

TEST(NetSnmp, TheTrapDaemonHearsTheStartAndAPulledCard) {
  enter_network_namespace();
  const std::string options = "--controllers 1 --speed 10";
  // This first run creates the folder and the flash file that restart_with() needs.
  Simulator simulator(options);
  std::ofstream(simulator.folder() / "snmptrapd.conf") << "authCommunity log trapcm\n";
  // Listens before the restart, so that the trap of the start itself is heard. The port is the
  // usual 162 moved up by 10000, as the uplink gate moves the host's low ports.
  const Listener daemon(simulator, "snmptrapd -f -n -X -Lo udp:127.0.0.1:10162", "10162");

  restart_with(
      simulator, [](sim::Memories& memories) { set_trap_destinations(memories, {250}); }, options);
  EXPECT_THAT(daemon.Await("Cold Start"), HasSubstr("8072.3.2.255 Cold Start Trap"));
  simulator.Ctl("card 9 out");
  EXPECT_THAT(daemon.Await("card9Missing"),
              HasSubstr("fcTraps Enterprise Specific Trap (ZMX-FC-MIB::card9Missing)"));
}

TEST(Syslog, AReceiverOnTheHostGetsTheRouteLog) {
  enter_network_namespace();
  const std::string options = "--controllers 1 --speed 10";
  Simulator simulator(options);
  const Listener receiver(simulator, "nc -dklu 127.0.0.1 10514", "10514");

  const auto log_to_host = [](sim::Memories& memories) {
    sim::write_setting(memories.flash, PRESET_LOG_FLAGS, sim::Bytes{LOG_SERVER});
    sim::write_setting(memories.flash, PRESET_SYSLOG_ADDRESS, sim::bytes_of("10.10.0.250"));
  };
  restart_with(simulator, log_to_host, options);
  // Makes a take, so that there is a route to log. The pause keeps the connection open while the
  // card handles it.
  simulator.Shell(R"((printf '.SV12,5\r'; sleep 0.5) | nc -q0 $TOP 3737)");
  // The 15 in front is syslog's facility times eight plus severity: 1 * 8 + 7, a user-level
  // message for debugging.
  EXPECT_THAT(receiver.Await("D12 S5 L1,"), ContainsRegex("<15>Jan  0 [0-9:]{8} [0-9.]+ [^<]*D12 S5 L1,"));
}

}  // namespace
}  // namespace zmx::test
