#include "sim/host/tap_uplink.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>

namespace sim {
namespace {

constexpr int FRAMES_IN_ONE_ROUND = 64;

Descriptor open_tap(const std::string& device) {
  // Asking for one that does not exist would make it.
  if (device.size() >= IFNAMSIZ || if_nametoindex(device.c_str()) == 0)
    throw std::runtime_error("there is no TAP device " + device);
  Descriptor tap(checked(open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC), "/dev/net/tun"));
  ifreq request{};
  device.copy(request.ifr_name, device.size());
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  checked(ioctl(tap.get(), TUNSETIFF, &request), "cannot join the TAP device " + device);
  return tap;
}

}  // namespace

TapUplink::TapUplink(Poller& poller, Lan& lan, const std::string& device)
    : lan_(lan), tap_(open_tap(device)), input_(poller, tap_.get(), [this] { ReadFrames(); }) {
  lan.Attach(*this);
}

void TapUplink::Receive(ByteView frame) { std::ignore = write(tap_.get(), frame.data(), frame.size()); }

void TapUplink::ReadFrames() {
  for (int i = 0; i < FRAMES_IN_ONE_ROUND; ++i) {
    std::array<u8, 2048> frame{};
    const ssize_t size = read(tap_.get(), frame.data(), frame.size());
    if (size < 0 && errno != EAGAIN) input_.Pause(true);  // The device was deleted.
    if (size <= 0) return;
    // The host leaves the padding to a network card, and here there is none.
    Transmit({frame.data(), std::max(static_cast<size_t>(size), ETHERNET_MIN_FRAME)});
  }
}

}  // namespace sim
