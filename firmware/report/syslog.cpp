#include "report/syslog.h"

#include "base/bytes.h"
#include "kernel/mutex.h"
#include "kernel/time_base.h"
#include "net/network.h"
#include "net/udp.h"

namespace zmx {
namespace {

constexpr u32 PRIORITY_MASK = 0x3FF;
constexpr u32 FACILITY_MASK = 0x3F8;
constexpr u32 FACILITY_USER = 8;
constexpr u32 FACILITY_AUTH = 32;

constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The console may close the endpoint while another thread is sending. The mutex also lets the two buffers
// be shared, which keeps 3 KB off the stack of every thread that logs.
kthread_mutex client_mutex;
BoundedString<1023> plain_format;
BoundedString<2047> datagram;

udp_endpoint endpoint;
bool is_open = false;
const char* program_tag = "";
sockaddr server;
u16 server_port = SYSLOG_DEFAULT_PORT;

in_addr own_address() {
  in_addr address = ADDRESS_ANY;
  get_address(&address, nullptr, DEFAULT_UNIT);
  return address;
}

// "%m" would be the text of `errno`, which this system does not have. "%%" stays, "%%m" with it.
const char* without_errno_directives(const char* format) {
  plain_format.Clear();
  for (; *format != '\0'; ++format) {
    if (format[0] == '%' && (format[1] == 'm' || format[1] == '%')) {
      if (format[1] == '%') plain_format.Append("%%");
      ++format;
    } else {
      plain_format.Append(*format);
    }
  }
  return plain_format.c_str();
}

void begin_datagram(const char* tag, u32 priority) {
  if ((priority & FACILITY_MASK) == 0) priority |= FACILITY_USER;
  datagram.Format("<%d>%s %s ", priority, syslog_time_stamp(tb_now_ms() / 1000).c_str(),
                  dotted_quad(own_address()).c_str());

  if (tag != nullptr && *tag != '\0')
    datagram.AppendFormat("%s : ", tag);
  else
    datagram.AppendFormat("%s: ", program_tag);
}

}  // namespace

BoundedString<15> syslog_time_stamp(u64 uptime_s) {
  const auto second = static_cast<u32>(uptime_s % 86400);
  const auto day = static_cast<u32>(uptime_s / 86400);
  BoundedString<15> stamp;
  stamp.Format("%3s %2u %02u:%02u:%02u", MONTHS[day / 30 % 12], day % 30, second / 3600, second / 60 % 60,
               second % 60);
  return stamp;
}

void syslog_set_server(in_addr address, u16 port) {
  const MutexLock hold(client_mutex);
  if (port != 0) server_port = port;
  if (address != ADDRESS_ANY) server = {.address = address, .port = server_port};
}

int syslog_open(const char* tag) {
  const MutexLock hold(client_mutex);
  if (server.address == ADDRESS_ANY) return -1;
  if (tag != nullptr) program_tag = tag;
  if (is_open) return 0;

  udp_socket(&endpoint);
  is_open = udp_bind(&endpoint, {.address = own_address()}) == 0;
  if (!is_open) udp_close(&endpoint);
  return 0;
}

void syslog_close() {
  const MutexLock hold(client_mutex);
  if (is_open) udp_close(&endpoint);
  is_open = false;
}

void syslog_send(const char* tag, u32 priority, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  syslog_vsend(tag, priority, format, arguments);
  va_end(arguments);
}

void syslog_vsend(const char* tag, u32 priority, const char* format, va_list arguments) {
  if (priority > PRIORITY_MASK)
    syslog_send(tag, FACILITY_AUTH | SYSLOG_ERROR, "syslog: unknown facility/priority: %x", priority);

  const MutexLock hold(client_mutex);
  if (!is_open) return;
  begin_datagram(tag, priority & PRIORITY_MASK);
  datagram.AppendFormatList(without_errno_directives(format), arguments);
  udp_sendto(&endpoint, bytes_of(datagram.view()), server);
}

}  // namespace zmx
