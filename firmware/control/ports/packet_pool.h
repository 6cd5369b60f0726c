// The buffers in which messages travel between the control ports' threads. The pool has a mutex of its own,
// and nothing to do with the network stack's buffers.
#pragma once

#include <array>
#include <span>

#include "base/intrusive_list.h"
#include "control/ports/port_ids.h"

namespace zmx {

inline constexpr size_t PACKET_POOL_BUFFERS = 2048;
inline constexpr size_t PACKET_DATA_SIZE = 258;

struct MessageHeader {
  PROT_ID protocol = PROT_NONE;
  PORT_ID port = PORT_NONE;
  u16 sub_port = 0;
};

struct PacketBuffer : TIntrusiveNode<> {
  void Fill(const MessageHeader& from, std::span<const u8> payload);
  std::span<const u8> payload() const { return std::span(em_data).first(em_len); }

  MessageHeader header;
  u32 em_len = 0;
  std::array<u8, PACKET_DATA_SIZE> em_data{};
};

// Once, before any port's thread runs.
void zmx_m_init();

// An empty buffer; null when all are in use.
PacketBuffer* zmx_m_allocm();
// The same, waiting for one to be given back.
PacketBuffer& zmx_m_allocm_waiting();
void zmx_m_freem(PacketBuffer* buffer);

size_t zmx_m_in_use();

// For the console.
void zmx_m_stats();
void zmx_m_dump_in_use();

// How the console's tables show a pointer: all of it on the card, its low half on a wider processor.
template <typename T>
u32 shown_address(T* pointer) {
  return static_cast<u32>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace zmx
