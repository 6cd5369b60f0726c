/*
 * Brings up the network stack and runs its thread, which sleeps until frames arrive or one of two
 * timers expires, then calls the handler of that event. `net_init` comes first and returns with
 * the lock still held; its token must go to `net_start`, which releases the lock and creates the
 * thread.
 */
#include "net/network.h"

#include "kernel/print.h"
#include "kernel/timeout.h"
#include "net/arp.h"
#include "net/debug_print.h"
#include "net/interfaces.h"
#include "net/ip_fragments.h"
#include "net/routes.h"
#include "net/stack_lock.h"
#include "net/tcp/connection.h"
#include "net/tcp/socket_record.h"
#include "net/tcp/timers.h"
#include "net/tcp/user_requests.h"

namespace zmx {
namespace {

constexpr u32 THREAD_STACK_SIZE = 0x20000;
constexpr u32 SLOW_TIMER_HZ = 2;
constexpr u32 FAST_TIMER_HZ = 10;

kthread network_thread;
semaphore frames_received;
timeout slow_timer;
timeout fast_timer;
in_addr default_gateway = ADDRESS_ANY;

// Called before a tick's work, so the time that the work takes is not added to the period: 500 ms
// at 2 Hz, 100 ms at 10 Hz.
void restart(timeout& timer, u32 hz) {
  timeout_complete(&timer);
  timeout_after_hz(&timer, hz);
}

// Frames have arrived, or a unit has sent frames of a connection that waited for it to.
void on_frames() {
  const StackLock hold;
  Ifmgr& interfaces = Ifmgr::Instance();
  interfaces.Rx_poll();
  bool released = false;
  // With `|=` each unit is asked even after one has said yes, and the waiting connections are
  // resumed once for all of them.
  interfaces.ForEachUnit([&](ether_softc& unit) { released |= ether_tx_take_released(unit); });
  if (released) tcp_resume_waiting();
}

// The timers take the locks that they need themselves.
void on_slow_tick() {
  restart(slow_timer, SLOW_TIMER_HZ);
  Ifmgr::Instance().Slowtimo();
  arp_slowtimo();
  ip_slowtimo();
  tcp_slowtimo();
}

void on_fast_tick() {
  restart(fast_timer, FAST_TIMER_HZ);
  tcp_fasttimo();
  igmp_timer();
}

[[noreturn]] int netproc_main(void* /*unused*/) {
  timeout_after_hz(&slow_timer, SLOW_TIMER_HZ);
  timeout_after_hz(&fast_timer, FAST_TIMER_HZ);
  net_printf("networking started\n");

  // The index of the event picks the handler, so both arrays must keep the same order: 1 is the
  // slow timer and `on_slow_tick`.
  const std::array events{&frames_received, timeout_semaphore(&slow_timer), timeout_semaphore(&fast_timer)};
  constexpr std::array HANDLERS{on_frames, on_slow_tick, on_fast_tick};
  for (;;) HANDLERS[static_cast<size_t>(sema_procure_any(events, "p1:netproc"))]();
}

// The default is singled out before the cast, which would turn a negative number into a huge
// index.
const ether_softc* find_unit(int unit) {
  const Ifmgr& interfaces = Ifmgr::Instance();
  return unit == DEFAULT_UNIT ? interfaces.Default_if_softc()
                              : interfaces.Get_if_softc(static_cast<u32>(unit));
}

}  // namespace

void net_wakeup() { sema_post(&frames_received); }

// The ARP lock is released on return, but the lock behind the token is not.
int net_init(u32 max_interfaces, u32 buffer_count, u32 lowest, u32 highest) {
  net_printf("net_init\n");
  net_locks_init();
  const int token = net_lock();
  const ArpLock hold;
  net_printf("networking starting\n");
  m_init(buffer_count, lowest, highest);
  Ifmgr::Instance().Init(max_interfaces);
  return token;
}

void net_start(int priority, int token) {
  so_init();
  tcp_init();
  net_unlock(token);
  Ifmgr::Instance().In_init();
  Routemgr::Instance().Init_routes(default_gateway);
  // Created last, so that the handlers find sockets, TCP, interfaces and routes set up.
  kthread_create(&network_thread, "net", priority, netproc_main, nullptr, THREAD_STACK_SIZE);
}

void set_gateway(in_addr gateway) {
  const StackLock hold;
  default_gateway = gateway;
  Ifmgr::Instance().Set_gateway(gateway);
}

// For an unknown unit the outputs stay untouched. Either pointer may be null.
void get_address(in_addr* address, in_addr* netmask, int unit) {
  const ether_softc* found = find_unit(unit);
  if (found == nullptr) {
    printf("cannot get_address for unit %d, no such unit\n", unit);
    return;
  }
  if (address != nullptr) *address = ether_get_address(*found);
  if (netmask != nullptr) *netmask = ether_get_netmask(*found);
}

MacAddress get_mac_address(int unit) {
  const ether_softc* found = find_unit(unit);
  return found != nullptr ? ether_get_mac(*found) : MacAddress{};
}

}  // namespace zmx
