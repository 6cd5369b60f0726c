#include "tests/campaign/operators.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "sim/peers/tlink_master.h"

namespace zmx::test::campaign {
namespace {

constexpr Time KEEP_ALIVE_PERIOD = 500ms;
constexpr Time READING_LIMIT = 30s;
constexpr int LONGEST_LIST = 64;
constexpr std::string_view RESTART = ".#12";

// Their answers are more than a client's window and a controller's send buffer together.
constexpr int STALLING_QUESTIONS = 8000;

// A line that has been taken over in the middle of a message takes a moment to carry whole ones again.
constexpr Time HANDOVER_GAP = 500ms;

constexpr u8 TLINK_POLL = 0x06;
constexpr u8 TLINK_SET_CROSSPOINTS = 0x31;
constexpr int TLINK_POLLS_AT_ONCE = 8;
// A router reads a Tlink take within a second of its sending, files it at its next frame, and its partner
// hears of it within a second after that, by the late path.
constexpr Time TLINK_HANDED_ON = 1s + 20ms + 1s;

// Longer than any answer takes to arrive whole.
constexpr Time ANSWER_GAP = 100ms;

// Neither ASCII nor the start of a Tlink frame.
constexpr int FIRST_SPOILT_BYTE = 0x80;
constexpr int LAST_SPOILT_BYTE = 0xF9;

std::string talvex_line(const Request& request) {
  if (request.level == LOCK) return text(request.value == LOCKED ? ".BL" : ".BU", request.destination, '\r');
  return text(request.level == VIDEO ? ".SV" : ".SA", request.destination, ',', request.value, '\r');
}

std::string talvex_question(Level level, int destination) {
  constexpr const char* QUESTIONS[] = {".IV", ".IA", ".BI"};
  return text(QUESTIONS[level], destination);
}

}  // namespace

Operator::Operator(Rig& rig, Ledger& ledger, std::string name)
    : rig_(rig), ledger_(ledger), name_(std::move(name)) {
  rig.Add(*this);
}

void Operator::SetPace(Time mean_pause) {
  mean_pause_ = mean_pause;
  next_request_ = mean_pause == sim::NEVER ? sim::NEVER : rig_.now();
}

void Operator::Poll() {
  for (; next_request_ <= rig_.now(); next_request_ += rig_.Between(0ms, 2 * mean_pause_)) Ask();
  if (next_keep_alive_ > rig_.now()) return;
  next_keep_alive_ = rig_.now() + KEEP_ALIVE_PERIOD;
  KeepAlive();
}

void Operator::Record(const Request& request) {
  ledger_.Record(name_, request);
  ++requests_;
}

TalvexOperator::TalvexOperator(Rig& rig, Ledger& ledger, std::string name, Server server)
    : Operator(rig, ledger, std::move(name)), server_(server) {
  ledger.AddPort(this->name());
}

bool TalvexOperator::Knows(Level level, int destination) const {
  return server_ == Server::ROUTER || (level != MODE && destination <= OUTPUTS);
}

void TalvexOperator::Learn(const Table& table) {
  for (const Level level : LEVELS) {
    for (int destination = 1; destination <= DESTINATIONS && Knows(level, destination); ++destination)
      tallied_.at(level, destination) = table.at(level, destination);
  }
}

void TalvexOperator::Connected() {
  answers_due_.clear();
  sent_after_ = rig_.now();
}

void TalvexOperator::Forget() {
  tallied_ = {};
  refreshing_ = {};
  last_tally_ = rig_.now();
}

bool TalvexOperator::IsQuiet(Time period) const {
  return rig_.now() - last_heard_ <= 2 * KEEP_ALIVE_PERIOD && rig_.now() - last_tally_ >= period;
}

void TalvexOperator::Refresh() {
  Forget();
  std::string questions;
  for (const Level level : LEVELS) {
    for (int destination = 1; destination <= DESTINATIONS && Knows(level, destination); ++destination) {
      refreshing_.at(level, destination) = 0;
      questions += talvex_question(level, destination) + '\r';
    }
  }
  Send(questions, {});
}

Table TalvexOperator::ReadTable() {
  answered_ = {};
  for (const Level level : LEVELS) {
    int last = 0;
    std::string questions;
    while (last < DESTINATIONS && Knows(level, last + 1)) questions += talvex_question(level, ++last) + '\r';
    if (last == 0) continue;
    Send(questions, {});
    rig_.Await(text("the route table from ", name()), READING_LIMIT,
               [&] { return answered_.at(level, last) != Table::UNKNOWN; });
  }
  return answered_;
}

void TalvexOperator::Ask() {
  if (rig_.Chance(0.01)) return AskForMany();
  if (rig_.Chance(0.05))
    return SendLine(talvex_question(rig_.Chance(0.5) ? VIDEO : LOCK, ledger_.RandomLock().destination));
  const Request request = RandomRequest();
  Send(talvex_line(request), {request});
}

Request TalvexOperator::RandomRequest() {
  if (rig_.Chance(0.15)) return ledger_.RandomLock();
  if (server_ == Server::CORE || rig_.Chance(0.88)) return ledger_.RandomTake();
  return rig_.Chance(0.8) ? ledger_.RandomMode() : ledger_.RandomMonitorTake();
}

void TalvexOperator::AskForMany() {
  const int first = rig_.Between(1, OUTPUTS - 1);
  const int last = std::min(first + rig_.Between(1, LONGEST_LIST), OUTPUTS);
  const int source = rig_.Between(1, INPUTS);
  std::vector<Request> requests;
  for (int destination = first; destination <= last; ++destination)
    requests.push_back({VIDEO, destination, source});
  answers_due_.push_back(rig_.now());
  Send(text(".MV", first, '-', last, ',', source, '\r'), std::move(requests));
}

bool TalvexOperator::Hear(std::string_view bytes) {
  for (const char byte : bytes) {
    if (byte != '\r') {
      line_ += byte;
      continue;
    }
    if (!HearLine()) return false;
    line_.clear();
    last_heard_ = rig_.now();
  }
  return true;
}

bool TalvexOperator::HearLine() {
  if (line_ == ".P") Refresh();
  if (line_ == ".A") {
    HearAcknowledgement();
    if (!answers_due_.empty()) {
      sent_after_ = std::max(sent_after_, answers_due_.front());
      answers_due_.pop_front();
    }
  }
  if (line_ == ".A" || line_ == ".E" || line_ == ".P") return true;

  char kind = 0;
  char letters[3] = {};
  int destination = 0;
  int value = 0;
  size_t length = 0;
  std::sscanf(line_.c_str(), ".%c%2[VA]%4d,%4d%zn", &kind, letters, &destination, &value, &length);
  if (length == 0 || length != line_.size() || destination < 1 || destination > DESTINATIONS) return false;
  for (const char letter : std::string_view(letters)) {
    const Level level = kind == 'B' ? LOCK : letter == 'V' ? VIDEO : MODE;
    if (kind != 'U') answered_.at(level, destination) = value;
    // A lock's tally and its answer are the same.
    if (std::exchange(refreshing_.at(level, destination), Table::UNKNOWN) == Table::UNKNOWN || kind == 'U') {
      if (kind != 'A') HearTally(level, destination, value);
    } else {
      // Not a tally, so no guard is asked: a core that has just started answers for what it has yet to learn
      // from its router, and tallies it when it does.
      tallied_.at(level, destination) = value;
      last_tally_ = rig_.now();
    }
  }
  return kind == 'A' || kind == 'B' || kind == 'U';
}

void TalvexOperator::HearTally(Level level, int destination, int value) {
  ledger_.CheckGuard(text("a tally on ", name()), level, destination, value);
  if (tally_listener_) tally_listener_(level, destination, value, sent_after_);
  tallied_.at(level, destination) = value;
  refreshing_.at(level, destination) = Table::UNKNOWN;
  last_tally_ = rig_.now();
}

TcpOperator::TcpOperator(Rig& rig, Ledger& ledger, sim::Host& host, Slot slot, u16 port, Server server)
    : TalvexOperator(rig, ledger, text(sim::slot_name(slot), ':', port), server),
      host_(host),
      slot_(slot),
      server_address_{sim::controller_address(slot, static_cast<sim::Network>(host.address() >> 8 & 0xFF)),
                      port} {
  Connect();
}

void TcpOperator::Connect() {
  connection_ = host_.Connect(server_address_);
  reconnect_at_ = sim::NEVER;
  line_.clear();
  acknowledged_lines_.clear();
  Connected();
  Forget();
}

void TcpOperator::Stall() {
  connection_->StallReading(true);
  std::string questions;
  for (int i = 0; i < STALLING_QUESTIONS; ++i) questions += talvex_question(VIDEO, i % OUTPUTS + 1) + '\r';
  Send(questions, {});
}

void TcpOperator::Resume() { connection_->StallReading(false); }

void TcpOperator::Leave(Parting parting) {
  // With the first digits of the next client, this would be a take that nobody asked for.
  connection_->Send(text(".SV", rig_.Between(1, OUTPUTS), ",1"));
  if (parting == Parting::RESET) connection_->Abort();
  if (parting == Parting::FIN) connection_->Close();
  if (parting == Parting::SILENT) connection_->Vanish();
  if (restarting_) std::exchange(restarting_, {})();  // The core may have read its request.
  Excuse();
  reconnect_at_ = rig_.now() + rig_.Between(0ms, 2s);
}

void TcpOperator::Send(std::string line, std::vector<Request> requests) {
  if (reconnect_at_ != sim::NEVER || !connection_->established()) return;
  connection_->Send(line);
  // The keep-alive, the reload and a list of takes. A list's own takes are not yet done when it is answered.
  for (size_t begin = 0; begin < line.size();) {
    const size_t end = std::min(line.find('\r', begin), line.size());
    const std::string_view next = std::string_view(line).substr(begin, end - begin);
    if (next.starts_with(".#") || next.starts_with(".MV")) acknowledged_lines_.push_back(next == RESTART);
    begin = end + 1;
  }
  for (const Request& request : requests) Record(request);
}

// A refused line is answered ".E" instead, and then each ".A" is taken for an earlier line's: the request to
// start again is then believed read before it was.
void TcpOperator::HearAcknowledgement() {
  if (acknowledged_lines_.empty()) return;
  const bool restarts = acknowledged_lines_.front();
  acknowledged_lines_.pop_front();
  if (restarts && restarting_) std::exchange(restarting_, {})();
}

void TcpOperator::AskToRestart(std::function<void()> restarting) {
  const size_t before = acknowledged_lines_.size();
  SendLine(std::string(RESTART));
  if (acknowledged_lines_.size() != before) restarting_ = std::move(restarting);
}

void TcpOperator::Poll() {
  if (!Hear(connection_->Take())) throw Violation(name(), " was sent the line \"", line_, '"');
  if (reconnect_at_ == sim::NEVER && connection_->ended()) {
    // Only a core that starts again closes its clients' connections, and its answer to the request to
    // start again may be lost with them.
    if (restarting_) std::exchange(restarting_, {})();
    Excuse();  // What the server did not read it never will.
    connection_->Close();
    reconnect_at_ = rig_.now() + rig_.Between(0ms, 2s);
  }
  if (reconnect_at_ <= rig_.now()) Connect();
  Operator::Poll();
}

NoisyLine::NoisyLine(Rig& rig, sim::SerialLine& line) : rig_(rig), line_(line) {
  line.OnReceive([this](u8 byte) { received_ += static_cast<char>(byte); });
}

NoisyLine::~NoisyLine() { line_.OnReceive({}); }

NoisyLine::Sent NoisyLine::Send(std::string message, bool keep_alive) {
  const bool burst = noisy_ && rig_.Chance(0.3);
  std::string bytes = burst ? rig_.RandomBytes(rig_.Between(1, 100)) : std::string();
  const bool spoilt = noisy_ && rig_.Chance(0.3);
  if (spoilt) rig_.OneOf(message) = static_cast<char>(rig_.Between(FIRST_SPOILT_BYTE, LAST_SPOILT_BYTE));
  bytes += message;
  line_.Send(bytes);
  const bool clean = !burst && !spoilt;
  const bool framing_lost = framing_lost_ || !clean;
  framing_lost_ = framing_lost && !(keep_alive && clean);
  return {spoilt, framing_lost, std::move(bytes)};
}

SerialOperator::SerialOperator(Rig& rig, Ledger& ledger, const std::string& line, std::optional<Slot> slot,
                               Server server)
    : TalvexOperator(rig, ledger, slot ? text(sim::slot_name(*slot), ':', line) : line, server),
      line_end_(rig, rig.serial(line, slot.value_or(Slot::TOP))),
      slot_(slot) {}

void SerialOperator::Send(std::string line, std::vector<Request> requests) {
  const bool keep_alive = line == text(KEEP_ALIVE, '\r');
  const NoisyLine::Sent sent = line_end_.Send(std::move(line), keep_alive);
  for (Request& request : requests) {
    request.garbled = sent.spoilt;
    request.lost_to_noise = sent.framing_lost;
    Record(request);
  }
}

void SerialOperator::Poll() {
  const bool driven = slot_ ? rig_.controller(*slot_).powered() : rig_.HasSteadyControl();
  if (!driven) ExpectGap(HANDOVER_GAP);
  if (rig_.now() < gap_end_) Excuse();  // Nobody may be reading the line.

  const std::string bytes = line_end_.TakeReceived();
  if (rig_.now() < gap_end_) {
    const size_t last_end = bytes.rfind('\r');
    line_ = !driven ? "" : last_end == std::string::npos ? line_ + bytes : bytes.substr(last_end + 1);
    Forget();
  } else if (!Hear(bytes)) {
    throw Violation(name(), " was sent the line \"", line_, '"');
  }
  Operator::Poll();
}

// A controller that has gained control refuses takes until it has answered a poll, and answers none until it
// has been round the cards; an answer to a poll sent before it gained control may be one that it made as it
// stood by. What the one that lost control read shortly before may not have reached its partner.
void TlinkOperator::Poll() {
  HearAnswers();
  if (!rig_.HasSteadyControl()) {
    acknowledged_ = false;
    polled_ = false;
    if (!changing_since_) changing_since_ = rig_.now() - TLINK_HANDED_ON;
  }
  if (changing_since_) {
    ledger_.ExcuseSent(name(), *changing_since_, rig_.now());
    if (acknowledged_) changing_since_.reset();
  }
  Operator::Poll();
}

// A master hunts afresh before each request, and this one asks at least twice a second: an answer that a
// controller left half sent, as it lost its power, must not swallow the next one.
void TlinkOperator::HearAnswers() {
  const std::string bytes = line_end_.TakeReceived();
  if (bytes.empty()) return;
  if (rig_.now() - std::exchange(answered_at_, rig_.now()) > ANSWER_GAP) answers_.Reset();
  for (const char byte : bytes) {
    const std::optional<sim::Bytes> body = answers_.Feed(static_cast<u8>(byte));
    if (body && body->front() == sim::tlink::ACK && polled_) acknowledged_ = true;
    if (body && body->front() == sim::tlink::NAK) ledger_.HearRefusal(name(), rig_.now());
  }
}

void TlinkOperator::Ask() {
  Request take = ledger_.RandomTake();
  const int destination = take.destination - 1;
  const int source = take.value - 1;
  take.lost_to_noise = !Send({TLINK_SET_CROSSPOINTS, sim::TlinkMaster::BROADCAST,
                              static_cast<u8>(source >> 8 << 4 | destination >> 8),
                              static_cast<u8>(destination), static_cast<u8>(source), 0});
  Record(take);
}

void TlinkOperator::KeepAlive() {
  for (int i = 0; i < TLINK_POLLS_AT_ONCE; ++i) Send({TLINK_POLL, sim::TlinkMaster::BROADCAST});
  polled_ = rig_.HasSteadyControl();
}

bool TlinkOperator::Send(const sim::Bytes& body) {
  const sim::Bytes frame = sim::TlinkMaster::Frame(body);
  const NoisyLine::Sent sent = line_end_.Send({frame.begin(), frame.end()});
  std::optional<sim::Bytes> read;
  for (const char byte : sent.bytes) read = framing_.Feed(static_cast<u8>(byte));
  return read == body;
}

}  // namespace zmx::test::campaign
