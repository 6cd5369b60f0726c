// A COM or TLINK port of the core, on one of the card's serial devices. COM6 is the pipe to the local router.
// The core's main thread opens and closes it.
#pragma once

#include <optional>

#include "board/serial/serial_device.h"
#include "syscon/config/sc_config.h"
#include "syscon/ports/port_io.h"

namespace zmx {

struct SerialPlace {
  TPortKind kind;
  int id;
};

// For COM1-COM10 and TLINK1-TLINK4, whether the card has the port or not.
std::optional<SerialPlace> serial_place_of(TPortType type);

// The index that `serPortGet` takes.
std::optional<u32> SerialChannelOfPortType(TPortType type);

class CSerialPort final : public IStreamPortIO {
 public:
  void SetPortKind(TPortKind kind) { place_.kind = kind; }

  // Only COM1-COM4 heed the settings, and always run without parity and with one stop bit. False for a port
  // that the card lacks or that another object has open, and for a rate below 1.
  bool Open(TPortType type, int baud, int dataBits, bool rs422);

  void Shutdown() override;
  TPortKind GetPortKind() const override { return place_.kind; }
  int GetPortId() const override { return place_.id; }

  bool Send(std::span<const u8> data) override;
  size_t ReceiveTimeout(std::span<u8> buffer, int timeoutMs) override;
  void Flush() override;

 private:
  void DebugPrefix() const override;

  SerialPlace place_{PORT_NULL, 0};
  u32 channel_ = 0;
  SerialDevice* device_ = nullptr;  // Null while it is closed.
};

}  // namespace zmx
