// What a protocol of the core talks to its peer through. Ports are static objects that the port manager lends
// out for one configuration. One thread receives on a port; any may send.
#pragma once

#include <span>
#include <string_view>

#include "base/intrusive_list.h"
#include "kernel/semaphore.h"
#include "net/address.h"

namespace zmx {

enum TPortKind : int {
  PORT_NULL,
  PORT_SERIAL,
  PORT_TLINK,
  PORT_TCP_SERVER,
  PORT_TCP_CLIENT,
  PORT_UDP,
  PORT_VIRTUAL,  // No class has it.
};

class IStreamPortIO;

class IPortIO : public TIntrusiveNode<>, Pinned {
 public:
  virtual void InitResources() {}  // Once, before anything else.
  virtual void Shutdown() {}       // Closes it. Its threads stay.

  virtual TPortKind GetPortKind() const = 0;
  virtual int GetPortId() const = 0;  // Its number within its kind.
  virtual IStreamPortIO* GetStreamPort() { return nullptr; }

  // One trace line, with the port's prefix.
  [[gnu::format(printf, 2, 3)]] void debugf(const char* format, ...) const;

 protected:
  ~IPortIO() = default;

  virtual void DebugPrefix() const;
};

class IStreamPortIO : public IPortIO {
 public:
  static constexpr int NO_TIME_LIMIT = -1;

  IStreamPortIO* GetStreamPort() final { return this; }

  virtual bool IsConnected() const { return true; }
  virtual bool CheckNewConnection() { return false; }      // True once after each.
  virtual bool HasNewConnection() const { return false; }  // The same, and it stays to be checked.

  // Waits until the port has taken all of it.
  virtual bool Send(std::span<const u8> data) = 0;

  // Returns how many bytes it read: 0 when none came in time.
  virtual size_t ReceiveTimeout(std::span<u8> buffer, int timeoutMs) = 0;

  virtual void Flush() {}  // Discards what has not been sent.

  // While set, a peer that has stopped reading holds no thread: a send that waits for it ends, with its
  // connection, and further ones are dropped. Opening the port clears it.
  virtual void RefuseSends(bool /*refuse*/) {}

 protected:
  ~IStreamPortIO() = default;
};

class IDatagramPortIO : public IPortIO {
 public:
  virtual semaphore* GetReceiveEvent() = 0;  // Posted once for each datagram.
  virtual bool SendTo(in_addr address, std::span<const u8> data) = 0;

  // After one post of the event has been taken. 0, from address 0, when nothing is there.
  virtual size_t ReceiveFrom(std::span<u8> buffer, in_addr* sender) = 0;

 protected:
  ~IDatagramPortIO() = default;
};

// Swallows what it is sent, and never receives.
class CNullPort final : public IStreamPortIO {
 public:
  TPortKind GetPortKind() const override { return PORT_NULL; }
  int GetPortId() const override { return -1; }
  bool Send(std::span<const u8> /*data*/) override { return true; }
  size_t ReceiveTimeout(std::span<u8> buffer, int timeoutMs) override;
};

}  // namespace zmx
