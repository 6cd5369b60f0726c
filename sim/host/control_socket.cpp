/*
 * Carries commands between `zmx-sim ctl` and a running simulator over a Unix socket in the state
 * folder. `send_command` connects, sends one line and blocks for one reply, whose first character
 * says whether the command was done or refused. The server waits on its listener and its callers
 * through the poller, and serves each caller once; a command that takes simulated time is answered
 * from an engine event.
 */
#include "sim/host/control_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <sstream>

#include "sim/frame/frame.h"

namespace sim {
namespace {

constexpr char SOCKET_NAME[] = "ctl";
constexpr size_t LONGEST_MESSAGE = 16384;
constexpr char DONE = '+';
constexpr char REFUSED = '-';

Descriptor new_socket() {
  // A SEQPACKET socket keeps message boundaries, so one `recv` gets one whole message, up to the
  // buffer's size.
  return Descriptor(checked(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0), "socket"));
}

// A socket's address is short, so it is named through a descriptor of its folder.
int at_socket(int (*call)(int, const sockaddr*, socklen_t), const Descriptor& socket,
              const std::filesystem::path& folder) {
  const Descriptor opened(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
  std::snprintf(address.sun_path, sizeof(address.sun_path), "/proc/self/fd/%d/%s", opened.get(), SOCKET_NAME);
  return call(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

std::string receive_message(const Descriptor& socket) {
  std::string message(LONGEST_MESSAGE, '\0');
  // An error and a closed connection both come out as an empty message.
  message.resize(
      static_cast<size_t>(std::max<ssize_t>(recv(socket.get(), message.data(), message.size(), 0), 0)));
  return message;
}

void send_message(const Descriptor& socket, const std::string& message) {
  // The flag turns a vanished receiver into an error result, which is ignored, instead of a signal
  // that would end the process.
  send(socket.get(), message.data(), message.size(), MSG_NOSIGNAL);
}

}  // namespace

ControlServer::ControlServer(Poller& poller, const std::filesystem::path& state_folder, Bench& bench)
    : Source(poller), path_(state_folder / SOCKET_NAME), bench_(bench), listener_(new_socket()) {
  // A socket file left by an earlier run would make `bind` fail.
  std::filesystem::remove(path_);
  checked(at_socket(bind, listener_, state_folder), path_);
  checked(listen(listener_.get(), SOMAXCONN), path_);
}

ControlServer::~ControlServer() {
  // The overload with an error code does not throw for a file that cannot be removed, which
  // matters in a destructor.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void ControlServer::Prepare() {
  ticket_ = Want(listener_.get(), POLLIN);
  for (Caller& caller : callers_) caller.ticket = Want(caller.socket.get(), POLLIN);
}

void ControlServer::Dispatch() {
  for (Caller& caller : callers_)
    if (Got(caller.ticket) != 0) Serve(std::move(caller.socket));
  // `Serve` took the sockets of those that were served, which leaves their entries closed.
  callers_.remove_if([](const Caller& caller) { return !caller.socket.is_open(); });
  // New callers are added last because they have no ticket until the next `Prepare`.
  if (Got(ticket_) != 0)
    callers_.push_back({Descriptor(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC))});
}

void ControlServer::Serve(Descriptor socket) {
  std::vector<std::string> words;
  std::istringstream line(receive_message(socket));
  for (std::string word; line >> word;) words.push_back(word);
  try {
    const Outcome outcome = execute_command(bench_, words);
    if (outcome.takes == 0ns) return send_message(socket, DONE + outcome.text);
    // The event shares ownership of the socket, which keeps the connection open until the reply is
    // sent.
    const auto caller = std::make_shared<Descriptor>(std::move(socket));
    bench_.frame.engine().After(outcome.takes,
                                [caller, outcome] { send_message(*caller, DONE + outcome.text); });
  } catch (const std::invalid_argument& refusal) {
    send_message(socket, REFUSED + std::string(refusal.what()));
  }
}

std::string send_command(const std::filesystem::path& state_folder, const std::vector<std::string>& words) {
  const Descriptor socket = new_socket();
  if (at_socket(connect, socket, state_folder) != 0)
    throw std::runtime_error("no zmx-sim is running on the state folder " + state_folder.string());
  std::string line;
  // The server splits the line at white space again, so a word with a space in it would arrive as
  // two.
  for (const std::string& word : words) line += word + ' ';
  send_message(socket, line + '\n');

  const std::string reply = receive_message(socket);
  // A refusal still has its '-', so nothing at all means that the connection closed without an
  // answer.
  if (reply.empty()) throw std::runtime_error("the simulator ended before the command was done");
  if (reply[0] != DONE) throw std::runtime_error(reply.substr(1));
  return reply.substr(1);
}

}  // namespace sim
