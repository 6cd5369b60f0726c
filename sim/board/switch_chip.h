// One Ethernet switch chip as its SPI link shows it: pages of registers, link states and the table of learnt
// addresses. No Ethernet traffic passes through it.
#pragma once

#include <map>

#include "sim/board/ethernet.h"
#include "sim/board/mpc8270.h"

namespace sim {

class SwitchChip final : ParallelPort::Listener, Pinned {
 public:
  static constexpr unsigned COUNT = 3;
  static constexpr unsigned CARD_PORTS = 24;

  enum class Fault {
    NONE,
    DEAD,            // It lets go of the data line, which floats high.
    NEVER_READY,     // It takes reads, but never has their data.
    ENDLESS_SEARCH,  // Its address search never ends.
  };

  // The chip's thermometer, as the FPGA reads it. A higher count is colder.
  struct Sensor final : Device {
    u32 Read(u32 /*offset*/, unsigned /*bytes*/) override { return count; }
    void Write(u32 /*offset*/, unsigned /*bytes*/, u32 /*value*/) override {}

    u32 count = 357;  // 45 degrees.
  };

  SwitchChip(Mpc8270& chip, unsigned index);

  void Reset();

  // Tells whether a card port has a link; the other ports follow their override registers.
  void ConnectCards(std::function<bool(unsigned port)> has_link) { has_link_ = std::move(has_link); }

  void Learn(unsigned port, const MacAddress& address) { learnt_[address] = port; }
  size_t learnt() const { return learnt_.size(); }

  void SetFault(Fault fault) { fault_ = fault; }

  // Any register as it stands, counters included.
  u64 Register(u8 page, u8 offset, unsigned bytes) const;
  void SetRegister(u8 page, u8 offset, unsigned bytes, u64 value);

  // The ports to which this one may forward.
  u32 Vlan(unsigned port) const;

  Sensor sensor;

 private:
  // A transaction, from the fall of the chip select.
  struct Transfer {
    unsigned bits = 0;
    u8 shift = 0;
    u8 command = 0;
    u8 address = 0;
    u64 data = 0;
  };

  void OnPins(u32 levels, u32 changed) override;
  void OnClock();
  void OnByte(unsigned number, u8 byte);
  void OnDeselect();

  u64 StartRead(u8 address);
  u64 Fetch(u8 offset);
  void Store(u8 offset, unsigned bytes, u64 value);
  u32 Links() const;
  u64 NextSearchResult();

  ParallelPort& data_port_;
  u32 select_line_;
  Fault fault_ = Fault::NONE;
  std::function<bool(unsigned)> has_link_;
  std::map<MacAddress, unsigned> learnt_;

  bool selected_ = false;
  Transfer transfer_;
  u8 page_ = 0;
  u64 fetched_ = 0;
  bool data_ready_ = false;
  std::vector<u64> search_results_;
  Bytes registers_;
};

}  // namespace sim
