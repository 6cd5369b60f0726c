#include "sim/peers/tcp_connection.h"

#include <algorithm>

namespace sim {
namespace {

constexpr size_t WINDOW = 32768;
constexpr size_t SEGMENT_SIZE = 1460;
constexpr Time RETRANSMISSION_TIME = 200ms;
constexpr u8 OPTION_MSS = 2;

std::int32_t distance(u32 from, u32 to) { return static_cast<std::int32_t>(to - from); }

}  // namespace

TcpConnection::TcpConnection(Engine& engine, Endpoint local, Endpoint remote, Output output)
    : local_(local),
      remote_(remote),
      output_(std::move(output)),
      retransmission_(engine, [this] { Retransmit(); }),
      first_sequence_(static_cast<u32>(engine.random().Next())),
      window_(WINDOW) {}

void TcpConnection::Open() { SendSyn(); }

void TcpConnection::Send(std::string_view data) {
  outgoing_ += data;
  Push();
}

void TcpConnection::Close() {
  closing_ = true;
  Push();
}

void TcpConnection::Abort() {
  Emit(TcpSegment::RST | TcpSegment::ACK, SequenceOf(sent_) + (fin_sent_ ? 1 : 0));
  Vanish();
}

void TcpConnection::Vanish() {
  dead_ = true;
  retransmission_.Cancel();
}

std::string TcpConnection::Take(size_t limit) {
  std::string taken = received_.substr(0, limit);
  received_.erase(0, limit);
  return taken;
}

void TcpConnection::StallReading(bool stalled) {
  stalled_ = stalled;
  if (stalled || unread_.empty()) return;
  received_ += std::exchange(unread_, {});
  SendAck();
}

void TcpConnection::ReadSome(size_t count) {
  if (unread_.empty() || count == 0) return;
  received_ += unread_.substr(0, count);
  unread_.erase(0, count);
  SendAck();
}

u16 TcpConnection::Window() const { return static_cast<u16>(window_ - std::min(window_, unread_.size())); }

void TcpConnection::Emit(u8 flags, u32 sequence, std::string_view data) {
  if (dead_) return;
  TcpSegment segment{.from = local_,
                     .to = remote_,
                     .sequence = sequence,
                     .acknowledgement = expected_,
                     .flags = flags,
                     .window = Window(),
                     .payload = Bytes(data.begin(), data.end())};
  if ((flags & TcpSegment::SYN) != 0)
    segment.options = {OPTION_MSS, 4, SEGMENT_SIZE >> 8, SEGMENT_SIZE & 0xFF};
  output_(segment);
}

void TcpConnection::SendSyn() {
  Emit(TcpSegment::SYN | (syn_seen_ ? TcpSegment::ACK : 0), first_sequence_ - 1);
  retransmission_.After(RETRANSMISSION_TIME);
}

void TcpConnection::Push() {
  if (!established_ || dead_) return;
  while (sent_ < outgoing_.size() && sent_ - acknowledged_ < peer_window_) {
    const size_t wanted = std::min(outgoing_.size() - sent_, segment_size_);
    const size_t size = std::min(wanted, peer_window_ - (sent_ - acknowledged_));
    if (size < wanted && sent_ != acknowledged_) break;  // The window will open further.
    Emit(TcpSegment::ACK | TcpSegment::PSH, SequenceOf(sent_),
         std::string_view(outgoing_).substr(sent_, size));
    sent_ += size;
  }
  if (closing_ && !fin_sent_ && sent_ == outgoing_.size()) {
    fin_sent_ = true;
    Emit(TcpSegment::FIN | TcpSegment::ACK, SequenceOf(sent_));
  }
  const bool owed = unacknowledged() > 0 || (fin_sent_ && !fin_acknowledged_);
  if (owed && !retransmission_.armed()) retransmission_.After(RETRANSMISSION_TIME);
}

// Goes back to the oldest byte that is not acknowledged. A closed window is probed with one byte.
void TcpConnection::Retransmit() {
  if (!established_) return SendSyn();
  sent_ = acknowledged_;
  fin_sent_ = fin_acknowledged_;
  if (peer_window_ == 0 && unacknowledged() > 0)
    Emit(TcpSegment::ACK, SequenceOf(sent_), std::string_view(outgoing_).substr(sent_, 1));
  Push();
}

void TcpConnection::Input(const TcpSegment& segment) {
  if (dead_) return;
  if ((segment.flags & TcpSegment::RST) != 0) {
    was_reset_ = true;
    return Vanish();
  }
  const bool acknowledges = (segment.flags & TcpSegment::ACK) != 0;
  if (!established_ && acknowledges && segment.acknowledgement != first_sequence_)
    return Emit(TcpSegment::RST, segment.acknowledgement);  // It belongs to an earlier connection.

  if ((segment.flags & TcpSegment::SYN) != 0) OnSyn(segment);
  if (!syn_seen_ || !acknowledges) return;
  OnAcknowledgement(segment);
  OnData(segment);
  Push();
}

void TcpConnection::OnSyn(const TcpSegment& segment) {
  if (!std::exchange(syn_seen_, true)) {
    expected_ = segment.sequence + 1;
    if (segment.options.size() >= 4 && segment.options[0] == OPTION_MSS)
      segment_size_ = std::min<size_t>(load_be(&segment.options[2], 2), SEGMENT_SIZE);
  }
  if (!established_ && (segment.flags & TcpSegment::ACK) == 0) SendSyn();
}

void TcpConnection::OnAcknowledgement(const TcpSegment& segment) {
  if (!std::exchange(established_, true)) retransmission_.Cancel();
  const std::int32_t advance = distance(SequenceOf(acknowledged_), segment.acknowledgement);
  if (advance < 0 || static_cast<size_t>(advance) > unacknowledged() + (closing_ ? 1 : 0)) return;
  peer_window_ = segment.window;
  if (advance == 0) return;

  if (static_cast<size_t>(advance) > unacknowledged()) fin_sent_ = fin_acknowledged_ = true;
  acknowledged_ += std::min(static_cast<size_t>(advance), unacknowledged());
  sent_ = std::max(sent_, acknowledged_);
  retransmission_.Cancel();
  if (unacknowledged() == 0) {
    first_sequence_ = SequenceOf(acknowledged_);
    outgoing_.clear();
    acknowledged_ = sent_ = 0;
  }
}

void TcpConnection::OnData(const TcpSegment& segment) {
  const bool takes_room =
      !segment.payload.empty() || (segment.flags & (TcpSegment::FIN | TcpSegment::SYN)) != 0;
  if (!takes_room && distance(expected_, segment.sequence) >= 0) return;
  if (takes_room && (segment.flags & TcpSegment::SYN) == 0) early_.push_back(segment);

  const auto is_due = [this](const TcpSegment& held) { return distance(expected_, held.sequence) <= 0; };
  for (auto due = early_.end(); (due = std::ranges::find_if(early_, is_due)) != early_.end();
       early_.erase(due))
    Accept(*due);
  SendAck();
}

void TcpConnection::Accept(const TcpSegment& segment) {
  const auto known = static_cast<size_t>(distance(segment.sequence, expected_));
  if (known > segment.payload.size() || peer_closed_) return;
  const size_t size = std::min<size_t>(segment.payload.size() - known, Window());
  (stalled_ ? unread_ : received_) += text_of(ByteView(segment.payload).subspan(known, size));
  expected_ += static_cast<u32>(size);
  if ((segment.flags & TcpSegment::FIN) != 0 && known + size == segment.payload.size()) {
    peer_closed_ = true;
    ++expected_;
  }
}

}  // namespace sim
