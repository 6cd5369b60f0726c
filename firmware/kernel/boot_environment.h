// The boot loader's environment of name=value strings. It is only ever read, so any context may.
#pragma once

#include "arch/types.h"

namespace zmx {

// The value inside the environment, or null. Of two with one name the first counts.
const char* bootenv_find(const char* name);
inline const char* getenv(const char* name) { return bootenv_find(name); }

// Copies the value and zero-fills the rest; one that fills the buffer is not terminated. Null when absent.
char* bootenv_get(const char* name, char* buffer, size_t length);

// Variables that hold secrets. Their values are never printed.
inline constexpr char ENV_FTP_PASSWORD_HASH[] = "FTP_HASH";
inline constexpr char ENV_SNMP_READ_COMMUNITY[] = "SNMP_READ";
inline constexpr char ENV_SNMP_WRITE_COMMUNITY[] = "SNMP_WRITE";
inline constexpr char ENV_SNMP_TRAP_COMMUNITY[] = "SNMP_TRAP";

void bootenv_print();

}  // namespace zmx
