#include "sim/peers/tmc_router.h"

namespace sim {

Bytes TmcRouter::TakeNews() {
  if (requests_.empty()) return {};
  Bytes news = tlink::body(tlink::DATA, address(), requests_.front());
  requests_.pop_front();
  return news;
}

Bytes TmcRouter::Serve(const Bytes& body) {
  if (body[0] == tlink::ROUTE_REQUEST && body[1] == tlink::BROADCAST)
    broadcasts_.emplace_back(body.begin() + 2, body.end());
  return {};
}

}  // namespace sim
