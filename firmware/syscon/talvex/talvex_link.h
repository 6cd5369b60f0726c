// What the core's Talvex protocols share, whether they face a controller or a router: the receive loop that
// collects lines, and the interrogations and keep-alives that a port may be set to send.
#pragma once

#include "syscon/protocol/configurable_protocol.h"
#include "syscon/talvex/talvex_codec.h"

namespace zmx {

class TalvexLink : public CConfigurableProtocol {
 public:
  // Without a port the protocol stays idle.
  void Init(IStreamPortIO* port, CProtocolManager* manager);

  // One line, without its carriage return. One that does not parse is answered ".E".
  void ExecuteLine(std::string_view line);

  // Interrogates every valid destination, or only the next in turn.
  void PollDestinations(bool all);

 protected:
  using CConfigurableProtocol::CConfigurableProtocol;
  ~TalvexLink() = default;

  void RunProtocol() override;

  // After the loop: reads and executes the rest of a line that has begun, unless the peer pauses.
  void FinishLine();

  // Here only what every port does alike. Anything else is answered ".E".
  virtual void ExecuteMessage(const TTalvexMessage& message);

  virtual bool SendText(std::string_view text);
  virtual bool SendInterrogate(TSrcDest dest, TLevel levels) = 0;
  bool SendSalvo(int salvo) override;

  bool SendMessage(const TTalvexMessage& message) {
    return SendText(CTalvexCodec::FormatMessage(message).view());
  }
  bool SendLockMessage(char letter, TSrcDest peers_dest, TDestLock lock = DEST_UNLOCKED);
  void SendAck() { SendMessage({.kind = TALVEX_ACK}); }
  void SendError() { SendMessage({.kind = TALVEX_ERROR}); }
  // For a simulated frame's tests, once a list's answer is written: "core answers port 4000: .A".
  void NoteAnswer() const;

  // A peer that has left while its line was being answered is owed no more of the answer, and the next
  // one must not be given it.
  bool PeerHasLeft() const { return stream_ != nullptr && stream_->HasNewConnection(); }

  // Answers are heeded only when they were asked for.
  bool InterrogatesPeer() const { return RefreshOnConnection || PeriodicRefresh.enabled; }

  static constexpr char lock_letter(TDestLock lock) { return lock == DEST_LOCKED ? 'L' : 'U'; }
  static constexpr TDestLock lock_in(const TTalvexMessage& message) {
    return message.number == TALVEX_LOCKED ? DEST_LOCKED : DEST_UNLOCKED;
  }

 private:
  struct Reception {
    bool received;
    bool new_peer;
  };

  Reception Receive();  // At most one character.
  void Collect(char character);
  void NoteRequest(std::string_view line) const;
  void Note(std::string_view verb, std::string_view line) const;

  IStreamPortIO* stream_ = nullptr;
  BoundedString<255> line_;
  u32 excess_ = 0;  // Characters for which the line had no room.
  bool refresh_requested_ = false;
};

}  // namespace zmx
