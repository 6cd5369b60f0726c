/*
 * Carries frames between the simulated LAN and libslirp, which turns them into traffic on ordinary
 * host sockets. A controller's frame enters through `Receive`, passes the gate and goes into
 * slirp; slirp's answer comes back through `Callbacks::Send`, passes the gate the other way and is
 * transmitted on the LAN. In each poller round `Prepare` collects slirp's descriptors and
 * `Dispatch` lets it act on the results. `Publish` must come before a controller's ports can be
 * forwarded, since it fills the address map that `Forward` reads.
 */
#include "sim/host/loopback_uplink.h"

#include <slirp/libslirp.h>

#include <algorithm>

#include "sim/engine/descriptor.h"

namespace sim {
namespace {

struct Service {
  u8 protocol;
  u16 port;
};

constexpr Service SERVICES[] = {{PROTOCOL_TCP, 3737}, {PROTOCOL_TCP, 3738}, {PROTOCOL_TCP, 21},
                                {PROTOCOL_TCP, 23},   {PROTOCOL_TCP, 25},   {PROTOCOL_TCP, 2000},
                                {PROTOCOL_TCP, 4000}, {PROTOCOL_TCP, 4001}, {PROTOCOL_TCP, 4002},
                                {PROTOCOL_TCP, 4003}, {PROTOCOL_UDP, 161}};

// Each forwarded data port holds a listening socket on the host, so old ones are closed as new
// ones are announced.
constexpr size_t PASSIVE_PORTS_KEPT = 8;

struct EventName {
  int slirp;
  short poll;
};

constexpr EventName EVENTS[] = {{SLIRP_POLL_IN, POLLIN},
                                {SLIRP_POLL_OUT, POLLOUT},
                                {SLIRP_POLL_PRI, POLLPRI},
                                {SLIRP_POLL_ERR, POLLERR},
                                {SLIRP_POLL_HUP, POLLHUP}};

in_addr to_in_addr(IpAddress address) { return {htonl(address)}; }

}  // namespace

struct LoopbackUplink::Callbacks {
  static LoopbackUplink& Of(void* uplink) { return *static_cast<LoopbackUplink*>(uplink); }

  static ssize_t Send(const void* frame, size_t size, void* uplink) {
    Of(uplink).Transmit(Of(uplink).gate_.Inward({static_cast<const u8*>(frame), size}));
    return static_cast<ssize_t>(size);
  }

  // Its time-outs are about the controllers, so they run on the controllers' time.
  static int64_t Now(void* uplink) { return Of(uplink).engine_.now().count(); }

  // The ticket returned is an index into the poller's list, which slirp hands back to `Got` in the
  // same round.
  static int Want(int descriptor, int events, void* uplink) {
    short wanted = 0;
    for (const EventName& event : EVENTS)
      if ((events & event.slirp) != 0) wanted |= event.poll;
    return static_cast<int>(Of(uplink).Want(descriptor, wanted));
  }

  static int Got(int ticket, void* uplink) {
    int got = 0;
    for (const EventName& event : EVENTS)
      if ((Of(uplink).Got(static_cast<size_t>(ticket)) & event.poll) != 0) got |= event.slirp;
    return got;
  }

  static Slirp* NewSlirp(LoopbackUplink* uplink) {
    // Static because slirp keeps a pointer to the table; the configuration below is needed only
    // during the call.
    static const SlirpCb callbacks = [] {
      SlirpCb table{};
      table.send_packet = Send;
      table.clock_get_ns = Now;
      table.guest_error = [](const char* /*message*/, void* /*uplink*/) {};
      // Nothing to register: `Prepare` asks slirp for its descriptors afresh in every round.
      table.register_poll_fd = table.unregister_poll_fd = [](int /*descriptor*/, void* /*uplink*/) {};
      table.notify = [](void* /*uplink*/) {};
      return table;
    }();
    SlirpConfig config{};
    config.version = 4;
    config.in_enabled = true;
    config.vnetwork = to_in_addr(HOST_ADDRESS & NETMASK);
    config.vnetmask = to_in_addr(NETMASK);
    config.vhost = to_in_addr(HOST_ADDRESS);
    config.disable_dns = config.disable_dhcp = true;
    return slirp_new(&config, &callbacks, uplink);
  }
};

LoopbackUplink::LoopbackUplink(Engine& engine, Poller& poller, Lan& lan)
    : Source(poller), engine_(engine), lan_(lan), slirp_(Callbacks::NewSlirp(this), slirp_cleanup) {
  if (!slirp_) throw std::runtime_error("cannot start libslirp");
  // Attached last, so that no frame can arrive before slirp exists.
  lan.Attach(*this);
}

LoopbackUplink::~LoopbackUplink() { lan_.Detach(*this); }

void LoopbackUplink::Publish(IpAddress controller, IpAddress loopback) {
  // Entered first, because `Forward` looks the address up with `at`, which throws when it is
  // absent.
  loopback_of_[controller] = loopback;
  for (const Service& service : SERVICES) {
    const std::string what =
        "cannot listen on " + to_string(loopback) + " port " + std::to_string(host_port(service.port));
    checked(Forward(service.protocol, {controller, service.port}) ? 0 : -1, what);
  }
}

bool LoopbackUplink::Forward(u8 protocol, Endpoint service) {
  return slirp_add_hostfwd(slirp_.get(), protocol == PROTOCOL_UDP,
                           to_in_addr(loopback_of_.at(service.address)), host_port(service.port),
                           to_in_addr(service.address), service.port) == 0;
}

// A port that cannot be forwarded is dropped quietly, as the simulation must go on. With eight
// kept, a ninth makes the queue nine long, and the one at its front is closed.
void LoopbackUplink::ForwardPassivePort(Endpoint data_port) {
  if (!loopback_of_.contains(data_port.address) || !Forward(PROTOCOL_TCP, data_port)) return;
  passive_ports_.push_back(data_port);
  if (passive_ports_.size() <= PASSIVE_PORTS_KEPT) return;
  const Endpoint oldest = passive_ports_.front();
  passive_ports_.pop_front();
  slirp_remove_hostfwd(slirp_.get(), false, to_in_addr(loopback_of_.at(oldest.address)),
                       host_port(oldest.port));
}

void LoopbackUplink::Receive(ByteView frame) {
  const Bytes passed = gate_.Outward(frame);
  if (passed.empty()) return;
  // The port is opened before the announcement goes on to slirp, so the host already listens when
  // the client learns of it.
  if (const std::optional<Endpoint> data_port = announced_passive_port(frame)) ForwardPassivePort(*data_port);
  slirp_input(slirp_.get(), passed.data(), static_cast<int>(passed.size()));
}

void LoopbackUplink::Prepare() {
  uint32_t patience_ms = UINT32_MAX;  // Not used: the pacer comes back sooner than it asks.
  slirp_pollfds_fill(slirp_.get(), &patience_ms, Callbacks::Want, this);
}

// The zero tells slirp that the poll itself did not fail.
void LoopbackUplink::Dispatch() { slirp_pollfds_poll(slirp_.get(), 0, Callbacks::Got, this); }

}  // namespace sim
