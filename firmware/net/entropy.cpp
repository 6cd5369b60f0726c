#include "net/entropy.h"

#include <bit>

namespace zmx {
namespace {

// A multiply and a rotation a frame: cheap, and every bit of each time spreads through the pool.
constexpr u64 STIR_FACTOR = 0x9E3779B97F4A7C15;
constexpr int STIR_ROTATION = 29;

u64 pool = 0;

}  // namespace

void net_stir_entropy(u64 time_base) { pool = std::rotl((pool ^ time_base) * STIR_FACTOR, STIR_ROTATION); }

u64 net_entropy() { return pool; }

}  // namespace zmx
