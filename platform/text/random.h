// The C run-time random generator, with the sequence of the original platform's run-time
// (x = x * 214013 + 2531011, result bits 16..30), so that values drawn from it, their ranges
// and recorded replays agree everywhere. One generator serves the whole process.
#pragma once

#include <cstdint>

namespace qz::platform {

constexpr int kRandMax = 32767;

int Rand();  // 0 .. kRandMax
void SeedRand(uint32_t seed);

}  // namespace qz::platform
