// Until the SNMP agent is linked in, there is nobody to tell of new trap destinations.
#include "manage/snmp/snmp_settings.h"

namespace zmx {

[[gnu::weak]] void snmp_replace_trap_dests(std::span<const in_addr> /*addresses*/) {}

}  // namespace zmx
