/*
 * Runs bash commands and zmx-sim as child processes whose output comes back over a pipe. Both
 * start in start_bash(): shell() reads to the end and then collects the exit status, while
 * Simulator::Start() reads up to the ready line and leaves the pipe open for the destructor to
 * drain. enter_network_namespace() changes the calling process itself, so it must come before
 * whatever is to live in the namespace. A Simulator's folder outlasts Kill() and Start() and goes
 * with the destructor.
 */
#include "tests/interop/simulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>

#include "tests/support/paths.h"

namespace zmx::test {
namespace {

// Starts bash with its output on a pipe. It cannot outlive the test.
pid_t start_bash(const std::string& command, const char* time_limit, sim::Descriptor& output) {
  int ends[2];
  // Close-on-exec spares the new program the original descriptors; the copies that dup2() makes
  // lack the flag and stay open.
  sim::checked(pipe2(ends, O_CLOEXEC), "pipe");
  output = sim::Descriptor(ends[0]);
  // The parent's copy closes on return. Were it left open, reading would never meet the end of the
  // output.
  const sim::Descriptor writing_end(ends[1]);
  const pid_t child = sim::checked(fork(), "fork");
  if (child != 0) return child;

  prctl(PR_SET_PDEATHSIG, SIGKILL);
  dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
  dup2(writing_end.get(), STDOUT_FILENO);
  dup2(writing_end.get(), STDERR_FILENO);
  if (time_limit != nullptr) execlp("timeout", "timeout", time_limit, "bash", "-c", command.c_str(), nullptr);
  execlp("bash", "bash", "-c", command.c_str(), nullptr);
  // Reached when exec fails. _exit() skips the destructors and exit handlers that the child has
  // copied from the test.
  _exit(127);
}

bool read_more(const sim::Descriptor& from, std::string& text) {
  char buffer[4096];
  const ssize_t count = read(from.get(), buffer, sizeof(buffer));
  if (count > 0) text.append(buffer, static_cast<size_t>(count));
  return count > 0;
}

// The exit code, or -1 for a process that a signal ended.
int wait_for(pid_t process) {
  int status = 0;
  waitpid(process, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A user without privileges gets a namespace by first becoming root of a user namespace.
bool unshare_network() {
  if (unshare(CLONE_NEWNET) == 0) return true;
  // Read before unshare(), after which the process has no mapped ids until the files below are
  // written. User 1000 writes "0 1000 1", which makes it root inside.
  const uid_t user = getuid();
  const gid_t group = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  // The kernel refuses an unprivileged gid_map until setgroups is denied.
  std::ofstream("/proc/self/setgroups") << "deny";
  std::ofstream("/proc/self/uid_map") << "0 " << user << " 1";
  std::ofstream("/proc/self/gid_map") << "0 " << group << " 1";
  return true;
}

}  // namespace

ShellResult shell(const std::string& command) {
  sim::Descriptor output;
  const pid_t process = start_bash("PATH=$PATH:/usr/sbin:/sbin\n" + command, "60", output);
  std::string text;
  // Reads to the end before waiting, since a child with a full pipe would never exit.
  while (read_more(output, text)) {
  }
  return {wait_for(process), text};
}

void enter_network_namespace() {
  if (!unshare_network()) throw std::runtime_error("cannot make a network namespace");
  const std::string tap = TAP_DEVICE;
  const ShellResult result =
      shell("set -e; ip link set lo up; ip tuntap add " + tap + " mode tap; " +
            "ip address add 10.10.0.250/24 dev " + tap + "; ip link set " + tap + " up");
  if (result.status != 0) throw std::runtime_error("cannot make the TAP device: " + result.output);
}

Simulator::Simulator(const std::string& options) {
  std::string folder = std::filesystem::temp_directory_path() / "zmx-interop-XXXXXX";
  // mkdtemp() fills in the Xs in place, so the string then holds the real path.
  sim::checked(mkdtemp(folder.data()) != nullptr ? 0 : -1, folder);
  folder_ = folder;
  Start(options);
}

Simulator::~Simulator() {
  // After Kill() the number is -1, which kill() would take to mean every process it may signal.
  if (process_ > 0) {
    kill(process_, SIGTERM);
    std::string last_words;
    while (read_more(output_, last_words)) {
    }
    EXPECT_EQ(wait_for(process_), 0) << last_words;
  }
  EXPECT_EQ(Shell("cat *state/*/console.log | grep -a -B3 -E 'panic(\\[|: )'").output, "");
  std::filesystem::remove_all(folder_);
}

// From the process number, so that tests can run side by side.
std::string Simulator::Address(int controller) const {
  const int id = getpid();
  return "127." + std::to_string(64 + (id >> 14 & 0x7F)) + '.' + std::to_string(id >> 6 & 0xFF) + '.' +
         std::to_string((id & 0x3F) * 4 + 1 + controller);
}

void Simulator::Start(const std::string& options) {
  // Because of exec, zmx-sim takes over bash's process number, so signals sent to process_ reach
  // it directly.
  const std::string command =
      "cd '" + folder_.string() + "' && ZMX_FTP_USER=" + FTP_USER + " ZMX_FTP_PASSWORD=" + FTP_PASSWORD +
      " exec '" + build_path("zmx-sim").string() + "' --headless --address " + Address() + ' ' + options;
  process_ = start_bash(command, nullptr, output_);
  greeting_.clear();
  while (greeting_.find("\nready") == std::string::npos || !greeting_.ends_with('\n'))
    if (!read_more(output_, greeting_)) throw std::runtime_error("zmx-sim did not start: " + greeting_);
}

void Simulator::Kill() {
  kill(process_, SIGKILL);
  // Waits until the process is really gone, so that a following Start() finds its addresses free.
  wait_for(std::exchange(process_, -1));
}

ShellResult Simulator::Shell(const std::string& command) const {
  return shell("cd '" + folder_.string() + "'; export TOP=" + Address(0) + " BOTTOM=" + Address(1) +
               " PATH='" + build_path("").string() + "':$PATH\n" + command);
}

std::string Simulator::Ctl(const std::string& command) const {
  const ShellResult result = Shell("zmx-sim ctl " + command);
  EXPECT_EQ(result.status, 0) << command << ": " << result.output;
  return result.output;
}

}  // namespace zmx::test
