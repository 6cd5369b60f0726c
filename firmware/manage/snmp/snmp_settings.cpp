#include "manage/snmp/snmp_settings.h"

#include "base/assert.h"
#include "base/bytes.h"
#include "kernel/boot_environment.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

// The read-only community, then the read-write one, each padded with zeros.
constexpr size_t FIELD_SIZE = Community::capacity();
using CommunityRecord = std::array<u8, 2 * FIELD_SIZE>;

Community load_community(size_t offset, const char* variable, const char* factory_value) {
  CommunityRecord record;
  if (settings_read(record.data(), record.size(), PRESET_SNMP_COMMUNITIES) == std::ssize(record)) {
    const std::string_view field = text_of(std::span(record).subspan(offset, FIELD_SIZE));
    return Community({field.begin(), std::ranges::find(field, '\0')});
  }
  const char* const configured = bootenv_find(variable);
  return Community(configured != nullptr ? configured : factory_value);
}

}  // namespace

Community snmp_load_read_community() { return load_community(0, ENV_SNMP_READ_COMMUNITY, "rdcomm"); }

Community snmp_load_write_community() {
  return load_community(FIELD_SIZE, ENV_SNMP_WRITE_COMMUNITY, "wrcommx");
}

bool snmp_save_communities(const Community& read, const Community& write) {
  CommunityRecord record{};
  std::ranges::copy(bytes_of(read.view()), record.begin());
  std::ranges::copy(bytes_of(write.view()), record.begin() + FIELD_SIZE);
  return settings_write(record.data(), record.size(), PRESET_SNMP_COMMUNITIES) == 0;
}

TrapList TrapList::Load() {
  TrapList list;
  for (const in_addr address : recall_snmp_settings().value_or(TrapDestinations{})) list.Add(address);
  return list;
}

bool TrapList::Save() const { return commit_snmp_settings(slots_) && settings_flush(); }

void TrapList::Add(in_addr address) {
  // An empty slot holds 0.0.0.0, so that is found too.
  if (count_ < CAPACITY && std::ranges::find(slots_, address) == slots_.end())
    slots_[static_cast<size_t>(count_++)] = address;
}

void TrapList::Remove(int index) {
  ZMX_ASSERT(index >= 0 && index < count_);
  std::copy(slots_.begin() + index + 1, slots_.end(), slots_.begin() + index);
  slots_.back() = ADDRESS_ANY;
  --count_;
}

}  // namespace zmx
