// A card's network block. It is written with each address's least significant byte first, and read back with
// the most significant first.
#include "router/cards/card_registers.h"
#include "router/cards/flink_router.h"

namespace zmx {
namespace {

constexpr size_t ADDRESS_REGISTERS = 4;
constexpr u16 COMMIT = 4 * ADDRESS_REGISTERS;
constexpr u16 READABLE_REGISTERS = 22;
constexpr u16 TRAP_ADDRESS = 22;
constexpr u16 TRAP_CLEAR = 26;

void spread(u32 address, std::span<u16> registers) {
  for (size_t i = 0; i < ADDRESS_REGISTERS; ++i) registers[i] = address >> 8 * i & 0xFF;
}

}  // namespace

bool CFLinkObject::SendNetConfig(u32 ip, u32 mask, u32 gateway, u32 broadcast) const {
  if (relay() != nullptr) return true;  // A card that the relay reaches has its address already.

  std::array<u16, COMMIT + 1> registers{};
  std::span<u16> rest = registers;
  for (const u32 address : {ip, mask, gateway, broadcast}) {
    spread(address, rest);
    rest = rest.subspan(ADDRESS_REGISTERS);
  }
  registers[COMMIT] = 1;
  return WriteBlock(REG_TYPE_NETWORK, 0, registers);
}

bool CFLinkObject::SendTrapAddress(u32 address) const {
  std::array<u16, ADDRESS_REGISTERS> registers{};
  spread(address, registers);
  return WriteBlock(REG_TYPE_NETWORK, TRAP_ADDRESS, registers);
}

bool CFLinkObject::ClearTrapAddress(u16 number) const {
  return WriteBlock(REG_TYPE_NETWORK, TRAP_CLEAR, {&number, 1});
}

std::optional<CardNetSettings> CFLinkObject::GetNetSettings() const {
  if (relay() != nullptr) return owner().GetConfiguredNetSettings(frame_, card_number_);

  std::array<u16, READABLE_REGISTERS> registers{};
  if (!ReadBlock(REG_TYPE_NETWORK, 0, registers)) return std::nullopt;

  CardNetSettings settings;
  const std::span<u8> fields[] = {settings.ip, settings.mask, settings.gateway, settings.broadcast,
                                  settings.mac};
  size_t next = 0;
  for (const std::span<u8> field : fields) {
    for (u8& byte : field) byte = static_cast<u8>(registers[next++]);
  }
  return settings;
}

}  // namespace zmx
