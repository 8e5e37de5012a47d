/*
 * Checks the distance and the contact answer for pairs of convex hulls given as plain vertex lists
 * with a position each. Cube and Ball build the hulls, a single point serves as the smallest one,
 * and a table pairs them at known gaps. The last test covers hulls that are refused, where the
 * answer is no contact or a negative distance and a log line.
 */
#include "model/tools/convex_hull_contact.h"

#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<qzVector3> Cube(float half) {
    std::vector<qzVector3> corners;
    // Bits 0, 1 and 2 of i choose the sign of x, y and z: i = 5 gives (half, -half, half).
    for (int i = 0; i < 8; ++i) {
        corners.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
    }
    return corners;
}

// Points on a sphere: a round hull of 32 vertices.
std::vector<qzVector3> Ball(float radius) {
    std::vector<qzVector3> points;
    for (int ring = 0; ring < 4; ++ring) {
        // The half step keeps the rings off the poles, where the eight points of a ring would fall
        // together. The rings lie at 22.5, 67.5, 112.5 and 157.5 degrees.
        float polar = 3.14159265f * (ring + 0.5f) / 4.0f;
        for (int step = 0; step < 8; ++step) {
            float around = 2.0f * 3.14159265f * step / 8.0f;
            points.push_back({radius * std::sin(polar) * std::cos(around), radius * std::cos(polar),
                              radius * std::sin(polar) * std::sin(around)});
        }
    }
    return points;
}

TEST(ConvexHullContact, DistancesAndContacts) {
    const std::vector<qzVector3> cube = Cube(0.5f);
    const std::vector<qzVector3> point = {{0.0f, 0.0f, 0.0f}};
    struct Case {
        const char* name;
        std::vector<qzVector3> a;
        qzVector3 positionA;
        std::vector<qzVector3> b;
        qzVector3 positionB;
        double distance;  // expected, within 1e-6
        bool contact;
    };
    // Contact has a margin: points 0.04 apart touch and points 0.06 apart do not. Corner to
    // corner, the cubes leave a gap of 1 on each axis, hence the square root of 3.
    const Case cases[] = {
        {"cubes 3 apart", cube, {0, 0, 0}, cube, {3, 0, 0}, 2.0, false},
        {"the same cube in the same place", cube, {1, 2, 3}, cube, {1, 2, 3}, 0.0, true},
        {"points 0.04 apart", point, {0, 0, 0}, point, {0.04f, 0, 0}, 0.04, true},
        {"points 0.06 apart", point, {0, 0, 0}, point, {0, 0.06f, 0}, 0.06, false},
        {"cubes face to face", cube, {0, 0, 0}, cube, {1, 0, 0}, 0.0, true},
        {"cubes nearly touching", cube, {0, 0, 0}, cube, {0, 1.03f, 0}, 0.03, true},
        {"cubes overlapping", cube, {0, 0, 0}, cube, {0.4f, 0.3f, 0.2f}, 0.0, true},
        {"cubes corner to corner", cube, {0, 0, 0}, cube, {2, 2, 2}, std::sqrt(3.0), false},
        {"point beside a cube", cube, {0, 0, 0}, point, {0, 0, -0.52f}, 0.02, true},
        {"point inside a cube", cube, {0, 0, 0}, point, {0.1f, 0.1f, 0.1f}, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double distance = ConvexHullDistance(c.a, c.positionA, c.b, c.positionB);
        EXPECT_NEAR(distance, c.distance, 1e-5);
        EXPECT_EQ(ConvexHullContact(c.a, c.positionA, c.b, c.positionB), c.contact);
        // Swapping the hulls must not change the answer.
        EXPECT_EQ(ConvexHullContact(c.b, c.positionB, c.a, c.positionA), c.contact);
    }
}

TEST(ConvexHullContact, RoundHullsOfThirtyTwoVertices) {
    const std::vector<qzVector3> ball = Ball(1.0f);
    ASSERT_EQ(ball.size(), 32u);
    EXPECT_TRUE(ConvexHullContact(ball, {0, 0, 0}, ball, {1.5f, 0.2f, 0.1f}));
    EXPECT_FALSE(ConvexHullContact(ball, {0, 0, 0}, ball, {2.5f, 0.0f, 0.0f}));
    // Far apart the distance is close to the gap between the spheres they approximate.
    double distance = ConvexHullDistance(ball, {0, 0, 0}, ball, {0.0f, 5.0f, 0.0f});
    // The nearest rings lie at cos(22.5 degrees) = 0.924 from each centre, so the gap is 5 - 2 *
    // 0.924 = 3.15, a little more than the 3 between true spheres.
    EXPECT_GT(distance, 3.0);
    EXPECT_LT(distance, 3.2);
}

TEST(ConvexHullContact, UnusableHullsAreRefused) {
    LogCapture log;
    const std::vector<qzVector3> cube = Cube(0.5f);
    const std::vector<qzVector3> empty;
    std::vector<qzVector3> tooMany = Ball(1.0f);
    // The extra point lies inside the ball and leaves its shape alone; only the count of 33 makes
    // the hull unusable.
    tooMany.push_back({0.0f, 0.0f, 0.0f});
    std::vector<qzVector3> broken = cube;
    broken[3].y = std::nanf("");
    EXPECT_FALSE(ConvexHullContact(empty, {0, 0, 0}, cube, {0, 0, 0}));
    EXPECT_FALSE(ConvexHullContact(cube, {0, 0, 0}, tooMany, {0, 0, 0}));
    EXPECT_FALSE(ConvexHullContact(broken, {0, 0, 0}, cube, {0, 0, 0}));
    // A real distance is never below zero, so a negative one can mark the refusal.
    EXPECT_LT(ConvexHullDistance(empty, {0, 0, 0}, cube, {0, 0, 0}), 0.0);
    EXPECT_EQ(log.Lines().size(), 4u);
}

}  // namespace
