#include "syscon/ports/serial_port.h"

#include "board/serial/serial_ports.h"
#include "control/ports/serial_lines.h"
#include "kernel/print.h"
#include "kernel/thread.h"
#include "syscon/ports/time_limit.h"

namespace zmx {
namespace {

constexpr u32 FIRST_TLINK_CHANNEL = 5;
constexpr u32 PIPE_CHANNEL = 13;

// One bit each. Two readers would split a line's bytes between them.
u32 open_channels;

constexpr int steps_from(TPortType first, TPortType type) {
  return static_cast<int>(type) - static_cast<int>(first);
}

}  // namespace

std::optional<SerialPlace> serial_place_of(TPortType type) {
  using enum TPortType;
  if (type >= COM1 && type <= COM10) return SerialPlace{PORT_SERIAL, steps_from(COM1, type)};
  if (type >= TLINK1 && type <= TLINK4) return SerialPlace{PORT_TLINK, steps_from(TLINK1, type)};
  return std::nullopt;
}

std::optional<u32> SerialChannelOfPortType(TPortType type) {
  const std::optional<SerialPlace> place = serial_place_of(type);
  if (!place) return std::nullopt;
  if (place->kind == PORT_TLINK) return FIRST_TLINK_CHANNEL + place->id;
  if (type <= TPortType::COM5) return place->id;
  return type == TPortType::COM6 ? std::optional(PIPE_CHANNEL) : std::nullopt;
}

bool CSerialPort::Open(TPortType type, int baud, int dataBits, bool rs422) {
  Shutdown();
  const std::optional<SerialPlace> place = serial_place_of(type);
  const std::optional<u32> channel = SerialChannelOfPortType(type);
  if (!place || !channel || baud < 1 || (open_channels >> *channel & 1) != 0) return false;

  place_ = *place;
  channel_ = *channel;
  open_channels |= 1u << channel_;
  device_ = serPortGet(channel_);
  if (channel_ < SCC_PORT_COUNT) {
    device_->set_line(
        {.baud = static_cast<u32>(baud), .data_bits = static_cast<u32>(dataBits), .stop_bits = 1});
    serPortSetStandard(channel_ + 1, !rs422);
  }
  return true;
}

// The line that the last protocol began goes out whole: the next one's first line would run into it.
void CSerialPort::Shutdown() {
  if (device_ == nullptr) return;
  device_->drain_tx();
  open_channels &= ~(1u << channel_);
  device_ = nullptr;
  place_.id = -1;
}

bool CSerialPort::Send(std::span<const u8> data) {
  if (device_ == nullptr) return false;
  device_->write(data, Block::YES);
  return true;
}

size_t CSerialPort::ReceiveTimeout(std::span<u8> buffer, int timeoutMs) {
  TimeLimit limit(timeoutMs);
  if (device_ == nullptr) {
    if (limit.event() != nullptr) procure_one({limit.event()});
    return 0;
  }
  if (procure_one({device_->read_begin(1), limit.event()}) == 0) return device_->read(buffer, Block::NO);
  device_->read_cancel();
  return 0;
}

void CSerialPort::Flush() {
  if (device_ != nullptr) device_->flush_tx();
}

void CSerialPort::DebugPrefix() const {
  printf("serial @%p [%.16s@%p]: ", this, kthread_current()->name.c_str(), kthread_current());
}

}  // namespace zmx
