// A peer's end of a TCP connection. No call waits: run the engine, then look.
#pragma once

#include <functional>
#include <string>

#include "sim/engine/engine.h"
#include "sim/peers/packets.h"

namespace sim {

class TcpConnection : Pinned {
 public:
  using Output = std::function<void(const TcpSegment&)>;
  TcpConnection(Engine& engine, Endpoint local, Endpoint remote, Output output);

  void Send(std::string_view data);  // Queues any amount, also before it is established.
  void Close();                      // Sends FIN after the queued data, and goes on receiving.
  void Abort();                      // Sends RST.
  void Vanish();                     // Never sends or answers again.

  // Everything that has arrived and was not taken yet.
  const std::string& received() const { return received_; }
  std::string Take(size_t limit = std::string::npos);

  // A stalled reader takes nothing more, so its window fills and closes.
  void StallReading(bool stalled);
  // A stalled reader takes some of what it has left unread, and says so.
  void ReadSome(size_t count);
  void SetWindow(size_t bytes) { window_ = bytes; }  // The most that it leaves unread.

  bool established() const { return established_; }  // It stays true once it was.
  bool peer_closed() const { return peer_closed_; }  // Its FIN has arrived.
  bool was_reset() const { return was_reset_; }      // Or refused.
  bool ended() const { return peer_closed_ || was_reset_; }
  size_t unacknowledged() const { return outgoing_.size() - acknowledged_; }
  Endpoint local() const { return local_; }
  Endpoint remote() const { return remote_; }

  // For the host.
  void Open();
  void Input(const TcpSegment& segment);
  bool finished() const { return dead_ || (peer_closed_ && fin_acknowledged_); }

 private:
  void OnSyn(const TcpSegment& segment);
  void OnAcknowledgement(const TcpSegment& segment);
  void OnData(const TcpSegment& segment);
  void Accept(const TcpSegment& segment);
  void Push();
  void Retransmit();
  void Emit(u8 flags, u32 sequence, std::string_view data = {});
  void SendSyn();
  void SendAck() { Emit(TcpSegment::ACK, SequenceOf(sent_) + (fin_sent_ ? 1 : 0)); }
  u32 SequenceOf(size_t offset) const { return first_sequence_ + static_cast<u32>(offset); }
  u16 Window() const;

  Endpoint local_;
  Endpoint remote_;
  Output output_;
  Timer retransmission_;

  bool syn_seen_ = false;
  bool established_ = false;
  bool closing_ = false;
  bool fin_sent_ = false;
  bool fin_acknowledged_ = false;
  bool peer_closed_ = false;
  bool was_reset_ = false;
  bool dead_ = false;

  u32 first_sequence_;  // That of `outgoing_[0]`.
  std::string outgoing_;
  size_t acknowledged_ = 0;
  size_t sent_ = 0;
  size_t peer_window_ = 0;
  size_t segment_size_ = 536;

  u32 expected_ = 0;
  std::vector<TcpSegment> early_;  // Those that arrived ahead of their turn.
  std::string received_;
  std::string unread_;  // What a stalled reader has left in its window.
  size_t window_;
  bool stalled_ = false;
};

}  // namespace sim
