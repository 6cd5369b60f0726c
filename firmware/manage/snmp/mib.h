// The objects that the agent serves, and the way from a name to one of them. Constant tables.
// docs/ZMX-FC-MIB.txt describes the same tree to managers.
#pragma once

#include <optional>

#include "manage/snmp/ber.h"

namespace zmx {

// From 0 on, the entries of `varTable`. The others are answered without a variable.
enum class MibVar : int {
  sysUpTime = -3,
  sysObjectID,
  tableIndex,

  // The card's information.
  sysDescr,
  sysContact,
  sysName,
  sysLocation,
  fcProduct,
  fcBuildDate,
  fcVersionMajor,
  fcVersionMinor,
  fcVersionSpare,
  fcBuildTag,
  fcImageId,
  fcSerialNumber,
  fcBoardName,
  fcBoardRevision,
  fcBoardBuild,

  // The frame's status.
  fcDesc,
  configured,
  tLinkActv,
  priFlActv,
  secFlActv,
  tLinkErr,
  priFlErr,
  secFlErr,
  tlvxErr,
  cardType,
  cardIPAddr,
  cardSts,
  cardDepCnt,
  fanSts,
  fanTemp,
  fanSpeed,
  tpRef,
  tpSwPt,
  tpOff,
  tpManOff,
  tpStatus,
  XptInUse,
  redXptCtl,
  fltTx,
  fltPres,
  cardProdStr,
};

inline constexpr u32 ENTERPRISE_OID[] = {1, 3, 6, 1, 4, 1, 32473};

// The card table has a row for each slot, and then these.
inline constexpr u32 TOP_CONTROLLER_ROW = 73;
inline constexpr u32 BOTTOM_CONTROLLER_ROW = 74;

// Columns under one prefix, whose instances are one number in a range: 0 alone for scalars.
struct MibGroup {
  OidView prefix;
  u32 low = 0;
  u32 high = 0;
};

enum class MibAccess : u8 { READ_ONLY, READ_WRITE };

struct MibRow {
  const MibGroup* group;
  u32 column;
  BerTag syntax;
  MibVar variable;
  MibAccess access = MibAccess::READ_ONLY;
};

struct MibInstance {
  bool Exists() const { return index >= row->group->low && index <= row->group->high; }
  Oid Name() const;

  const MibRow* row;
  u32 index;
};

// A name that is a column and one more number, whether the column has that instance or not.
std::optional<MibInstance> snmp_mib_find(OidView name);

// The first instance whose name is greater. Nothing at the end of the tree.
std::optional<MibInstance> snmp_mib_find_next(OidView name);

}  // namespace zmx
