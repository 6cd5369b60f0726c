// A weak body for the F-Link bus, which the cards answer on.

#include "sim/frame/flink_bus.h"

[[gnu::weak]] void sim::FLinkBus::Reply(const FLinkMessage& /*reply*/) {}
