/*
 * Turns the bus's asynchronous request into a blocking register read: the request lives on the
 * caller's stack, and its completion posts the semaphore that the caller waits on.
 */
#include "net/mfe/mii.h"

#include "kernel/semaphore.h"

namespace zmx {
namespace {

struct WaitedRequest : MiiRequest {
  semaphore done{};
};

void wake_reader(MiiRequest& request) { sema_post(&static_cast<WaitedRequest&>(request).done); }

}  // namespace

int mfe_mii_read(MIIMBus& bus, u32 phy_address, u32 register_number) {
  WaitedRequest request{{MiiRequest::Operation::READ, phy_address << 8 | register_number, wake_reader}};
  bus.Submit(request);
  procure(&request.done);
  return request.value;
}

}  // namespace zmx
