#include "manage/snmp/snmp_settings.h"

#include "base/assert.h"
#include "base/bytes.h"
#include "kernel/boot_environment.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

// The read-only community, then the read-write one, each padded with zeros.
constexpr size_t FIELD_SIZE = Community::capacity();
constexpr int RECORD_SIZE = 2 * FIELD_SIZE;

const char* default_community(const char* variable, const char* factory_value) {
  const char* const configured = bootenv_find(variable);
  return configured != nullptr ? configured : factory_value;
}

Community load_community(size_t offset, const char* variable, const char* factory_value) {
  std::array<u8, RECORD_SIZE + 1> record;  // The extra byte shows a record that is too long.
  if (settings_read(record.data(), record.size(), PRESET_SNMP_COMMUNITIES) == RECORD_SIZE) {
    const std::string_view field = text_of(std::span(record).subspan(offset, FIELD_SIZE));
    return Community({field.begin(), std::ranges::find(field, '\0')});
  }
  return Community(default_community(variable, factory_value));
}

}  // namespace

Community snmp_load_read_community() { return load_community(0, ENV_SNMP_READ_COMMUNITY, "rdcomm"); }

Community snmp_load_write_community() {
  return load_community(FIELD_SIZE, ENV_SNMP_WRITE_COMMUNITY, "wrcommx");
}

const char* snmp_trap_community() { return default_community(ENV_SNMP_TRAP_COMMUNITY, "trapcm"); }

bool snmp_save_communities(const Community& read, const Community& write) {
  std::array<u8, RECORD_SIZE> record{};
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
