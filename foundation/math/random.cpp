/*
 * Scales integer draws into float ranges and combines three such values into a point. Each
 * RandomFloat call takes exactly one draw, so changing the number or order of calls shifts the
 * values that later callers get.
 */
#include "foundation/math/random.h"

#include <cmath>

#include "platform/text/random.h"

float RandomFloat(float min, float max) {
    int draw = qz::platform::Rand();
    if (draw == qz::platform::kRandMax) {
        return max;  // the scaled step may round to either side of the end
    }
    float step = (max - min) / static_cast<float>(qz::platform::kRandMax);
    float value = min + static_cast<float>(draw) * step;
    // min may be greater than max, which makes step negative, so the bounds are sorted before
    // clamping.
    float low = min < max ? min : max;
    float high = min < max ? max : min;
    if (value < low) {
        return low;
    }
    if (value > high) {
        return high;
    }
    return value;
}

qzVector3 RandomPointInBox(const qzMinMaxBox& box) {
    float x = RandomFloat(box.min.x, box.max.x);
    float y = RandomFloat(box.min.y, box.max.y);
    float z = RandomFloat(box.min.z, box.max.z);
    return {x, y, z};
}

qzVector3 RandomPointInShell(float minRadius, float maxRadius) {
    constexpr float kTwoPi = 6.2831855f;
    constexpr float kPi = 3.1415927f;
    float azimuth = RandomFloat(0.0f, kTwoPi);
    float polar = RandomFloat(0.0f, kPi);
    // Uniform in distance, not volume: with radii 0 to 2, about half the points fall within radius
    // 1.
    float radius = RandomFloat(minRadius, maxRadius);
    float sinPolar = std::sin(polar);
    return {radius * std::cos(azimuth) * sinPolar, radius * std::sin(azimuth) * sinPolar,
            radius * std::cos(polar)};
}
