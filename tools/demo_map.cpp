/*
 * Rasterises road links and round markers into pictures that start fully transparent. The map
 * first measures the x and z box of the mapped nodes, then scales node positions into the picture
 * and strokes the links in two passes. Both pictures are painted by one stroke routine that
 * overwrites pixels without blending, so call order decides what stays visible.
 */
#include "tools/demo_map.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kBorder = 16.0f;
constexpr uint32_t kEdge = 0xE0101820u;
constexpr uint32_t kRoad = 0xF0E8ECF0u;

struct Pixel {
    float x;
    float y;
};

// Paints every pixel within `radius` of the segment a-b.
void Stroke(qzDemoImage& image, Pixel a, Pixel b, float radius, uint32_t colour) {
    // The segment's box, grown by the radius and cut to the picture, keeps the writes below in
    // bounds; a stroke wholly outside gives an empty range.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - radius)));
    const int x1 = std::min(static_cast<int>(image.width) - 1,
                            static_cast<int>(std::ceil(std::max(a.x, b.x) + radius)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - radius)));
    const int y1 = std::min(static_cast<int>(image.height) - 1,
                            static_cast<int>(std::ceil(std::max(a.y, b.y) + radius)));
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            // Clamping the nearest point to the segment's ends gives round caps. A zero-length
            // segment takes t = 0 and paints a disc, which the marker relies on.
            float t = length2 > 0.0f ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0.0f;
            t = std::clamp(t, 0.0f, 1.0f);
            const float ex = a.x + t * dx - px;
            const float ey = a.y + t * dy - py;
            if (ex * ex + ey * ey <= radius * radius) {
                image.pixels[static_cast<size_t>(y) * image.width + static_cast<size_t>(x)] =
                    colour;
            }
        }
    }
}

}  // namespace

qzDemoImage DemoMapImage(const TestWorld& world, uint32_t width, uint32_t height) {
    qzDemoImage image{width, height, std::vector<uint32_t>(size_t{width} * height, 0u)};
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    bool any = false;
    for (const TestRoadNode& node : world.firstNetwork) {
        if (!node.mapped) {
            continue;
        }
        // The first mapped node replaces the initial zeros, which would otherwise pull the origin
        // into the box.
        minX = any ? std::min(minX, node.position.x) : node.position.x;
        maxX = any ? std::max(maxX, node.position.x) : node.position.x;
        minZ = any ? std::min(minZ, node.position.z) : node.position.z;
        maxZ = any ? std::max(maxZ, node.position.z) : node.position.z;
        any = true;
    }
    if (!any) {
        return image;
    }
    const float mapWidth = static_cast<float>(width) - 2.0f * kBorder;
    const float mapHeight = static_cast<float>(height) - 2.0f * kBorder;
    auto place = [&](const qzVector3& p) {
        // A box with no extent on an axis would divide by zero, so its nodes go to the middle.
        const float s = maxX > minX ? (p.x - minX) / (maxX - minX) : 0.5f;
        const float t = maxZ > minZ ? (p.z - minZ) / (maxZ - minZ) : 0.5f;
        // Row 0 is the top, hence the flip: at height 96, maxZ lands at y = 16 and minZ at y = 80.
        return Pixel{kBorder + s * mapWidth, kBorder + (1.0f - t) * mapHeight};
    };
    // The dark edges first, so every road stroke lies over them.
    for (const auto& [radius, colour] : {std::pair{4.5f, kEdge}, std::pair{2.5f, kRoad}}) {
        for (const TestRoadNode& node : world.firstNetwork) {
            for (uint32_t link : node.links) {
                // The range test must precede the lookup of the linked node.
                if (link < world.firstNetwork.size() && node.mapped &&
                    world.firstNetwork[link].mapped) {
                    Stroke(image, place(node.position), place(world.firstNetwork[link].position),
                           radius, colour);
                }
            }
        }
    }
    return image;
}

qzDemoImage DemoMapMarkerImage(uint32_t size) {
    qzDemoImage image{size, size, std::vector<uint32_t>(size_t{size} * size, 0u)};
    const float middle = 0.5f * static_cast<float>(size);
    Stroke(image, {middle, middle}, {middle, middle}, middle, 0xFF101010u);
    // The smaller disc leaves a 1.5-pixel rim: size 12 gives radii 6 and 4.5.
    Stroke(image, {middle, middle}, {middle, middle}, middle - 1.5f, 0xFFFFFFFFu);
    return image;
}
