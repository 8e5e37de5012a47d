#include "world/roads/bezier_curve.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void ExpectNear(const qzVector3& actual, const qzVector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

qzBezierCurve Curve(const std::vector<qzVector3>& points) {
    return qzBezierCurve(static_cast<int32_t>(points.size()) - 1, points);
}

TEST(BezierCurve, PassesThroughItsEndsAndBlendsBetween) {
    struct Case {
        std::vector<qzVector3> points;
        float t;
        qzVector3 expected;
    };
    const std::vector<Case> cases = {
        {{{0, 0, 0}, {10, 0, 0}}, 0.25f, {2.5f, 0, 0}},
        {{{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}, 0.5f, {1, 1, 0}},
        // Cubic ends and middle: (P0 + 3 P1 + 3 P2 + P3) / 8 at one half.
        {{{1, 2, 3}, {4, 8, 0}, {0, 8, 4}, {-3, 0, 5}}, 0.0f, {1, 2, 3}},
        {{{1, 2, 3}, {4, 8, 0}, {0, 8, 4}, {-3, 0, 5}}, 1.0f, {-3, 0, 5}},
        {{{1, 2, 3}, {4, 8, 0}, {0, 8, 4}, {-3, 0, 5}}, 0.5f, {10.0f / 8, 50.0f / 8, 20.0f / 8}},
        // A single point is a constant curve.
        {{{7, -1, 2}}, 0.6f, {7, -1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points.size() << " points, t " << c.t);
        ExpectNear(Curve(c.points).Evaluate(c.t), c.expected);
    }
}

TEST(BezierCurve, BinomialTableFollowsPascalsRule) {
    std::vector<qzVector3> points(7);
    qzBezierCurve curve(6, points);
    EXPECT_EQ(curve.Binomial(0, 0), 1.0);
    EXPECT_EQ(curve.Binomial(1, 0), 1.0);
    EXPECT_EQ(curve.Binomial(1, 1), 1.0);
    EXPECT_EQ(curve.Binomial(4, 2), 6.0);
    EXPECT_EQ(curve.Binomial(6, 3), 20.0);
    EXPECT_EQ(curve.Binomial(6, 6), 1.0);
}

TEST(BezierCurve, DegreeBeyondThePointsIsLoweredAndNoPointsGiveTheOrigin) {
    std::vector<qzVector3> points = {{0, 0, 0}, {10, 0, 0}};
    qzBezierCurve tooHigh(5, points);
    EXPECT_EQ(tooHigh.Degree(), 1);
    ExpectNear(tooHigh.Evaluate(0.5f), {5, 0, 0});

    qzBezierCurve empty(3, {});
    EXPECT_EQ(empty.Degree(), -1);
    ExpectNear(empty.Evaluate(0.5f), {0, 0, 0});
    EXPECT_EQ(BezierArcLength(empty), 0.0f);
}

TEST(BezierCurve, ArcLengthOfLineAndQuarterCircle) {
    EXPECT_NEAR(BezierArcLength(Curve({{0, 0, 0}, {10, 0, 0}})), 10.0f, 1e-3f);
    // The cubic that approximates a quarter of the unit circle (length pi / 2 to 3e-4).
    const float k = 0.5522847f;
    EXPECT_NEAR(BezierArcLength(Curve({{1, 0, 0}, {1, k, 0}, {k, 1, 0}, {0, 1, 0}})), 1.5707964f,
                1e-3f);
}

TEST(BezierCurve, AdvanceStopsWithinOneStepOrReportsTheDistanceCovered) {
    qzBezierCurve line = Curve({{0, 0, 0}, {100, 0, 0}});
    float endT = -1.0f;
    float rest = -1.0f;
    EXPECT_TRUE(BezierAdvance(line, 0.0f, 30.0f, endT, rest));
    EXPECT_NEAR(endT, 0.3f, 0.001f);
    EXPECT_GE(endT, 0.3f - 1e-5f);  // never short of the distance
    EXPECT_EQ(rest, 0.0f);

    // From the middle: the walk starts where it is asked to.
    EXPECT_TRUE(BezierAdvance(line, 0.5f, 20.0f, endT, rest));
    EXPECT_NEAR(endT, 0.7f, 0.001f);

    EXPECT_FALSE(BezierAdvance(line, 0.0f, 150.0f, endT, rest));
    EXPECT_EQ(endT, 1.0f);
    EXPECT_NEAR(rest, 100.0f, 0.1f);

    // A start far before the curve begins at its first point instead of stepping forever.
    EXPECT_TRUE(BezierAdvance(line, -1e6f, 10.0f, endT, rest));
    EXPECT_NEAR(endT, 0.1f, 0.001f);

    // Nothing to cover: the start itself.
    EXPECT_TRUE(BezierAdvance(line, 0.25f, 0.0f, endT, rest));
    EXPECT_EQ(endT, 0.25f);
}

TEST(CatmullRomCurve, RunsFromTheSecondPointToTheThird) {
    std::vector<qzVector3> points = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 4}, {99, 99, 99}};
    qzCatmullRomCurve curve(5, points);
    ExpectNear(curve.Evaluate(0.0f), {1, 0, 0});
    ExpectNear(curve.Evaluate(1.0f), {2, 1, 0});
    // Middle: (-P0 + 9 P1 + 9 P2 - P3) / 16; the fifth point plays no part.
    ExpectNear(curve.Evaluate(0.5f), {1.5f, 0.5f, -0.25f});
}

TEST(CatmullRomCurve, ShortPointListsArePaddedWithTheirEnds) {
    const std::vector<qzVector3> points = {{2, 0, 0}, {4, 2, 0}, {8, 2, 0}};
    struct Case {
        int32_t count;
        float t;
        qzVector3 expected;
    };
    const std::vector<Case> cases = {
        {0, 0.5f, {0, 0, 0}},
        {1, 0.5f, {0, 0, 0}},
        {2, 0.0f, {2, 0, 0}},
        {2, 1.0f, {4, 2, 0}},
        {2, 0.5f, {3, 1, 0}},
        {3, 0.0f, {4, 2, 0}},
        {3, 1.0f, {8, 2, 0}},
        // More points asked for than given: only those given are used.
        {7, 1.0f, {8, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " points, t " << c.t);
        ExpectNear(qzCatmullRomCurve(c.count, points).Evaluate(c.t), c.expected);
    }
}

}  // namespace
