#include "syscon/talvex/talvex_link.h"

#include <utility>

#include "arch/cpu.h"
#include "base/bytes.h"

namespace zmx {
namespace {

constexpr int RECEIVE_WAIT_MS = 10;

// True when the period has passed since `last`, which then becomes now.
bool is_due(const TScPortConfig::Periodic& period, u32& last) {
  if (!period.enabled) return false;
  const u32 now = CPlatformServices::GetTicks();
  if (CPlatformServices::TickDifference(now, last) < static_cast<u32>(period.value)) return false;
  last = now;
  return true;
}

// What a client may change: once read, each is carried out or refused, whatever the client does next.
bool is_request(const TTalvexMessage& message) {
  switch (message.kind) {
    case TALVEX_TAKE:
    case TALVEX_MULTI_TAKE:
    case TALVEX_SALVO:
      return true;
    case TALVEX_LOCK:
      return message.letter == 'L' || message.letter == 'U';
    default:
      return false;
  }
}

}  // namespace

void TalvexLink::Init(IStreamPortIO* port, CProtocolManager* manager) {
  stream_ = port;
  line_.Clear();
  excess_ = 0;
  refresh_requested_ = true;
  CConfigurableProtocol::Init(manager);
}

void TalvexLink::RunProtocol() {
  while (stream_ == nullptr && _ProtocolRunning) CPlatformServices::Sleep(RECEIVE_WAIT_MS);
  if (stream_ == nullptr) return;

  stream_->Flush();
  SendText(".P\r");  // Asks the peer to refresh.
  u32 last_refresh = 0;
  u32 last_poll = 0;
  while (_ProtocolRunning) {
    const bool new_peer = Receive().new_peer;
    const bool is_serial = stream_->GetPortKind() == PORT_SERIAL;
    if (RefreshOnConnection && (new_peer || (is_serial && std::exchange(refresh_requested_, false))))
      PollDestinations(true);
    if (is_due(PeriodicRefresh, last_refresh)) PollDestinations(false);
    if (is_due(PeriodicPoll, last_poll)) SendMessage({.kind = TALVEX_HEX, .number = TALVEX_KEEP_ALIVE});
  }
}

TalvexLink::Reception TalvexLink::Receive() {
  u8 byte = 0;
  const bool received = stream_->ReceiveTimeout({&byte, 1}, RECEIVE_WAIT_MS) != 0;
  // Before the byte is stored: half a line of the last peer's must not be completed by the next.
  const bool new_peer = stream_->CheckNewConnection();
  if (new_peer) {
    line_.Clear();
    excess_ = 0;
  }
  if (received) Collect(static_cast<char>(byte));
  return {.received = received, .new_peer = new_peer};
}

void TalvexLink::FinishLine() {
  for (size_t count = 0; count < line_.capacity() && !line_.empty(); ++count)
    if (!Receive().received) return;
}

// Only a carriage return ends a line. A line feed after it is the first character of the next.
void TalvexLink::Collect(char character) {
  if (character == '\r') {
    std::exchange(excess_, 0) == 0 ? ExecuteLine(line_.view()) : SendError();
    line_.Clear();
  } else if (character != '\b') {
    if (!line_.Append(character) && excess_ != UINT32_MAX) ++excess_;
  } else if (excess_ != 0) {
    --excess_;
  } else if (!line_.empty()) {
    line_.Truncate(line_.size() - 1);
  }
}

void TalvexLink::ExecuteLine(std::string_view line) {
  const std::optional<TTalvexMessage> message = CTalvexCodec::ParseMessage(line);
  if (message && is_request(*message)) NoteRequest(line);
  message ? ExecuteMessage(*message) : SendError();
}

// For a simulated frame's tests: "core reads port 4000: .SV12,5", or "core reads COM 1: ...".
void TalvexLink::NoteRequest(std::string_view line) const { Note("reads", line); }

// A list is answered before its takes go on, and that answer waits for room on its client's connection.
void TalvexLink::NoteAnswer() const { Note("answers", ".A"); }

void TalvexLink::Note(std::string_view verb, std::string_view line) const {
  if (!cpu::WATCHED || stream_ == nullptr) return;
  const bool serial = stream_->GetPortKind() == PORT_SERIAL;
  BoundedString<sizeof "core answers port 65535: " + 255> text;
  text.AppendFormat("core %.*s %s %d: %.*s", static_cast<int>(verb.size()), verb.data(),
                    serial ? "COM" : "port", stream_->GetPortId() + (serial ? 1 : 0),
                    static_cast<int>(line.size()), line.data());
  cpu::note(text.c_str(), static_cast<u32>(text.size()));
}

void TalvexLink::ExecuteMessage(const TTalvexMessage& message) {
  if (message.kind == TALVEX_POLL) {
    refresh_requested_ = true;
  } else if (message.kind == TALVEX_HEX && message.number == TALVEX_KEEP_ALIVE) {
    SendAck();
  } else if (message.kind != TALVEX_ACK && message.kind != TALVEX_ERROR) {
    SendError();
  }
}

void TalvexLink::PollDestinations(bool all) {
  if (GetValidLevels() == 0) return;
  if (!all) {
    SendInterrogate(NextPollDest(), GetValidLevels());
    return;
  }
  for (TSrcDest dest = ValidDestStart; dest <= ValidDestEnd && dest < SC_MAX_DESTS && _ProtocolRunning;
       ++dest)
    SendInterrogate(dest, GetValidLevels());
}

bool TalvexLink::SendText(std::string_view text) {
  return stream_ != nullptr && stream_->Send(bytes_of(text));
}

bool TalvexLink::SendSalvo(int salvo) { return SendMessage({.kind = TALVEX_SALVO, .number = salvo + 1}); }

bool TalvexLink::SendLockMessage(char letter, TSrcDest peers_dest, TDestLock lock) {
  return peers_dest != SC_NONE && SendMessage({.kind = TALVEX_LOCK,
                                               .letter = letter,
                                               .destination = peers_dest,
                                               .number = lock == DEST_LOCKED ? TALVEX_LOCKED : 0});
}

}  // namespace zmx
