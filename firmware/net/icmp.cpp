#include "net/icmp.h"

#include "kernel/print.h"
#include "net/checksum.h"
#include "net/interfaces.h"
#include "net/ip.h"

namespace zmx {
namespace {

constexpr size_t HEADER_SIZE = 8;
constexpr size_t TYPE_OFFSET = 0;
constexpr size_t CHECKSUM_OFFSET = 2;
constexpr u8 TYPE_ECHO_REPLY = 0;
constexpr u8 TYPE_ECHO_REQUEST = 8;

// The reply keeps the request's time to live.
IpHeader reply_header(const mbuf& request) {
  IpHeader header = IpHeader::Read(request.bytes());
  std::swap(header.source, header.destination);
  if (Ifmgr::Instance().Is_shared_address(header.source)) header.source = unit_of(request).address;
  return header;
}

}  // namespace

void icmp_input(Packet m) {
  if (m->next != nullptr) return;  // The reply would need fragments too.
  ip_stripoptions(*m);
  const std::span<u8> message = m->bytes().subspan(IP_HEADER_SIZE);
  if (message.size() < HEADER_SIZE) {
    printf("icmp_input: too short\n");
    return;
  }
  if (in_cksum(message) != CHECKSUM_GOOD) {
    printf("icmp_input: checksum error\n");
    return;
  }
  if (message[TYPE_OFFSET] != TYPE_ECHO_REQUEST) return;

  message[TYPE_OFFSET] = TYPE_ECHO_REPLY;
  set_checksum(message, CHECKSUM_OFFSET);
  const IpHeader header = reply_header(*m);
  m->flags |= M_UNAWAITED;  // A flood of requests must not crowd out what others wait for.
  ip_output(std::move(m), header);
}

}  // namespace zmx
