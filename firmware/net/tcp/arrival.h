// One arriving segment on its way through a connection, in the order of RFC 793's event processing.
#pragma once

#include "net/tcp/connection.h"

namespace zmx {

class Arrival {
 public:
  Arrival(tcpcb& tp, const TcpHeader& header, Packet text)
      : tp_(tp), so_(tp.so()), header_(header), text_(std::move(text)) {}

  // For a connection that has sent or received its SYN. Either may free it.
  void Process();

  // For the SYN from which a listener has just made the connection.
  void AcceptSyn();

  // For the ACK that proved a listener's cookie, which told the peer the block's initial number and this
  // segment size. Of the SYN it answered, only what the cookie holds is known.
  void AcceptCookie(u16 max_segment);

 private:
  // After STOP the connection may be gone.
  enum Verdict { GO_ON, STOP };

  void AnswerToOurSyn();
  void Synchronise();
  void Establish();

  bool TryFastPath();
  void Reset();
  void TrimWhatIsOld();
  Verdict TrimToWindow();
  Verdict AcknowledgesWhatWasSent();
  Verdict RefuseTextAfterClose();
  Verdict Acknowledgement();
  void ReleaseAcknowledged();
  Verdict OurFinAcknowledged();
  void Conclude();

  void UpdateSendWindow();
  void NoteUrgentPointer();
  void QueueText();
  void DeliverText();
  void PeerHasFinished();

  Verdict ChallengeAndStop();
  Verdict RefuseAndStop();

  u32 length() const { return text_->length; }

  tcpcb& tp_;
  Socket& so_;
  TcpHeader header_;  // Follows the text as that is trimmed.
  Packet text_;
  bool may_send_more_ = false;
};

}  // namespace zmx
