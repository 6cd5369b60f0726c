// Packet buffers: one pool of fixed size, into which the Ethernet controllers receive and in which the
// protocols work in place. Any thread may take and free them; the pool's lock is the innermost of all.
#pragma once

#include <span>
#include <utility>

#include "arch/bus.h"
#include "base/intrusive_list.h"

namespace zmx {

struct ifnet;

inline constexpr size_t MBUF_SIZE = 2048;

// Senders leave this much free in front of the IP header, so that it can be framed without a copy.
inline constexpr size_t LINK_HEADER_ROOM = 16;

enum MbufFlags : u16 {
  M_LAST = 0x1,       // In reassembly: nothing follows this piece.
  M_PKTHDR = 0x4,     // It came through a unit's receive queue.
  M_UNAWAITED = 0x8,  // Nobody waits for it, so it gives way when its unit is busy.
};

// The head of a buffer; the data area follows it. It fills whole cache lines, so that invalidating the data
// area for a controller cannot touch it. The base links packets into a queue.
struct alignas(bus::CACHE_LINE_SIZE) mbuf : TIntrusiveNode<> {
  mbuf* next = nullptr;  // More of the same packet. Only IP reassembly makes such chains.
  u8* data = nullptr;
  ifnet* mh_if = nullptr;  // The interface that it arrived on or leaves by.
  u16 length = 0;
  u16 flags = 0;
  u8 sender = 0;     // The connection whose segment it carries, from 1, so that its unit counts it as theirs.
  u32 position = 0;  // In reassembly: the offset or sequence number of its first byte.

  std::span<u8> area() { return {reinterpret_cast<u8*>(this + 1), MBUF_SIZE - sizeof(mbuf)}; }
  std::span<u8> bytes() const { return {data, length}; }
};

// Frees the whole chain. Null is allowed.
void m_freem(mbuf* m);

// Owns a packet, so that dropping one is just letting it go out of scope.
class [[nodiscard]] Packet {
 public:
  Packet() = default;
  explicit Packet(mbuf* m) : m_(m) {}
  Packet(Packet&& other) noexcept : m_(other.Release()) {}
  ~Packet() { m_freem(m_); }

  explicit operator bool() const { return m_ != nullptr; }
  mbuf* operator->() const { return m_; }
  mbuf& operator*() const { return *m_; }

  mbuf* Release() { return std::exchange(m_, nullptr); }

 private:
  mbuf* m_ = nullptr;
};

// Packets in order of arrival. Its owner does the locking, and empties it before it goes away.
class PacketQueue {
 public:
  void Push(Packet m) { packets_.AddTail(m.Release()); }
  Packet Pop() { return Packet(packets_.RemoveHead()); }  // Null when it is empty.
  void Clear() {
    while (Pop()) {
    }
  }

  int size() const { return packets_.GetCount(); }
  bool empty() const { return !packets_.NotEmpty(); }

 private:
  TIntrusiveList<mbuf> packets_;
};

// The pool lies in [lowest, highest) of physical memory, or anywhere when that range is empty.
void m_init(u32 count, u32 lowest, u32 highest);

// An empty buffer with its data at the start of the area. Null when there is none.
Packet m_get();

// The same with `length` bytes to fill in, behind the link header's room.
Packet m_get_for_output(size_t length);

u32 m_available();
u32 m_in_use();  // Each receive ring always holds 64.

// Drops bytes from the front of one buffer or, with a negative count, from its end.
void m_adj(mbuf& m, int count);

// Makes the data begin earlier, and returns the new bytes. There must be room.
std::span<u8> m_prepend(mbuf& m, size_t count);

void m_cat(mbuf& chain, Packet tail);
size_t m_length(const mbuf& chain);

// Returns how many bytes the chain had for `destination`.
size_t m_copydata(const mbuf& chain, size_t offset, std::span<u8> destination);

// From an address in a buffer's data area to the buffer, and from a buffer to its data.
mbuf* dtom(const void* data);
inline u8* mtod(const mbuf& m) { return m.data; }

}  // namespace zmx
