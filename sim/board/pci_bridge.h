// The processor's PCI bridge and the bus behind it: configuration cycles, the processor's two windows and
// the outbound translation. PCI is little-endian, and the bridge keeps every byte at its address.
#pragma once

#include <map>
#include <optional>

#include "sim/board/mpc8270.h"

namespace sim {

// One function's configuration header, with its base address registers.
class PciFunction : Pinned {
 public:
  enum class Space { IO, MEMORY };

  // The low bits of a base address register.
  static constexpr u32 BAR_IO = 0x1;
  static constexpr u32 BAR_MEMORY = 0x0;
  static constexpr u32 BAR_64_BIT = 0x4;
  static constexpr u32 BAR_PREFETCHABLE = 0x8;

  PciFunction(u16 vendor, u16 device, u8 header_type = 0);
  virtual ~PciFunction() = default;

  void AddBar(unsigned index, u32 type, u32 size);

  // The BAR that decodes a PCI address, and the offset within it.
  struct Hit {
    unsigned bar;
    u32 offset;
  };
  std::optional<Hit> Decode(Space space, u32 address) const;

  virtual u32 ReadConfiguration(unsigned offset) { return words_[offset / 4]; }
  virtual void WriteConfiguration(unsigned offset, u32 value);
  virtual void Reset();

  // Values are as the big-endian processor sees them.
  virtual u32 Read(Hit /*hit*/, unsigned /*bytes*/) { return 0; }
  virtual void Write(Hit /*hit*/, unsigned /*bytes*/, u32 /*value*/) {}

 protected:
  // Gives a register its value after reset and its writable bits.
  void Define(unsigned offset, u32 value, u32 writable);

 private:
  static constexpr size_t WORD_COUNT = 64;

  std::array<u32, WORD_COUNT> words_{};
  std::array<u32, WORD_COUNT> writable_{};
  std::array<u32, 6> bar_sizes_{};
};

class PciBridge final : public Device {
 public:
  struct Place {
    unsigned device;
    unsigned function = 0;
    unsigned bus = 0;
    // NOLINTNEXTLINE(modernize-use-nullptr): the check misreads a defaulted comparison.
    auto operator<=>(const Place&) const = default;
  };

  explicit PciBridge(Mpc8270& chip);

  // An empty place reads all ones.
  void Plug(Place place, PciFunction& function) { functions_[place] = &function; }
  void Unplug(Place place) { functions_.erase(place); }

  // Its registers, by their offset in the internal block.
  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;
  void Reset() override;

 private:
  // The processor's accesses to the bus, by their physical address.
  class Windows final : public Device {
   public:
    explicit Windows(PciBridge& bridge) : bridge_(bridge) {}
    u32 Read(u32 address, unsigned bytes) override;
    void Write(u32 address, unsigned bytes, u32 value) override;

   private:
    PciBridge& bridge_;
  };

  struct Range {
    u32 base = 0;
    u32 size = 0;  // 0: disabled.
    bool Contains(u32 address) const { return address - base < size; }
  };

  struct Outbound {
    Range range;
    u32 translation = 0;
    PciFunction::Space space = PciFunction::Space::MEMORY;
  };

  struct Target {
    PciFunction* function;
    PciFunction::Hit hit;
  };

  u32 LittleEndian(u32 offset) const;
  PciFunction* Addressed() const;
  void Reconfigure();
  std::optional<Target> Route(u32 address);

  Mpc8270& chip_;
  Windows windows_{*this};
  PciFunction own_function_;
  std::map<Place, PciFunction*> functions_;
  std::map<u32, u32> registers_;
  std::array<Range, 2> processor_windows_;
  std::array<Outbound, 3> outbound_;

  // A sector is 256 accesses to one address, so the last route is kept.
  u32 routed_address_ = 0;
  std::optional<Target> route_;
};

}  // namespace sim
