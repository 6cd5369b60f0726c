#include "net/mfe/driver.h"

#include "kernel/boot_environment.h"
#include "kernel/interrupts.h"
#include "kernel/io_map.h"
#include "kernel/memory.h"
#include "kernel/print.h"
#include "net/mfe/fcc.h"

namespace zmx {
namespace {

constexpr u32 RING_LENGTH = 64;
constexpr u32 RECEIVE_RING_OFFSET = 8;
constexpr u32 TRANSMIT_RING_OFFSET = 0x210;
constexpr u32 RINGS_SIZE = 1048;

constexpr u16 RECEIVE_ERRORS = 0x003F;  // Too long, odd bits, too short, bad CRC, overrun, late collision.
constexpr u16 TRANSMIT_PAD = 0x4000;
constexpr u16 TRANSMIT_LAST = 0x0800;
constexpr u16 TRANSMIT_CRC = 0x0400;
constexpr u16 CRC_SIZE = 4;

constexpr u32 PHY_STATUS = 1;
constexpr int PHY_STATUS_LINK = 0x0004;

constexpr in_addr ALL_ROUTERS = make_address(224, 0, 0, 2);

constexpr std::array<const char*, FCC_COUNT> MAC_VARIABLES = {"MAC0", "MAC1", "MAC2"};

static_assert(MBUF_SIZE - sizeof(mbuf) >= FCC_MAX_DMA_LENGTH);

// Descriptors, and the buffers that they point at. Places are running counts.
class DescriptorRing {
 public:
  void Init(u32 mapped_address) {
    descriptors_ = RegisterBlock(mapped_address);
    for (u32 place = 0; place < RING_LENGTH; ++place) {
      Descriptor(place).Write(BD_LENGTH, 0);
      Descriptor(place).Write(BD_BUFFER, 0);
      SetStatus(place, 0);
    }
  }

  u16 Status(u32 place) const { return Descriptor(place).Read(BD_STATUS); }
  u16 Length(u32 place) const { return Descriptor(place).Read(BD_LENGTH); }

  // The status comes last: it is what hands a descriptor to the controller.
  void SetStatus(u32 place, u16 status) const {
    Descriptor(place).Write(BD_STATUS, place % RING_LENGTH == RING_LENGTH - 1 ? status | BD_WRAP : status);
  }

  void Put(u32 place, Packet m) {
    Descriptor(place).Write(BD_LENGTH, m->length);
    Descriptor(place).Write(BD_BUFFER, bus::to_address(mtod(*m)));
    buffers_[place % RING_LENGTH] = m.Release();
  }
  Packet Take(u32 place) { return Packet(std::exchange(buffers_[place % RING_LENGTH], nullptr)); }

 private:
  RegisterBlock Descriptor(u32 place) const { return descriptors_.At(place % RING_LENGTH * BD_SIZE); }

  RegisterBlock descriptors_;
  std::array<mbuf*, RING_LENGTH> buffers_{};
};

struct mfe_softc : ether_softc {
  u32 unit = 0;
  Fcc fcc;
  MIIMBus* mii = nullptr;
  u32 phy_address = 0;

  kthread_mutex ring_mutex;
  DescriptorRing receive_ring;  // Always full: a buffer leaves it only in exchange for another.
  DescriptorRing transmit_ring;
  u32 next_received = 0;
  u32 next_to_send = 0;  // The frames from `next_sent` up to here are in the ring, not given back yet; the
  u32 next_sent = 0;     // controller has sent those of the first ones that no longer have BD_READY.
};

std::array<mfe_softc, FCC_COUNT> units;

mfe_softc& driver_of(ether_softc& unit) { return static_cast<mfe_softc&>(unit); }

// Invalidating a line that the area only shares would lose its neighbour's bytes.
void busdma_pre_write(std::span<u8> area) {
  const bool aligned = bus::to_address(area.data()) % bus::CACHE_LINE_SIZE == 0;
  if (!aligned) printf("address %p not cache aligned\n", static_cast<void*>(area.data()));
  ZMX_ASSERT(aligned);
  bus::cache_invalidate(area.data(), area.size());
}

void put_receive_buffer(mfe_softc& sc, u32 place, Packet m) {
  busdma_pre_write(m->area());
  sc.receive_ring.Put(place, std::move(m));
}

// Without a fresh buffer the frame is lost, and its own is used again.
void pass_up(mfe_softc& sc, u32 place) {
  Packet fresh = m_get();
  if (!fresh) return;
  Packet frame = sc.receive_ring.Take(place);
  frame->length = std::clamp(sc.receive_ring.Length(place), CRC_SIZE, FCC_MAX_DMA_LENGTH) - CRC_SIZE;
  put_receive_buffer(sc, place, std::move(fresh));
  ether_rx_enqueue(sc, std::move(frame));
}

void mfe_rx_intr(mfe_softc& sc) {
  const MutexLock hold(sc.ring_mutex);
  for (;; ++sc.next_received) {
    const u16 status = sc.receive_ring.Status(sc.next_received);
    if ((status & BD_EMPTY) != 0) return;
    if ((status & RECEIVE_ERRORS) == 0) pass_up(sc, sc.next_received);
    sc.receive_ring.SetStatus(sc.next_received, BD_EMPTY | BD_INTERRUPT);
  }
}

// The controller polls for ready descriptors by itself. Just after the sent frames were given back, the
// ring holds only frames still to send.
void fill_transmit_ring(mfe_softc& sc) {
  for (; sc.next_to_send - sc.next_sent < RING_LENGTH; ++sc.next_to_send) {
    Packet frame = ether_tx_dequeue(sc, sc.next_to_send - sc.next_sent);
    if (!frame) return;
    bus::cache_write_back(frame->data, frame->length);
    sc.transmit_ring.Put(sc.next_to_send, std::move(frame));
    sc.transmit_ring.SetStatus(sc.next_to_send,
                               BD_READY | TRANSMIT_PAD | BD_INTERRUPT | TRANSMIT_LAST | TRANSMIT_CRC);
  }
}

// Under the ring mutex. The buffers of frames that have been sent go back, then more frames go out. The
// controller sends in order, so from `next_sent` on it has sent none.
void reclaim_and_fill(mfe_softc& sc) {
  while (sc.next_sent != sc.next_to_send && (sc.transmit_ring.Status(sc.next_sent) & BD_READY) == 0)
    ether_tx_sent(sc, sc.transmit_ring.Take(sc.next_sent++));
  fill_transmit_ring(sc);
}

// The sender gives back what has been sent as well: the unit's interrupt is the least urgent, and a thread
// that sends much from above it would otherwise leave each sent frame's buffer in the ring, and the pool dry.
void mfe_start(ether_softc& unit) {
  mfe_softc& sc = driver_of(unit);
  const MutexLock hold(sc.ring_mutex);
  reclaim_and_fill(sc);
}

void mfe_tx_done(mfe_softc& sc) {
  const MutexLock hold(sc.ring_mutex);
  reclaim_and_fill(sc);
}

// A sender that is counting its frames learns at once which of them the controller has sent.
void mfe_give_back_sent(ether_softc& unit) {
  mfe_softc& sc = driver_of(unit);
  const MutexLock hold(sc.ring_mutex);
  reclaim_and_fill(sc);
}

void mfe_intr(void* argument) {
  mfe_softc& sc = *static_cast<mfe_softc*>(argument);
  const u16 events = sc.fcc.TakeEvents();
  if ((events & (FCC_EVENT_RXF | FCC_EVENT_BSY)) != 0) mfe_rx_intr(sc);
  if ((events & FCC_EVENT_TXB) != 0) mfe_tx_done(sc);
}

void mfe_link_poll(ether_softc& unit) {
  const mfe_softc& sc = driver_of(unit);
  if (sc.mii == nullptr) return;
  const int status = mfe_mii_read(*sc.mii, sc.phy_address, PHY_STATUS);
  const bool up = (status & PHY_STATUS_LINK) != 0;
  if (status < 0 || up == unit.link_up) return;
  printf(up ? "mfe%u link up\n" : "mfe%u link down\n", sc.unit);
  ether_link_changed(unit, up);
}

u64 filter_bit(in_addr group) {
  constexpr u32 HASH_MASK = 0x3F;
  return u64{1} << (HASH_MASK - (ether_crc32(ether_multicast_mac(group)) & HASH_MASK));
}

void mfe_set_multicast(ether_softc& unit) {
  const mfe_softc& sc = driver_of(unit);
  u64 filter = filter_bit(ALL_ROUTERS);
  for (const Membership& membership : unit.memberships) filter |= filter_bit(membership.group);
  sc.fcc.SetGroupFilter(filter);
  printf("mfe%u: GADDR: %08x %08x\n", sc.unit, static_cast<u32>(filter >> 32), static_cast<u32>(filter));
}

constexpr ether_driver_ops MFE_OPS = {.start = mfe_start,
                                      .slow_timer = mfe_link_poll,
                                      .set_multicast = mfe_set_multicast,
                                      .give_back_sent = mfe_give_back_sent};

std::optional<MacAddress> mac_from_environment(u32 unit) {
  const char* name = MAC_VARIABLES[unit];
  if (unit == 0 && bootenv_find(name) == nullptr && bootenv_find("MAC") != nullptr) name = "MAC";
  const char* text = bootenv_find(name);
  if (text == nullptr) {
    printf("%s not set, not initializing unit %d\n", name, static_cast<int>(unit));
    return std::nullopt;
  }
  const std::optional<MacAddress> mac = parse_mac_address(text);
  if (!mac) {
    printf("error parsing %s address, not initializing unit %d\n", name, static_cast<int>(unit));
    return std::nullopt;
  }
  const MacAddress& bytes = *mac;
  printf("%s is %x.%x.%x.%x.%x.%x\n", name, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
  return mac;
}

void start_controller(mfe_softc& sc) {
  const u32 rings = pmem_alloc_aligned(RINGS_SIZE, PAGE_BYTES);
  const u32 mapped = io_map_uncached(rings, RINGS_SIZE);
  ZMX_ASSERT(mapped != IO_MAP_FAILED);
  sc.receive_ring.Init(mapped + RECEIVE_RING_OFFSET);
  sc.transmit_ring.Init(mapped + TRANSMIT_RING_OFFSET);
  sc.fcc.Configure(sc.mac, rings + RECEIVE_RING_OFFSET, rings + TRANSMIT_RING_OFFSET);
  sc.fcc.Enable();
}

bool fill_receive_ring(mfe_softc& sc) {
  if (m_available() < RING_LENGTH) {
    puts("not enough mbufs available for RX BDs!!!");
    return false;
  }
  for (u32 place = 0; place < RING_LENGTH; ++place) {
    put_receive_buffer(sc, place, m_get());
    sc.receive_ring.SetStatus(place, BD_EMPTY | BD_INTERRUPT);
  }
  return true;
}

}  // namespace

ether_softc* mfe_init_clock(u32 unit, int source, int level, MIIMBus* bus, u32 phy_address) {
  ZMX_ASSERT(unit < units.size());
  const std::optional<MacAddress> mac = mac_from_environment(unit);
  if (!mac) return nullptr;

  mfe_softc& sc = units[unit];
  ether_softc_init(sc, MFE_OPS);
  sc.mac = *mac;
  sc.unit = unit;
  sc.fcc = Fcc(unit);
  sc.mii = bus;
  sc.phy_address = phy_address;
  start_controller(sc);
  if (!fill_receive_ring(sc)) return nullptr;

  if (source < 0) source = INTR_SOURCE_FCC1 + static_cast<int>(unit);
  intr_enable(intr_attach(source, level, mfe_intr, &sc));
  return &sc;
}

}  // namespace zmx
