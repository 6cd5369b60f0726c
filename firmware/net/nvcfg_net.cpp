/*
 * Converts the network's settings to and from fixed-length big-endian records in the settings
 * store. A record of the wrong length gives an empty optional, except for routes, whose caller
 * gets the length and must judge it. Writes take one of two paths: `store` may be held back so
 * that changes share a write, while `store_promptly` passes no delay. Records carry no field tags,
 * so reading and writing must keep to the same order.
 */
#include "net/nvcfg_net.h"

#include "base/assert.h"
#include "base/bytes.h"
#include "kernel/print.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

constexpr size_t TEXT_FIELD_SIZE = 16;
// The name's 16 bytes and five 32-bit fields: 16 + 5 x 4 = 36. Changing this makes
// `recall_port_settings` turn away the presets already stored.
constexpr size_t PRESET_SIZE = 36;

// Long enough for several changes at the console to share one write.
constexpr u32 DELAY_MS = 20'000;
constexpr u32 LATEST_MS = 60'000;

u16 preset_id(int network) { return static_cast<u16>(PRESET_NETWORK_BASE + network); }

bool store(u16 id, std::span<const u8> record) {
  return nv_store(id, record.data(), record.size(), DELAY_MS, LATEST_MS) == 0;
}

bool store_promptly(u16 id, std::span<const u8> record) {
  return settings_write(record.data(), record.size(), id) == 0;
}

// A missing record gives a negative length and a short one its own, so neither passes.
bool recall_whole(u16 id, std::span<u8> record) {
  return nv_recall(id, record.data(), record.size()) == static_cast<int>(record.size());
}

// A field that was stored without a terminator loses its last character.
BoundedString<TEXT_FIELD_SIZE - 1> text_in(std::span<const u8> field) {
  // The copy ends at the first zero, so bytes behind the terminator do not reach the string.
  const std::string_view text = text_of(field);
  return BoundedString<TEXT_FIELD_SIZE - 1>({text.begin(), std::ranges::find(text, '\0')});
}

template <size_t COUNT>
std::optional<std::array<in_addr, COUNT>> recall_addresses(u16 id) {
  // Three addresses need exactly 12 bytes; with fewer the caller gets none of them, not a partly
  // filled array.
  std::array<u8, COUNT * sizeof(in_addr)> record{};
  if (!recall_whole(id, record)) return std::nullopt;
  std::array<in_addr, COUNT> addresses{};
  BigEndianReader in(record);
  for (in_addr& address : addresses) address = in.U32();
  return addresses;
}

template <size_t COUNT>
std::array<u8, COUNT * sizeof(in_addr)> record_of(const std::array<in_addr, COUNT>& addresses) {
  std::array<u8, COUNT * sizeof(in_addr)> record{};
  BigEndianWriter out(record);
  for (const in_addr address : addresses) out.U32(address);
  return record;
}

}  // namespace

std::optional<net_preset> recall_port_settings(int network) {
  std::array<u8, PRESET_SIZE> record{};
  const int length = nv_recall(preset_id(network), record.data(), record.size());
  const void* buffer = nullptr;  // The real address would make the consoles of two equal runs differ.
  if (length < 0) {
    printf("net_settings: no preset found for port %d %p\n", network, buffer);
    return std::nullopt;
  }
  printf("net_settings: preset found for port %d %p, len %d\n", network, buffer, length);
  // The console has already announced this record, but the caller cannot tell it from a missing
  // one.
  if (length != PRESET_SIZE) return std::nullopt;
  BigEndianReader in(record);
  // Braces evaluate their elements from left to right, which keeps these reads in record order.
  return net_preset{text_in(in.Bytes(TEXT_FIELD_SIZE)), in.U32(), in.U32(), in.U32(), in.U32(), in.U32()};
}

void commit_port_settings(const net_preset& preset, int network) {
  std::array<u8, PRESET_SIZE> record{};
  BigEndianWriter out(record);
  // A name of 4 characters is followed by 12 fill bytes, so the address starts at offset 16
  // whatever the name's length.
  out.Bytes(bytes_of(preset.name.view())).Fill(TEXT_FIELD_SIZE - preset.name.size());
  out.U32(preset.address).U32(preset.netmask).U32(preset.gateway).U32(preset.broadcast).U32(preset.flags);
  store(preset_id(network), record);
}

void erase_port_settings(int network) { nv_erase(preset_id(network), DELAY_MS, LATEST_MS); }

std::optional<MulticastGroups> recall_multicast_settings() {
  return recall_addresses<std::tuple_size_v<MulticastGroups>>(PRESET_MULTICAST_IP);
}

bool commit_multicast_settings(const MulticastGroups& groups) {
  return store_promptly(PRESET_MULTICAST_IP, record_of(groups));
}

std::optional<AddressText> recall_remote_settings() {
  std::array<u8, TEXT_FIELD_SIZE> record{};
  if (!recall_whole(PRESET_REMOTE_IP, record)) return std::nullopt;
  return text_in(record);
}

bool commit_remote_settings(const AddressText& partner) {
  std::array<u8, TEXT_FIELD_SIZE> record{};
  // The rest of the record keeps its zeros: a text of 8 characters leaves 8 of them, which end it
  // for `text_in`.
  BigEndianWriter(record).Bytes(bytes_of(partner.view()));
  return store_promptly(PRESET_REMOTE_IP, record);
}

// Assigns `*route` whatever the length, even when there is no record, so test the result before
// using the route.
int recall_route_settings(nvcfg_route_t* route, int entry) {
  ZMX_ASSERT(entry >= 0 && entry < MAX_ROUTE_NUMBER);
  std::array<u8, nvcfg_route_t::STORED_SIZE> record{};
  const int length = nv_recall(static_cast<u16>(PRESET_ROUTE_BASE + entry), record.data(), record.size());
  BigEndianReader in(record);
  *route = {in.U32(), in.U32(), in.U32()};
  return length;
}

std::optional<TrapDestinations> recall_snmp_settings() {
  return recall_addresses<std::tuple_size_v<TrapDestinations>>(PRESET_SNMP_TRAP_DESTINATIONS);
}

bool commit_snmp_settings(const TrapDestinations& destinations) {
  return store(PRESET_SNMP_TRAP_DESTINATIONS, record_of(destinations));
}

}  // namespace zmx
