#include "sim/peers/tlink_device.h"

#include <utility>

namespace sim {
namespace {

constexpr u8 NOISE[] = {0x00, 0xFF, 0x55, 0xF9, 0x34};

void append(Bytes& bytes, ByteView more) {
  for (const u8 byte : more) bytes.push_back(byte);
}

}  // namespace

TlinkBus::TlinkBus(Engine& engine, SerialLine& line) : engine_(engine), line_(line) {
  line_.OnReceive([this](u8 byte) { Receive(byte); });
}

TlinkBus::~TlinkBus() {
  line_.OnReceive([](u8) {});
}

unsigned TlinkBus::Heard(u8 command, u8 address) const {
  const auto found = heard_.find({command, address});
  return found != heard_.end() ? found->second : 0;
}

void TlinkBus::Receive(u8 byte) {
  const std::optional<Bytes> body = receiver_.Feed(byte);
  if (!body || body->size() < 2) return;
  const u8 address = (*body)[1];
  ++heard_[{body->front(), address}];
  for (TlinkDevice* device : devices_)
    if (address == device->address() || address == tlink::BROADCAST) device->Hear(*body);
}

TlinkDevice::TlinkDevice(TlinkBus& bus, u8 address)
    : bus_(bus), address_(address), answer_timer_(bus.engine_, [this] { Transmit(); }) {
  bus_.devices_.push_back(this);
}

TlinkDevice::~TlinkDevice() { std::erase(bus_.devices_, this); }

void TlinkDevice::Hear(const Bytes& body) {
  if (silent_) return;
  if (body[0] == tlink::OFF_POLL) {
    Answer({tlink::ACK, address_});
  } else if (body[0] == tlink::ON_POLL) {
    AnswerOnPoll();
  } else if (const Bytes answer = Serve(body); !answer.empty()) {
    Answer(answer);
  }
}

void TlinkDevice::AnswerOnPoll() {
  if (refusals_ > 0) {
    --refusals_;
    Answer({tlink::NAK, address_});
  } else if (const Bytes news = TakeNews(); !news.empty()) {
    Answer(news, std::exchange(fault_, std::nullopt));
  } else {
    Answer({tlink::ACK, address_});
  }
}

void TlinkDevice::Answer(const Bytes& body, std::optional<Fault> fault) {
  Bytes packet = tlink::packet(body);
  if (fault == Fault::LATE) return append(held_back_, packet);
  if (fault == Fault::NOISE) append(outgoing_, NOISE);
  if (fault == Fault::WRONG_SUM) packet.back() ^= 1;
  if (fault == Fault::CUT) packet.erase(packet.end() - 2, packet.end());
  append(outgoing_, packet);
  append(outgoing_, std::exchange(held_back_, {}));
  if (!answer_timer_.armed()) answer_timer_.After(answer_time_);
}

void TlinkDevice::Transmit() { bus_.line_.Send(std::exchange(outgoing_, {})); }

}  // namespace sim
