/*
 * Calls on the network services of the top controller again and again, as a client would, and
 * notes the visits that are not served in time. Visit connects to the services that are neither
 * held nor still being visited; Poll sends the question, tests what has come, and closes the
 * connection once it is served or PATIENCE has run out. Both set their timers again, so they go on
 * by themselves after the constructor's first calls. Begin clears the record and sets the moment
 * from which Misses gives its times.
 */
#include "tests/system/watcher.h"

#include <algorithm>

#include "sim/peers/tcp_connection.h"

namespace zmx::test {
namespace {

std::string what_came(const sim::TcpConnection& connection) {
  const std::string& received = connection.received();
  if (!received.empty()) return "\"" + received.substr(0, received.find_first_of("\r\n")) + "\"";
  if (connection.was_reset()) return connection.established() ? "nothing, then a reset" : "a reset";
  return connection.established() ? "nothing" : "no connection";
}

}  // namespace

std::string seconds(sim::Time time) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(time).count());
  return text;
}

// A line counts once its end has come, so the beginning of a greeting, such as "220 we", is not
// judged yet.
bool has_line_starting(const std::string& received, std::string_view start) {
  for (size_t begin = 0; begin < received.size();) {
    const size_t end = received.find_first_of("\r\n", begin);
    if (end == std::string::npos) return false;
    if (std::string_view(received).substr(begin, end - begin).starts_with(start)) return true;
    begin = end + 1;
  }
  return false;
}

bool has_line(const std::string& received, std::string_view line) {
  // A hit inside a longer line is refused and the search goes on one place further: in ".AB\r.A\r"
  // the second hit is the one that counts.
  for (size_t at = received.find(line); at != std::string::npos; at = received.find(line, at + 1)) {
    const bool starts = at == 0 || received[at - 1] == '\r' || received[at - 1] == '\n';
    const size_t end = at + line.size();
    if (starts && end < received.size() && (received[end] == '\r' || received[end] == '\n')) return true;
  }
  return false;
}

Watcher::Watcher(Frame& frame, bool master)
    : frame_(frame),
      host_(frame.host(WATCHER)),
      visiting_(frame.engine(), [this] { Visit(); }),
      polling_(frame.engine(), [this] { Poll(); }) {
  const auto answers_talvex = [](const std::string& received) { return has_line(received, ".A"); };
  services_.push_back({"telnet", TELNET, "", [](const std::string& received) {
                         return received.find("Hit Ctrl-D to end session.") != std::string::npos;
                       }});
  services_.push_back({"Talvex", TALVEX, ".#01\r", answers_talvex});
  if (master) {
    for (const u16 port : CORE_PORTS)
      services_.push_back({"core port " + std::to_string(port), port, ".#01\r", answers_talvex});
  }
  services_.push_back({"FTP", FTP, "", [this](const std::string& received) {
                         return has_line_starting(received, "220 ") ||
                                (has_line_starting(received, "420 ") && ftp_may_refuse_());
                       }});
  // The visits keep pointers to elements of services_, so the list has to be complete before the
  // first one starts.
  Visit();
  Poll();
}

// Visits under way are kept, and are still noted if they miss.
void Watcher::Begin() {
  door_opened_ = frame_.now();
  misses_.clear();
  ftp_refusals_ = 0;
}

std::string Watcher::Misses() const {
  std::string text;
  for (const auto& [service, misses] : misses_) {
    text += service + ": " + std::to_string(misses.size()) + " visits not served within " +
            seconds(PATIENCE) + ", from " + seconds(misses.front().opened) + " to " +
            seconds(misses.back().opened) + " into the door; the first got " + misses.front().got +
            ", the last " + misses.back().got + "\n";
  }
  return text;
}

void Watcher::Visit() {
  for (const Service& service : services_) {
    const bool open =
        std::ranges::any_of(visits_open_, [&](const Visit_& v) { return v.service == &service; });
    if (open || std::ranges::find(held_, service.port) != held_.end()) continue;
    visits_open_.push_back(
        {&service, host_.Connect({sim::controller_address(Slot::TOP), service.port}), frame_.now()});
  }
  visiting_.After(BETWEEN_VISITS);
}

void Watcher::Poll() {
  // The condition does the work of a visit as well; true means that it is over and can be dropped.
  std::erase_if(visits_open_, [this](Visit_& visit) {
    sim::TcpConnection& connection = *visit.connection;
    if (connection.established() && !visit.asked) {
      connection.Send(visit.service->ask);
      visit.asked = true;
    }
    // The answer is tested before the time, so one that is there at this poll counts even if
    // PATIENCE has just run out.
    const bool served = visit.service->served(connection.received());
    if (!served && frame_.now() - visit.opened <= PATIENCE) return false;
    if (!served) misses_[visit.service->name].push_back({visit.opened - door_opened_, what_came(connection)});
    if (served && visit.service->port == FTP) {
      if (has_line_starting(connection.received(), "220 "))
        connection.Send("QUIT\r\n");  // Or the next visit would be turned away.
      else
        ++ftp_refusals_;
    }
    connection.Close();
    return true;
  });
  polling_.After(10ms);
}

}  // namespace zmx::test
