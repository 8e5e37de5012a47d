/*
 * Checks that StripBuilder turns a triangle list into strips, plus a list of leftovers, without
 * losing, doubling or flipping a triangle. Small cases compare the exact primitives. Larger meshes
 * are compared as sets of triangles: Drawn expands the builder's output, Sorted expands the input,
 * and both bring each triangle to the same form with Canonical and sort. The rest covers the
 * effect of the cache size on strip length and a second call to Strip.
 */
#include "model/tools/strip_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Triangle = std::array<uint32_t, 3>;

// The same triangle whatever corner it starts from; the winding stays.
Triangle Canonical(const Triangle& t) {
    // Picks the smallest of the three rotations: 2 1 3 becomes 1 3 2. The mirrored order 1 2 3 is
    // not among them, so a flipped triangle stays different.
    return std::min({t, Triangle{t[1], t[2], t[0]}, Triangle{t[2], t[0], t[1]}});
}

// The triangles the primitives draw, every other strip triangle turned back to its winding.
std::vector<Triangle> Drawn(const std::vector<StripPrimitive>& primitives) {
    std::vector<Triangle> triangles;
    for (const StripPrimitive& primitive : primitives) {
        const std::vector<uint32_t>& s = primitive.indices;
        if (primitive.type == StripPrimitive::kTriangleList) {
            for (size_t i = 0; i + 2 < s.size(); i += 3) {
                triangles.push_back(Canonical({s[i], s[i + 1], s[i + 2]}));
            }
            continue;
        }
        // The strip 0 1 2 3 gives 0 1 2 and then, with the first two swapped, 2 1 3. Writing i + 2
        // on the left keeps the unsigned size from wrapping when there are fewer than two indices.
        for (size_t i = 0; i + 2 < s.size(); ++i) {
            triangles.push_back(Canonical(i % 2 == 0 ? Triangle{s[i], s[i + 1], s[i + 2]}
                                                     : Triangle{s[i + 1], s[i], s[i + 2]}));
        }
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

std::vector<Triangle> Sorted(const std::vector<uint32_t>& indices) {
    std::vector<Triangle> triangles;
    // One or two indices left over at the end make no triangle and are ignored.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        triangles.push_back(Canonical({indices[i], indices[i + 1], indices[i + 2]}));
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// A grid of w x h quads, two triangles each, wound alike.
std::vector<uint32_t> Grid(uint32_t w, uint32_t h) {
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Vertices are numbered row by row, w + 1 to a row. With w = 9 the first quad is 0, 1,
            // 10, 11 and gives 0 1 10 and 10 1 11, which run along their shared edge in opposite
            // directions.
            const uint32_t a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
            indices.insert(indices.end(), {a, b, c, c, b, d});
        }
    }
    return indices;
}

// The n triangles of the strip 0, 1, 2, ..., n + 1 as a list, wound alike.
std::vector<uint32_t> Ribbon(uint32_t n) {
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < n; ++i) {
        // Odd triangles swap their first two corners, so i = 1 gives 2 1 3 rather than 1 2 3.
        if (i % 2 == 0) {
            indices.insert(indices.end(), {i, i + 1, i + 2});
        } else {
            indices.insert(indices.end(), {i + 1, i, i + 2});
        }
    }
    return indices;
}

// A negative size leaves the builder's own default in place, which keeps 0 usable as a real
// setting.
std::vector<StripPrimitive> Strip(const std::vector<uint32_t>& indices, int cacheSize = -1,
                                  int minSize = -1) {
    StripBuilder builder(indices);
    if (cacheSize >= 0) {
        builder.SetCacheSize(static_cast<uint32_t>(cacheSize));
    }
    if (minSize >= 0) {
        builder.SetMinStripSize(static_cast<uint32_t>(minSize));
    }
    std::vector<StripPrimitive> out{{{99}, 4}};  // cleared by Strip
    builder.Strip(out);
    return out;
}

TEST(StripBuilder, SmallCases) {
    struct Case {
        const char* name;
        std::vector<uint32_t> indices;
        int cacheSize;
        int minSize;
        std::vector<StripPrimitive> expected;
    };
    // Type 5 is a strip and 4 a list. Triangles 0 1 2 and 1 2 3 both run from 1 to 2, so one strip
    // cannot hold them with their windings intact and they stay a list. A lone triangle also stays
    // in the list, even with a minimum below 2.
    const std::vector<Case> cases = {
        {"opposite shared edge", {0, 1, 2, 2, 1, 3}, -1, -1, {{{0, 1, 2, 3}, 5}}},
        {"without the cache model", {0, 1, 2, 2, 1, 3}, 0, -1, {{{0, 1, 2, 3}, 5}}},
        {"a rest of one index", {0, 1, 2, 2, 1, 3, 7}, -1, -1, {{{0, 1, 2, 3}, 5}}},
        {"same-direction edge", {0, 1, 2, 1, 2, 3}, -1, -1, {{{0, 1, 2, 1, 2, 3}, 4}}},
        {"one triangle", {0, 1, 2}, -1, -1, {{{0, 1, 2}, 4}}},
        {"minimum 1 acts as 2", {0, 1, 2}, 0, 1, {{{0, 1, 2}, 4}}},
        {"minimum 0 acts as 2", {0, 1, 2, 5, 6, 7}, 0, 0, {{{0, 1, 2, 5, 6, 7}, 4}}},
        {"no triangles", {0, 1}, -1, -1, {}},
        {"sparse vertex numbers",
         {7, 4000000000u, 90000, 90000, 4000000000u, 3},
         0,
         -1,
         {{{7, 4000000000u, 90000, 3}, 5}}},
    };
    for (const Case& c : cases) {
        const std::vector<StripPrimitive> out = Strip(c.indices, c.cacheSize, c.minSize);
        ASSERT_EQ(out.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].indices, c.expected[i].indices) << c.name;
            EXPECT_EQ(out[i].type, c.expected[i].type) << c.name;
        }
    }
}

TEST(StripBuilder, StripsDrawEveryTriangleOnceWithItsWinding) {
    // Ribbons, grids, a fan and a strip whose middle edge three triangles share.
    std::vector<uint32_t> fan;
    for (uint32_t i = 1; i <= 12; ++i) {
        // The modulo closes the fan: for i = 12 the last corner is 1 again.
        fan.insert(fan.end(), {0, i, i % 12 + 1});
    }
    // The last mesh also ends in a triangle that uses vertex 1 twice, which must come through like
    // the others.
    const std::vector<std::vector<uint32_t>> meshes = {
        Ribbon(31), Grid(20, 1), Grid(9, 7), fan, {0, 1, 2, 2, 1, 3, 2, 1, 4, 4, 1, 5, 1, 1, 2}};
    for (const std::vector<uint32_t>& mesh : meshes) {
        for (int cacheSize : {0, 10, 16}) {
            const std::vector<StripPrimitive> out = Strip(mesh, cacheSize);
            // Repeated triangles are kept on both sides, so drawing one twice fails just as
            // leaving one out does.
            EXPECT_EQ(Drawn(out), Sorted(mesh)) << "cache " << cacheSize;
            // Only the last primitive may be the list of leftovers.
            for (size_t i = 0; i + 1 < out.size(); ++i) {
                EXPECT_EQ(out[i].type, StripPrimitive::kTriangleStrip);
            }
        }
    }
}

TEST(StripBuilder, CacheModelLimitsStripLength) {
    // A ribbon of 20 triangles: one strip without the cache model; with 10 entries no strip
    // grows past 8 triangles.
    const std::vector<uint32_t> ribbon = Ribbon(20);
    const std::vector<StripPrimitive> whole = Strip(ribbon, 0);
    ASSERT_EQ(whole.size(), 1u);
    // A strip of n triangles has n + 2 indices.
    EXPECT_EQ(whole[0].indices.size(), 22u);
    const std::vector<StripPrimitive> cached = Strip(ribbon, 10);
    ASSERT_GT(cached.size(), 1u);
    size_t longest = 0;
    for (const StripPrimitive& primitive : cached) {
        // Lists are passed over, since size minus 2 counts triangles only in a strip.
        if (primitive.type == StripPrimitive::kTriangleStrip) {
            longest = std::max(longest, primitive.indices.size() - 2);
        }
    }
    EXPECT_EQ(longest, 8u);
}

TEST(StripBuilder, StripsOnce) {
    const std::vector<uint32_t> indices = {0, 1, 2, 2, 1, 3};
    StripBuilder builder(indices);
    std::vector<StripPrimitive> out;
    builder.Strip(out);
    EXPECT_EQ(out.size(), 1u);
    // The first call uses up the triangles. The second still clears the output, so the earlier
    // strip must not remain in it.
    builder.Strip(out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
