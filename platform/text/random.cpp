/*
 * Steps one process-wide 32-bit state that wraps on overflow; from the initial 1, 2745024 >> 16
 * makes the first result 41.
 */
#include "platform/text/random.h"

#include <atomic>

namespace qz::platform {
namespace {
std::atomic<uint32_t> g_state{1};
}

int Rand() {
    uint32_t next = g_state.load(std::memory_order_relaxed) * 214013u + 2531011u;
    g_state.store(next, std::memory_order_relaxed);
    return static_cast<int>((next >> 16) & 0x7FFF);
}

void SeedRand(uint32_t seed) {
    g_state.store(seed, std::memory_order_relaxed);
}

}  // namespace qz::platform
