/*
 * Tells multicast routers which groups each unit belongs to. Joining sends a report at once and
 * schedules a second; a query schedules one for every membership it concerns, and igmp_timer sends
 * those that are due. A report heard from another member cancels a pending one, since one answer
 * per group is enough. The memberships are linked into the unit's list, not copied, so each must
 * stay in place from joining to leaving.
 */
#include "net/igmp.h"

#include "base/bytes.h"
#include "kernel/print.h"
#include "kernel/time_base.h"
#include "net/checksum.h"
#include "net/interfaces.h"
#include "net/ip.h"
#include "net/stack_lock.h"

namespace zmx {
namespace {

constexpr size_t MESSAGE_SIZE = 8;
constexpr size_t CHECKSUM_OFFSET = 2;

enum MessageType : u8 { QUERY = 0x11, REPORT_V1 = 0x12, REPORT_V2 = 0x16, LEAVE = 0x17 };

constexpr in_addr ALL_HOSTS = make_address(224, 0, 0, 1);
constexpr u32 RESPONSE_TIME_UNIT_MS = 100;
constexpr u32 USUAL_RESPONSE_TIME_MS = 10'000;

// Reports and leaves alike go to all hosts.
void send_message(MessageType type, const Membership& membership) {
  Packet m = m_get_for_output(IP_HEADER_SIZE + MESSAGE_SIZE);
  if (!m) return;
  const ether_softc& unit = *membership.unit;
  const std::span<u8> message = m->bytes().subspan(IP_HEADER_SIZE);
  BigEndianWriter(message).U8(type).U8(0).U16(0).U32(membership.group);
  // Comes last, because the sum covers the group and needs its own field filled in.
  set_checksum(message, CHECKSUM_OFFSET);
  printf("igmp tx 0x%02x %4u %s (ifnet %p ether_softc %p)\n", type, 0u, dotted_quad(membership.group).c_str(),
         static_cast<const void*>(unit.interface), static_cast<const void*>(&unit));
  m->mh_if = unit.interface;
  ip_output(std::move(m), {.fragment = IP_DONT_FRAGMENT,
                           .time_to_live = 1,
                           .protocol = IP_PROTOCOL_IGMP,
                           .source = unit.address,
                           .destination = ALL_HOSTS});
}

void send_report(Membership& membership) {
  send_message(REPORT_V2, membership);
  membership.report_pending = false;
  membership.last_reporter = true;
}

// At a moment of chance, so that the members of a group do not all answer. An earlier one stands.
void report_within(Membership& membership, u32 limit_ms) {
  const u32 now = tb_now_ms32();
  // A report due in 3 seconds stands when the new limit is 10 seconds, but is drawn again when it
  // is 1 second.
  if (membership.report_pending && !is_past(now + limit_ms, membership.report_due_ms)) return;
  membership.report_pending = true;
  // The low bits of the time base serve as the chance. The limit must not be 0; both callers see
  // to that.
  membership.report_due_ms = now + static_cast<u32>(tb_now()) % limit_ms;
}

void update_filter(ether_softc& unit) {
  if (unit.ops->set_multicast != nullptr) unit.ops->set_multicast(unit);
}

}  // namespace

void igmp_joingroup(Membership& membership) {
  // Listed before the filter is updated, so that the driver finds the new group among the
  // memberships.
  membership.unit->memberships.AddHead(&membership);
  update_filter(*membership.unit);
  send_report(membership);
  report_within(membership, USUAL_RESPONSE_TIME_MS);  // In case the first is lost.
}

void igmp_leavegroup(Membership& membership) {
  // If another member reported last, the group still has a listener as far as is known, and no
  // leave is sent.
  if (membership.last_reporter) send_message(LEAVE, membership);
  // This also drops a report still pending, as the timer visits only listed memberships.
  membership.unit->memberships.Remove(&membership);
  update_filter(*membership.unit);
}

void igmp_input(Packet m, size_t header_length) {
  std::array<u8, MESSAGE_SIZE> message{};
  if (m_copydata(*m, header_length, message) < message.size()) return;
  BigEndianReader in(message);
  const u8 type = in.U8();
  const u8 response_time = in.U8();  // 0 from a router of version 1.
  in.Skip(sizeof(u16));              // The checksum.
  const in_addr group = in.U32();
  printf("igmp rx 0x%02x %4u %s\n", type, response_time, dotted_quad(group).c_str());

  for (Membership& membership : unit_of(*m).memberships) {
    // A query for group 0 concerns every membership, any other only its own group. A response time
    // of 100 means 10 seconds.
    if (type == QUERY && (group == ADDRESS_ANY || group == membership.group)) {
      report_within(membership,
                    response_time != 0 ? response_time * RESPONSE_TIME_UNIT_MS : USUAL_RESPONSE_TIME_MS);
    } else if ((type == REPORT_V1 || type == REPORT_V2) && group == membership.group &&
               membership.report_pending) {
      // Giving up last_reporter as well keeps this unit from sending a leave for a group that
      // another host still uses.
      membership.report_pending = false;
      membership.last_reporter = false;
    }
  }
}

// Takes the stack lock itself, unlike the other calls here. send_report clears the pending mark,
// so each scheduled report goes out once.
void igmp_timer() {
  const StackLock hold;
  Ifmgr::Instance().ForEachUnit([](ether_softc& unit) {
    for (Membership& membership : unit.memberships)
      if (membership.report_pending && is_past(membership.report_due_ms, tb_now_ms32()))
        send_report(membership);
  });
}

}  // namespace zmx
