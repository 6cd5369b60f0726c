/*
 * Carves one block of memory into 2048-byte buffers, each with its mbuf head at the start, and
 * keeps the unused ones in a list. m_init must run first. Taking a buffer resets its head, and
 * freeing puts it at the tail. The other functions move a buffer's data window or walk a chain
 * through next.
 */
#include "net/mbuf.h"

#include <algorithm>
#include <new>

#include "kernel/memory.h"
#include "net/lock.h"

namespace zmx {
namespace {

lock_t pool_lock;
u8* pool_base = nullptr;
u32 pool_count = 0;

// First in, first out: a stale pointer to a freed buffer does harm as late as possible.
TIntrusiveList<mbuf> free_buffers;

}  // namespace

void m_init(u32 count, u32 lowest, u32 highest) {
  lock_init(&pool_lock);
  const u32 size = count * u32{MBUF_SIZE};
  const u32 address = lowest < highest ? pmem_alloc(size, alignof(mbuf), lowest, highest - 1)
                                       : pmem_alloc_aligned(size, alignof(mbuf));
  pool_base = static_cast<u8*>(bus::to_pointer(address));
  ZMX_ASSERT(pool_base != nullptr);
  pool_count = count;
  for (u32 i = 0; i < count; ++i) free_buffers.AddTail(new (pool_base + i * MBUF_SIZE) mbuf);
}

Packet m_get() {
  const TracedLock hold(pool_lock);
  mbuf* m = free_buffers.RemoveHead();
  if (m != nullptr) {
    *m = mbuf{};
    // The reset above has cleared the pointer, so it is set again here.
    m->data = m->area().data();
  }
  return Packet(m);
}

Packet m_get_for_output(size_t length) {
  Packet m = m_get();
  if (m) {
    ZMX_ASSERT(LINK_HEADER_ROOM + length <= m->area().size());
    m->data += LINK_HEADER_ROOM;
    m->length = static_cast<u16>(length);
  }
  return m;
}

void m_freem(mbuf* m) {
  // Packets that were moved from end up here with null, and need no lock.
  if (m == nullptr) return;
  const TracedLock hold(pool_lock);
  // The free list links through the base, so next still leads along the chain after a buffer is
  // added.
  for (; m != nullptr; m = m->next) free_buffers.AddTail(m);
}

u32 m_available() { return static_cast<u32>(free_buffers.GetCount()); }
u32 m_in_use() { return pool_count - m_available(); }

void m_adj(mbuf& m, int count) {
  // With length 100, a count of 20 moves the data and leaves 80, while -4 leaves 96. A count of
  // 100 or more leaves length 0 and the data pointer unmoved.
  if (count >= 0 && count < m.length) m.data += count;
  m.length = static_cast<u16>(std::max(0, count >= 0 ? m.length - count : m.length + count));
}

std::span<u8> m_prepend(mbuf& m, size_t count) {
  ZMX_ASSERT(static_cast<size_t>(m.data - m.area().data()) >= count);
  m.data -= count;
  m.length = static_cast<u16>(m.length + count);
  return m.bytes().first(count);
}

void m_cat(mbuf& chain, Packet tail) {
  mbuf* last = &chain;
  while (last->next != nullptr) last = last->next;
  last->next = tail.Release();
}

size_t m_length(const mbuf& chain) {
  size_t length = 0;
  for (const mbuf* m = &chain; m != nullptr; m = m->next) length += m->length;
  return length;
}

size_t m_copydata(const mbuf& chain, size_t offset, std::span<u8> destination) {
  size_t copied = 0;
  for (const mbuf* m = &chain; m != nullptr && copied < destination.size(); m = m->next) {
    // With buffers of 100 and 50 bytes and offset 120, the first is skipped whole, the second
    // skips 20 and yields up to 30.
    const size_t skipped = std::min<size_t>(offset, m->length);
    const size_t count = std::min(m->length - skipped, destination.size() - copied);
    std::copy_n(m->data + skipped, count, destination.data() + copied);
    offset -= skipped;
    copied += count;
  }
  return copied;
}

mbuf* dtom(const void* data) {
  // Rounding down lets an address anywhere in the buffer find its head: 5000 bytes into the pool
  // is buffer 2.
  const size_t index = static_cast<size_t>(static_cast<const u8*>(data) - pool_base) / MBUF_SIZE;
  ZMX_ASSERT(index < pool_count);
  return std::launder(reinterpret_cast<mbuf*>(pool_base + index * MBUF_SIZE));
}

}  // namespace zmx
