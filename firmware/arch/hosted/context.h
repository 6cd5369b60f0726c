// A hosted thread's context. Host frames are larger than the card's, so the loader lends each context a
// host stack; the nominal stack in card memory stays unused.
#pragma once

namespace zmx::cpu {

struct Context {
  void* host = nullptr;
  const void* stack_limit = nullptr;
  void (*entry)(void*) = nullptr;
  void* argument = nullptr;
};

}  // namespace zmx::cpu
