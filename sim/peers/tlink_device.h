// The polled end of a Tlink line: any number of devices that all hear the controller, and of which only the
// one that is addressed answers. Nothing is echoed, and devices do not hear each other.
#pragma once

#include <map>

#include "sim/board/serial_line.h"
#include "sim/peers/tlink_packet.h"

namespace sim {

class TlinkDevice;

// It must outlive its devices.
class TlinkBus : Pinned {
 public:
  TlinkBus(Engine& engine, SerialLine& line);
  ~TlinkBus();

  // Packets of this command to this address, whether or not a device has it.
  unsigned Heard(u8 command, u8 address) const;
  unsigned bad_bytes() const { return receiver_.bad_bytes(); }

 private:
  friend class TlinkDevice;
  void Receive(u8 byte);

  Engine& engine_;
  SerialLine& line_;
  tlink::Receiver receiver_;
  std::vector<TlinkDevice*> devices_;
  std::map<std::pair<u8, u8>, unsigned> heard_;
};

class TlinkDevice : Pinned {
 public:
  enum class Fault {
    NOISE,      // Behind bytes of which none starts a packet.
    WRONG_SUM,  // With one bit of its checksum flipped.
    CUT,        // Without its last two bytes.
    LATE,       // Held back until the device has given its next answer.
  };

  u8 address() const { return address_; }
  unsigned Heard(u8 command) const { return bus_.Heard(command, address_); }

  // From the end of a packet to the start of its answer.
  void SetAnswerTime(Time time) { answer_time_ = time; }

  // As if its cable were out.
  void SetSilent(bool silent) { silent_ = silent; }

  // Answers the next on-line polls with NAK.
  void RefusePolls(unsigned count) { refusals_ = count; }

  // Spoils the next answer that brings news to an on-line poll.
  void SpoilNextNews(Fault fault) { fault_ = fault; }

 protected:
  TlinkDevice(TlinkBus& bus, u8 address);
  ~TlinkDevice();

  // The answer to an on-line poll; empty when there is nothing to tell.
  virtual Bytes TakeNews() = 0;

  // Any packet but a poll, to this device or to all. The answer is empty for none.
  virtual Bytes Serve(const Bytes& body) = 0;

 private:
  friend class TlinkBus;
  void Hear(const Bytes& body);
  void AnswerOnPoll();
  void Answer(const Bytes& body, std::optional<Fault> fault = std::nullopt);
  void Transmit();

  TlinkBus& bus_;
  u8 address_;
  Time answer_time_ = 1ms;
  bool silent_ = false;
  unsigned refusals_ = 0;
  std::optional<Fault> fault_;
  Bytes outgoing_;
  Bytes held_back_;
  Timer answer_timer_;
};

}  // namespace sim
