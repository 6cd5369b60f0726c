/*
 * Turns port and protocol numbers into short names for printing, with a bounds check so that an
 * unexpected number is harmless.
 */
#include "control/ports/port_ids.h"

#include <array>

namespace zmx {
namespace {

constexpr char UNKNOWN[] = "UN";

// Indexed by PORT_ID, so the order must follow the enum. PORT_DISCARD, 18, lies just past the end
// and shows as "UN".
constexpr std::array<const char*, PORT_COUNT> PORT_NAMES = {UNKNOWN, "S1",  "S2",   "S3",   "S4", "S5",
                                                            "T1",    "T2",  "T3",   "T4",   "F1", "F2",
                                                            "FT1",   "FT2", "SC-P", "FC-P", "E1", "E2"};
constexpr std::array PROTOCOL_NAMES = {"NO", "TA", "TL", "FL"};

}  // namespace

const char* port_name(u32 port) { return port < PORT_NAMES.size() ? PORT_NAMES[port] : UNKNOWN; }

const char* protocol_name(u32 protocol) {
  return protocol < PROTOCOL_NAMES.size() ? PROTOCOL_NAMES[protocol] : UNKNOWN;
}

}  // namespace zmx
