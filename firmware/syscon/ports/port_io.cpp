#include "syscon/ports/port_io.h"

#include "board/platform_services.h"
#include "kernel/print.h"

namespace zmx {

void IPortIO::debugf(const char* format, ...) const {
  const bool debug_inited = CPlatformServices::TraceMutex() != nullptr;
  ZMX_ASSERT(debug_inited);
  const MutexLock hold(*CPlatformServices::TraceMutex());
  DebugPrefix();
  va_list arguments;
  va_start(arguments, format);
  zmx::vprintf(format, arguments);
  va_end(arguments);
}

void IPortIO::DebugPrefix() const {
  printf("IPortIO @%p [%.16s@%p]: ", this, kthread_current()->name.c_str(), kthread_current());
}

size_t CNullPort::ReceiveTimeout(std::span<u8> /*buffer*/, int timeoutMs) {
  if (timeoutMs > 0) CPlatformServices::Sleep(timeoutMs);
  return 0;
}

}  // namespace zmx
