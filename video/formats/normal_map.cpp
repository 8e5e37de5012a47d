/*
 * Converts heights to normals in one pass over the image: `Height` samples a texel and its two
 * neighbours, the scaled differences are normalised with a z of 1, and `Biased` packs each
 * component into a byte.
 */
#include "video/formats/normal_map.h"

#include <cmath>

namespace {

float Height(const qzImage& image, uint32_t x, uint32_t y) {
    return static_cast<float>((image.argb[static_cast<size_t>(y) * image.width + x] >> 16) & 0xFF) /
           255.0f;
}

// Adding 0.5 before the floor rounds to nearest: 0 gives 128, -1 gives 0, and 1 gives 255.
uint32_t Biased(float component) {
    const float value = std::floor(127.5f * (component + 1.0f) + 0.5f);
    return value <= 0.0f ? 0u : value >= 255.0f ? 255u : static_cast<uint32_t>(value);
}

}  // namespace

qzImage ComputeNormalMap(const qzImage& heights, float amplitude) {
    qzImage normals;
    // `Height` indexes without a bounds check, so the array must match the size exactly.
    if (heights.width == 0 || heights.height == 0 ||
        heights.argb.size() != static_cast<size_t>(heights.width) * heights.height) {
        return normals;
    }
    normals.width = heights.width;
    normals.height = heights.height;
    normals.argb.resize(heights.argb.size());
    for (uint32_t y = 0; y < heights.height; ++y) {
        const uint32_t below = (y + 1) % heights.height;
        for (uint32_t x = 0; x < heights.width; ++x) {
            const uint32_t right = (x + 1) % heights.width;
            const float here = Height(heights, x, y);
            const float nx = -amplitude * (Height(heights, right, y) - here);
            const float ny = -amplitude * (Height(heights, x, below) - here);
            // The 1 under the root keeps the length at 1 or more, so the divisions below never
            // meet zero. A huge finite amplitude can still overflow the squares to infinity.
            const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
            // A non-finite amplitude gives no direction: the texel stays flat.
            const bool finite = std::isfinite(length);
            normals.argb[static_cast<size_t>(y) * heights.width + x] =
                0xFF000000u | Biased(finite ? nx / length : 0.0f) << 16 |
                Biased(finite ? ny / length : 0.0f) << 8 | Biased(finite ? 1.0f / length : 1.0f);
        }
    }
    return normals;
}
