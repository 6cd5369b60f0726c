#include "manage/snmp/mib.h"

#include <compare>

#include "manage/snmp/faults.h"
#include "router/cards/frame_layout.h"
#include "router/fans/zmx_fan_controller.h"

namespace zmx {
namespace {

template <u32... PARTS>
constexpr u32 PRIVATE_OID[] = {1, 3, 6, 1, 4, 1, 32473, PARTS...};
constexpr u32 SYSTEM_OID[] = {1, 3, 6, 1, 2, 1, 1};

constexpr MibGroup mibGroupTable[] = {
    {SYSTEM_OID},
    {PRIVATE_OID<50, 24, 2>},
    {PRIVATE_OID<50, 24, 3>},
    {PRIVATE_OID<50, 58, 3>},
    {PRIVATE_OID<50, 58, 3, 10, 1>, 1, BOTTOM_CONTROLLER_ROW},
    {PRIVATE_OID<50, 58, 3, 11, 1>, 1, CZMXFanController::FAN_COUNT},
    {PRIVATE_OID<50, 58, 3, 12, 1>, 1, MAX_ZMX_TIMING_PLANES},
    {PRIVATE_OID<50, 58, 3, 13, 1>, 1, SIGNALS_PER_FRAME},
    {PRIVATE_OID<50, 58, 4, 1, 1>, 1, FAULT_COUNT},
};
constexpr const MibGroup* SYSTEM = &mibGroupTable[0];
constexpr const MibGroup* SOFTWARE = &mibGroupTable[1];
constexpr const MibGroup* BOARD = &mibGroupTable[2];
constexpr const MibGroup* STATUS = &mibGroupTable[3];
constexpr const MibGroup* CARDS = &mibGroupTable[4];
constexpr const MibGroup* FANS = &mibGroupTable[5];
constexpr const MibGroup* PLANES = &mibGroupTable[6];
constexpr const MibGroup* OUTPUTS = &mibGroupTable[7];
constexpr const MibGroup* FAULTS = &mibGroupTable[8];

using enum MibVar;
using enum MibAccess;

// In the order of their names.
constexpr MibRow mibTable[] = {
    {SYSTEM, 1, BER_OCTET_STRING, sysDescr},
    {SYSTEM, 2, BER_OID, sysObjectID},
    {SYSTEM, 3, BER_TIME_TICKS, sysUpTime},
    {SYSTEM, 4, BER_OCTET_STRING, sysContact, READ_WRITE},
    {SYSTEM, 5, BER_OCTET_STRING, sysName, READ_WRITE},
    {SYSTEM, 6, BER_OCTET_STRING, sysLocation, READ_WRITE},

    {SOFTWARE, 1, BER_OCTET_STRING, fcProduct},
    {SOFTWARE, 2, BER_OCTET_STRING, fcBuildDate},
    {SOFTWARE, 3, BER_INTEGER, fcVersionMajor},
    {SOFTWARE, 4, BER_INTEGER, fcVersionMinor},
    {SOFTWARE, 5, BER_INTEGER, fcVersionSpare},
    {SOFTWARE, 6, BER_OCTET_STRING, fcBuildTag},

    {BOARD, 1, BER_OCTET_STRING, fcImageId},
    {BOARD, 2, BER_OCTET_STRING, fcSerialNumber},
    {BOARD, 3, BER_OCTET_STRING, fcBoardName},
    {BOARD, 4, BER_OCTET_STRING, fcBoardRevision},
    {BOARD, 5, BER_INTEGER, fcBoardBuild},

    {STATUS, 1, BER_OCTET_STRING, fcDesc, READ_WRITE},
    {STATUS, 2, BER_INTEGER, configured},
    {STATUS, 3, BER_INTEGER, tLinkActv},
    {STATUS, 4, BER_INTEGER, priFlActv},
    {STATUS, 5, BER_INTEGER, secFlActv},
    {STATUS, 6, BER_INTEGER, tLinkErr},
    {STATUS, 7, BER_INTEGER, priFlErr},
    {STATUS, 8, BER_INTEGER, secFlErr},
    {STATUS, 9, BER_INTEGER, tlvxErr},

    {CARDS, 1, BER_INTEGER, tableIndex},
    {CARDS, 2, BER_INTEGER, cardType},
    {CARDS, 3, BER_OCTET_STRING, cardIPAddr},
    {CARDS, 4, BER_INTEGER, cardSts},
    {CARDS, 5, BER_INTEGER, cardDepCnt},
    {CARDS, 6, BER_OCTET_STRING, cardProdStr},

    {FANS, 1, BER_INTEGER, tableIndex},
    {FANS, 2, BER_INTEGER, fanSts},
    {FANS, 3, BER_INTEGER, fanTemp},
    {FANS, 4, BER_INTEGER, fanSpeed},

    {PLANES, 1, BER_INTEGER, tableIndex},
    {PLANES, 2, BER_INTEGER, tpRef},
    {PLANES, 3, BER_INTEGER, tpSwPt},
    {PLANES, 4, BER_INTEGER, tpOff},
    {PLANES, 5, BER_INTEGER, tpManOff},
    {PLANES, 6, BER_INTEGER, tpStatus},

    {OUTPUTS, 1, BER_INTEGER, tableIndex},
    {OUTPUTS, 2, BER_INTEGER, XptInUse, READ_WRITE},
    {OUTPUTS, 3, BER_INTEGER, redXptCtl, READ_WRITE},

    {FAULTS, 1, BER_INTEGER, tableIndex},
    {FAULTS, 2, BER_INTEGER, fltTx, READ_WRITE},
    {FAULTS, 3, BER_INTEGER, fltPres},
};

// Over the length of the shorter, so a name equals those that begin with it.
std::strong_ordering snmp_oid_compare(OidView a, OidView b) {
  const auto [in_a, in_b] = std::ranges::mismatch(a, b);
  return in_a == a.end() || in_b == b.end() ? std::strong_ordering::equal : *in_a <=> *in_b;
}

// Where a name lies: before a row's column, in it, or after it.
std::strong_ordering compare_with_column(OidView name, const MibRow& row) {
  const OidView prefix = row.group->prefix;
  if (const auto order = snmp_oid_compare(name, prefix); std::is_neq(order)) return order;
  return name.size() <= prefix.size() ? std::strong_ordering::less : name[prefix.size()] <=> row.column;
}

struct Place {
  const MibRow* row;  // The first whose column the name is not after; may be the end of the table.
  OidView instance;   // What follows the column in a name that is in it.
};

// By halving, so that no part of the tree is slower than another.
Place locate(OidView name) {
  const MibRow* row = std::ranges::partition_point(
      mibTable, [&](const MibRow& candidate) { return std::is_gt(compare_with_column(name, candidate)); });
  if (row == std::end(mibTable) || std::is_neq(compare_with_column(name, *row))) return {row, {}};
  return {row, name.subspan(row->group->prefix.size() + 1)};
}

std::optional<MibInstance> first_instance(const MibRow* row) {
  if (row == std::end(mibTable)) return std::nullopt;
  return MibInstance{row, row->group->low};
}

std::optional<MibInstance> snmp_mib_next_instance(const MibRow* row, u32 index) {
  if (index < row->group->low) return first_instance(row);
  if (index < row->group->high) return MibInstance{row, index + 1};
  return first_instance(row + 1);
}

}  // namespace

Oid MibInstance::Name() const {
  Oid name(row->group->prefix);
  name.Append(row->column);
  name.Append(index);
  return name;
}

std::optional<MibInstance> snmp_mib_find(OidView name) {
  const auto [row, instance] = locate(name);
  if (instance.size() != 1) return std::nullopt;
  return MibInstance{row, instance[0]};
}

std::optional<MibInstance> snmp_mib_find_next(OidView name) {
  const auto [row, instance] = locate(name);
  return instance.empty() ? first_instance(row) : snmp_mib_next_instance(row, instance[0]);
}

}  // namespace zmx
