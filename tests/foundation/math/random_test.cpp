/*
 * Checks the random helpers by reseeding the platform generator, so that the same draws can be
 * replayed and a helper's result predicted from them. The generator's state is shared by the whole
 * process, which is why each test seeds it before drawing. Ranges include both ends and may be
 * given in reverse.
 */
#include "foundation/math/random.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/random.h"

namespace {

TEST(Random, FloatCoversBothEndsAndNeverLeavesTheRange) {
    qz::platform::SeedRand(1);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(RandomFloat(5, 5), 5.0f);
    }
    struct Range {
        float min, max;
        bool sawMin = false, sawMax = false;
    } ranges[] = {{0, 1}, {0.1f, 0.7f}, {-3, 7.3f}, {1000, 1000.3f}, {2, -2}};
    // Each of the five ranges gets 400000 draws. With 32768 possible raw values, an end is
    // expected about 12 times.
    for (int i = 0; i < 2000000; ++i) {
        Range& r = ranges[i % 5];
        float value = RandomFloat(r.min, r.max);
        // The last range runs from 2 down to -2, so the bounds are sorted first.
        float low = std::fmin(r.min, r.max), high = std::fmax(r.min, r.max);
        ASSERT_GE(value, low);
        ASSERT_LE(value, high);
        r.sawMin |= value == r.min;
        r.sawMax |= value == r.max;
    }
    for (const Range& r : ranges) {
        EXPECT_TRUE(r.sawMin) << r.min << " .. " << r.max;
        EXPECT_TRUE(r.sawMax) << r.min << " .. " << r.max;
    }
}

TEST(Random, FloatIsTheRunTimeSequenceScaled) {
    qz::platform::SeedRand(42);
    int draws[3] = {qz::platform::Rand(), qz::platform::Rand(), qz::platform::Rand()};
    qz::platform::SeedRand(42);
    for (int draw : draws) {
        // Raw 0 maps to -1 and raw 32767 to 1.
        EXPECT_FLOAT_EQ(RandomFloat(-1, 1), -1 + draw * (2.0f / 32767));
    }
}

TEST(Random, PointInBoxDrawsXThenYThenZ) {
    const qzMinMaxBox box{{0, 10, 100}, {1, 20, 300}};
    qz::platform::SeedRand(7);
    float x = RandomFloat(0, 1), y = RandomFloat(10, 20), z = RandomFloat(100, 300);
    qz::platform::SeedRand(7);
    qzVector3 p = RandomPointInBox(box);
    EXPECT_EQ(p, (qzVector3{x, y, z}));
}

TEST(Random, PointInShellStaysBetweenTheRadii) {
    qz::platform::SeedRand(3);
    bool sawUpper = false, sawLower = false;
    for (int i = 0; i < 2000; ++i) {
        qzVector3 p = RandomPointInShell(2, 5);
        float length = Vector3Length(p);
        EXPECT_GE(length, 2 - 1e-5f);
        EXPECT_LE(length, 5 + 1e-5f);
        sawUpper |= p.z > 0;
        sawLower |= p.z < 0;
    }
    EXPECT_TRUE(sawUpper && sawLower);
}

}  // namespace
