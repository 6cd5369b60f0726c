/*
 * Looks names up by walking a null-terminated array of strings in order, and prints that array
 * with the values of secret variables masked. Lookup and masking share one name comparison, so
 * they agree on what a name is.
 */
#include "kernel/boot_environment.h"

#include <algorithm>
#include <array>

#include "arch/exceptions.h"
#include "base/c_string.h"
#include "kernel/print.h"

namespace zmx {
namespace {

// Holds just the terminator, so lookups before the loader's array is installed find nothing
// instead of following a null pointer.
constexpr std::array<const char*, 1> EMPTY_ENVIRONMENT = {nullptr};
constexpr std::array<const char*, 4> SECRETS = {ENV_FTP_PASSWORD_HASH, ENV_SNMP_READ_COMMUNITY,
                                                ENV_SNMP_WRITE_COMMUNITY, ENV_SNMP_TRAP_COMMUNITY};

// Null when the entry has another name.
const char* value_in(const char* entry, const char* name) {
  const size_t length = strlen(name);
  // The '=' must follow at once, or SNMP_READ would match an entry "SNMP_READER=x". A shorter
  // entry already fails in strncmp, so its end is not overrun.
  return strncmp(entry, name, length) == 0 && entry[length] == '=' ? entry + length + 1 : nullptr;
}

}  // namespace

const char* const* environ = EMPTY_ENVIRONMENT.data();

const char* bootenv_find(const char* name) {
  for (const char* const* entry = environ; *entry != nullptr; ++entry)
    if (const char* value = value_in(*entry, name)) return value;
  return nullptr;
}

char* bootenv_get(const char* name, char* buffer, size_t length) {
  const char* const value = bootenv_find(name);
  return value != nullptr ? strncpy(buffer, value, length) : nullptr;
}

void bootenv_print() {
  for (u32 index = 0; environ[index] != nullptr; ++index) {
    const char* const entry = environ[index];
    const auto* secret =
        std::ranges::find_if(SECRETS, [&](const char* name) { return value_in(entry, name); });
    if (secret != SECRETS.end()) {
      printf("%u. %s=********\n", index, *secret);
    } else {
      printf("%u. %s\n", index, entry);
    }
  }
}

}  // namespace zmx
