// Scalar helpers shared by the vector, matrix and geometry code.
//
// The fast inverse square root is the engine's approximation of 1/sqrt(x): a bit-level first
// guess refined by exactly two Newton steps. Gameplay and rendering code that normalises or
// measures vectors in bulk uses it, so its exact error (about 4.5e-6 relative) is part of the
// engine's behaviour and must not be replaced by a library square root.
//
// TruncateToInt32 is the float-to-integer conversion used for pixel and rectangle coordinates.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

// Approximate 1/sqrt(x). No input check: 0 gives a large finite value, negative x garbage.
inline float FastInverseSqrt(float x) {
    int32_t bits = std::bit_cast<int32_t>(x);
    float y = std::bit_cast<float>(0x5F375A86 - (bits >> 1));
    y = y * (1.5f - 0.5f * x * y * y);
    y = y * (1.5f - 0.5f * x * y * y);
    return y;
}

inline float SqrtFast(float x) {
    return 1.0f / FastInverseSqrt(x);
}

// a + (b - a) * t with t clamped to [0, 1].
inline float LerpClamped(float a, float b, float t) {
    if (t < 0.0f) {
        t = 0.0f;
    } else if (t > 1.0f) {
        t = 1.0f;
    }
    return a + (b - a) * t;
}

// Truncation towards zero. Values outside the 32-bit range saturate and NaN gives 0, because a
// plain cast of such values is undefined and points projected from behind a camera produce them.
inline int32_t TruncateToInt32(float value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}
